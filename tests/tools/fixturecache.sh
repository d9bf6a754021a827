# Sourced by the transcript tests' withfixtures scripts: fixtures are made once per build and
# copied into each test's fresh directory, instead of running every generator for every test.
#
#   with_fixture_cache NAME KEYFILE...
# calls the caller's function make_fixtures in an empty directory the first time a set of inputs
# (the KEYFILEs' contents: descriptions, generators, scripts) is seen, keeps the result under the
# build tree, and copies it into the current directory. Concurrent tests wait for the first one.

with_fixture_cache() {
    local name=$1 root
    shift
    root="${QP44_FIXTURE_CACHE:-$(dirname "$(readlink -f "$1")")/../fixture-cache}"
    # Small inputs count by their contents, programs by their size and time.
    local key f
    key=$(for f in "$@"; do
              if [ "$(stat -L -c %s "$f")" -lt 1000000 ]; then cat "$f"; else stat -L -c '%n %s %Y' "$f"; fi
          done | sha1sum | cut -c1-16)
    local dir="$root/$name-$key"
    if [ ! -d "$dir" ]; then
        mkdir -p "$root"
        (
            flock 8
            if [ ! -d "$dir" ]; then
                local tmp
                tmp=$(mktemp -d "$dir.XXXXXX")
                (cd "$tmp" && make_fixtures)
                mv "$tmp" "$dir"
            fi
        ) 8>"$dir.lock"
    fi
    cp -a "$dir/." .
}
