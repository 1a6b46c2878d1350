#!/usr/bin/env bash
# The window program started where no X server answers (DISPLAY unset, or
# naming a display nobody serves): one line that says so and points to the
# program without a window, exit status 1, and nothing started.
#   run-no-display.sh <padweave binary> <output folder> [emulator [its arguments]]
set -euo pipefail

app=$1
out=$2
shift 2
emulator=("$@")
rm -rf "$out"
mkdir -p "$out/home"
export HOME="$out/home"
unset XDG_CONFIG_HOME WAYLAND_DISPLAY
expected="no display: use padweave-headless for a board without a screen"

fail() {
    echo "FAIL ($1): $2"
    echo "--- stdout"; cat "$out/stdout.txt"
    echo "--- stderr"; cat "$out/stderr.txt"
    exit 1
}

for display in unset :93; do
    if [ "$display" = unset ]; then unset DISPLAY; else export DISPLAY=$display; fi
    code=0
    "${emulator[@]}" "$app" > "$out/stdout.txt" 2> "$out/stderr.txt" || code=$?
    [ $code -eq 1 ] || fail "$display" "exit status $code, not 1"
    [ ! -s "$out/stdout.txt" ] || fail "$display" "wrote on standard output"
    # A Debug build of JUCE prints its own version line first.
    [ "$(grep -v '^JUCE v' "$out/stderr.txt")" = "$expected" ] || fail "$display" "not the one line expected"
    [ ! -e "$HOME/.config/Padweave/instance.lock" ] || fail "$display" "it started: the instance lock was taken"
done
echo "the window program without a display: passed"
