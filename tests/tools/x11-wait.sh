# Polls a command until it succeeds (at most 30 s: a loaded machine can take that long).
# Sourced by every X11 check's library.
wait_until() {
    for _ in $(seq 1 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}
