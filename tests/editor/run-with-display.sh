#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb, then openbox, then the command.
# A plug-in editor window under a bare Xvfb can die with the X error BadAtom, so the
# window manager comes first. Each call gets its own server (Xvfb picks a free display
# number), so GUI tests can run in parallel. The command's exit status is returned.
#
#   tests/editor/run-with-display.sh <command> [arguments...]
set -uo pipefail

session=$(mktemp -d)
server="" manager=""

finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$session"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1920x1400x24 -nolisten tcp 3>"$session/display" 2>"$session/xvfb.log" &
server=$!

for _ in $(seq 200); do
    [ -s "$session/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done

if [ ! -s "$session/display" ]; then
    echo "run-with-display: Xvfb did not start" >&2
    cat "$session/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$session/display")"

openbox --sm-disable >"$session/openbox.log" 2>&1 &
manager=$!

# openbox publishes the current desktop on the root window once it manages the screen.
for _ in $(seq 200); do
    xdotool get_desktop >/dev/null 2>&1 && break
    sleep 0.05
done

"$@"
