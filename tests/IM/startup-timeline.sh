#!/usr/bin/env bash
# The window's start-up timeline: every step once, in the order the game takes
# them (the title screen on the display before the character is built), with
# times that never go back; the dictionary loaded on its own thread once the
# windows are built; nothing printed unless asked; and --quit-after-start-up
# ends the game by itself. Run on Qt's offscreen
# platform, and on a real X server too where xvfb-run is installed.
#   startup-timeline.sh PROGRAM
set -euo pipefail
program="$1"
expected="main,application,windows built,first window,engine built,ready"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"

check() {
    local where="$1"
    shift
    local out status=0
    out="$(KOVA_STARTUP_TIMELINE=1 timeout 60 "$@" "$program" --quit-after-start-up 2>&1 >/dev/null)" || status=$?
    if ((status != 0)); then
        echo "$where: the window ended with status $status" >&2
        echo "$out" >&2
        exit 1
    fi
    local marks steps all
    # The dictionary's thread marks its step whenever it is done.
    all="$(grep '^startup: ' <<<"$out" | sed -E 's/^startup: +[0-9.]+ ms //' || true)"
    if [[ $(grep -c '^dictionary loaded$' <<<"$all") != 1 ]] ||
        ! sed '/^windows built$/,$!d' <<<"$all" | grep -q '^dictionary loaded$'; then
        echo "$where: the dictionary is not loaded once, after the windows are built" >&2
        echo "$out" >&2
        exit 1
    fi
    marks="$(grep '^startup: ' <<<"$out" | grep -v ' ms dictionary loaded$' || true)"
    steps="$(sed -E 's/^startup: +[0-9.]+ ms //' <<<"$marks" | paste -sd, -)"
    if [[ $steps != "$expected" ]]; then
        echo "$where: steps '$steps', expected '$expected'" >&2
        echo "$out" >&2
        exit 1
    fi
    if ! awk '{ if ($2 + 0 < last) exit 1; last = $2 + 0 }' <<<"$marks"; then
        echo "$where: a step earlier than the one before it" >&2
        echo "$marks" >&2
        exit 1
    fi
    echo "$where: $steps; dictionary loaded"
}

check offscreen env QT_QPA_PLATFORM=offscreen
quiet="$(QT_QPA_PLATFORM=offscreen timeout 60 "$program" --quit-after-start-up 2>&1)"
if grep -q '^startup: ' <<<"$quiet"; then
    echo "marks printed without KOVA_STARTUP_TIMELINE" >&2
    exit 1
fi
if command -v xvfb-run >/dev/null; then
    check xvfb env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24"
fi
