#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb, then openbox, then the command.
# A plug-in editor window under a bare Xvfb can die with the X error BadAtom, so the
# window manager comes first. Each call gets its own server (Xvfb picks a free display
# number), so GUI tests can run in parallel. The command's exit status is returned.
# MOSSGLEN_SCREEN sets the screen's size and depth (default 1920x1400x24).
#
#   tests/editor/run-with-display.sh <command> [arguments...]
set -uo pipefail

session=$(mktemp -d)
server="" manager="" command=""

finish() {
    # A browser helper outlives a host that crashed and keeps the test's output open.
    [ -n "$command" ] && kill -KILL -- "-$command" 2>/dev/null
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$session"
}
trap finish EXIT

# Xvfb picks the first display number that looks free, and so may another X server started at the
# same moment (another test, another user): the one that comes second cannot listen and exits. It
# is started again then, after a short random pause, so that the two do not meet again.
start_server() {
    : >"$session/display"
    Xvfb -displayfd 3 -screen 0 "${MOSSGLEN_SCREEN:-1920x1400x24}" -nolisten tcp 3>"$session/display" 2>>"$session/xvfb.log" &
    server=$!

    for _ in $(seq 200); do
        [ -s "$session/display" ] && return 0
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done

    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
    return 1
}

for attempt in $(seq 10); do
    start_server && break
    sleep "0.$((RANDOM % 9 + 1))"
done

if [ -z "$server" ]; then
    echo "run-with-display: Xvfb did not start" >&2
    cat "$session/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$session/display")"

# openbox publishes the current desktop on the root window once it manages the screen.
# Without it a window's first properties can name atoms that do not exist yet (BadAtom),
# so a loaded machine gets a minute, and a manager that never comes is an error of its own.
# A manager that gave up at once (it could not open the new display) is started again.
ready=0
deadline=$((SECONDS + 60))
while [ "$ready" -ne 1 ] && [ "$SECONDS" -lt "$deadline" ]; do
    if [ -z "$manager" ] || ! kill -0 "$manager" 2>/dev/null; then
        openbox --sm-disable >>"$session/openbox.log" 2>&1 &
        manager=$!
    fi
    xdotool get_desktop >/dev/null 2>&1 && ready=1 || sleep 0.1
done

if [ "$ready" -ne 1 ]; then
    echo "run-with-display: openbox did not start within a minute" >&2
    cat "$session/openbox.log" >&2
    exit 1
fi

# In a process group of its own, so that whatever it leaves behind goes with the session.
setsid -w "$@" &
command=$!
wait "$command"
