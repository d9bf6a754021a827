# A program in a folder whose name holds a blank: it writes each of its arguments on a line of its own
# in brackets (the case's folder shown as "HOME"), then "end", into args.txt beside its folder.
mkdir -p 'my tools'
cat > 'my tools/args' <<'SCRIPT'
#!/bin/sh
home=$(cd "$(dirname "$0")/.." && pwd)
{
    for a in "$@"; do
        printf '[%s]\n' "$a" | sed "s|$home|HOME|g"
    done
    echo end
} > "$home/args.tmp" && mv "$home/args.tmp" "$home/args.txt"
SCRIPT
chmod +x 'my tools/args'
