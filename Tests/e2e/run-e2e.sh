#!/usr/bin/env bash
# End-to-end test of the real application in a real window. Needs an X
# display (run under xvfb-run), a window manager for the close button
# (openbox), xdotool and ImageMagick.
#   run-e2e.sh <PadweaveE2E binary> <output folder> [emulator [its arguments]]
# The emulator (qemu user mode) runs a cross-built binary on the build machine.
set -euo pipefail

app=$1
out=$2
shift 2
emulator=("$@")
# Time limits and pauses are for a PC; under an emulator CTest sets a factor
# for them (the window and the engine are that much slower there).
scale=${PADWEAVE_TEST_TIME_SCALE:-1}
rm -rf "$out"
mkdir -p "$out"
touch "$out/commands.txt"

fail() {
    echo "FAIL: $*"
    import -window root "$out/failure.png" 2>/dev/null || true
    [ -z "${wid:-}" ] || echo "--- window size $(size)"
    echo "--- state"; cat "$out/state.txt" 2>/dev/null || true
    echo "--- stdout (tail)"; tail -n 30 "$out/stdout.txt" || true
    exit 1
}
state() { grep -E "^$1=" "$out/state.txt" 2>/dev/null | head -n 1 | cut -d= -f2- || true; }
waitFor() { # <description> <command...>
    local what=$1; shift
    for _ in $(seq 1 $((100 * scale))); do "$@" && return 0; sleep 0.1; done
    fail "$what"
}
stateIs() { [ "$(state "$1")" = "$2" ]; }
midiHas() { grep -qx -- "$1" "$out/midi.txt" 2>/dev/null; }
commandsSent=0
command() { # appends a command and waits until the driver has carried it out
    echo "$*" >> "$out/commands.txt"
    commandsSent=$((commandsSent + 1))
    waitFor "command '$*' carried out" stateIs commands "$commandsSent"
}
shot() { import -window root "$out/$1.png"; }
pause() { sleep "$(awk -v seconds="$1" -v factor="$scale" 'BEGIN { print seconds * factor }')"; }

openbox > "$out/openbox.txt" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
# The window manager announces itself on the root window once it manages windows.
waitFor "the window manager" bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

PADWEAVE_E2E_DIR="$out" PADWEAVE_E2E_SERIAL=1234 "${emulator[@]}" "$app" > "$out/stdout.txt" 2>&1 &
pid=$!

sizeOf() { xdotool getwindowgeometry "$1" 2>/dev/null | grep Geometry | awk '{print $2}'; }
size() { sizeOf "$wid"; }
sizeIs() { [ "$(size)" = "$1" ]; }
visibleWindows() { xdotool search --onlyvisible --name '^Padweave$' 2>/dev/null || true; }
# While the program sets its window up, JUCE shows and replaces it more than
# once (a first one at JUCE's default 128x128). On a PC that is too quick to
# see; under emulation the script can catch one that is about to go. The
# driver writes its first state once the window is set up, so the program's
# window is looked for after that: the one window at the size the program
# gives it.
waitFor "the driver's first state" test -s "$out/state.txt"
programWindow() {
    local w
    for w in $(visibleWindows); do
        [ "$(sizeOf "$w")" = 600x600 ] && { wid=$w; return 0; }
    done
    return 1
}
oneWindow() { [ "$(visibleWindows | wc -l)" -eq 1 ]; }
wid=
waitFor "one window titled Padweave" oneWindow
waitFor "the window at 600x600" programWindow

waitFor "connected to the virtual Manta" stateIs connect "Connected to 1234"
waitFor "the first editor's hint" stateIs status "double click to add or remove points"

# The default layout's LEDs: pad 3 plays C (red), pad 5 plays E (yellow).
waitFor "LED frames" test -s "$out/leds.txt"
frame=$(tail -n 1 "$out/leds.txt")
yellowRow0=$((16#$(echo "$frame" | cut -d' ' -f1)))
redRow0=$((16#$(echo "$frame" | cut -d' ' -f11)))
(( redRow0 & 8 )) || fail "pad 3 is not red: $frame"
(( yellowRow0 & 32 )) || fail "pad 5 is not yellow: $frame"

# A touch on pad 0 plays note 30 and its release ends it.
command press 0 150
waitFor "note-on for pad 0" bash -c "grep -q '^main ch1 on 30 ' '$out/midi.txt'"
command release 0
waitFor "note-off for pad 0" midiHas "main ch1 off 30 v0"
shot editor-line-graph

# The editor selectors, clicked at the panel's reference positions.
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
click 197 312
waitFor "the drag mapper" stateIs status "drag to draw"
[ "$(state editMode)" = 2 ] || fail "edit mode is not 2"
shot editor-mapper
click 325 312
waitFor "the isomorphic editor" stateIs status "click to set LEDs. Use upleft & upright to specify isomorphic layout"
shot editor-isomorphic
click 453 312
waitFor "the free editor" stateIs status "left click for leds, right click for semis, middle or shift click for 8ves"
shot editor-free
click 70 312
waitFor "the line graph again" stateIs status "double click to add or remove points"

# Panic: all notes off on the sixteen channels of the main port.
click 403 26
waitFor "all notes off" bash -c "[ \$(grep -c '^main ch[0-9]* cc 123=0$' '$out/midi.txt') -ge 16 ]"

# The window keeps to its size limits. They hold for the whole window, the
# window manager's title bar and border included, so the client area inside
# stays a little smaller than 500 by 500. The script waits for each resize to
# be carried out, as the clicks below depend on the window's size.
shrunkToItsLimits() {
    local small
    small=$(size)
    [ "$small" != 600x600 ] && [ "${small%x*}" -ge 450 ] && [ "${small#*x}" -ge 450 ]
}
xdotool windowsize "$wid" 300 300
waitFor "the window shrunk, to no less than 450x450" shrunkToItsLimits
xdotool windowsize "$wid" 600 600
waitFor "the window at 600x600 again" sizeIs 600x600

# Unplugged while playing: the note ends and the panel says so. The free
# layout, shown last, is the one that plays: pad 33 has note 58 there.
command press 33 120
waitFor "note-on for pad 33" bash -c "grep -q '^main ch1 on 58 ' '$out/midi.txt'"
command unplug
waitFor "the disconnection message" stateIs status "The Manta was unexpectedly disconnected"
waitFor "the connect button off" stateIs connect "Connect"
waitFor "the note of pad 33 ended" midiHas "main ch1 off 58 v0"
shot disconnected

# Plugged in again and connected from the button.
command release 33
command plug
click 510 26
waitFor "connected again" stateIs connect "Connected to 1234"

# MPE, chosen in the expression box as a user does (the box's menu, by
# keyboard from the item chosen now down to the last, "MPE"): the zone is
# announced and two pads play on member channels of their own.
click 98 183
pause 0.5
xdotool key Down Down Down Down Return
waitFor "MPE chosen" stateIs expressionMode 5
waitFor "the MPE zone announced" midiHas "main ch1 cc 6=8"
command press 0 150
command press 1 150
waitFor "a note on member channel 2" bash -c "grep -q '^main ch2 on ' '$out/midi.txt'"
waitFor "a note on member channel 3" bash -c "grep -q '^main ch3 on ' '$out/midi.txt'"
command release 0
command release 1
waitFor "both MPE notes ended" bash -c "grep -q '^main ch2 off ' '$out/midi.txt' && grep -q '^main ch3 off ' '$out/midi.txt'"
shot mpe

# Closing the window (the window manager's Alt+F4, as its close button does)
# quits, with the LEDs dark.
xdotool windowactivate --sync "$wid" key alt+F4 2>/dev/null || true
status=0
wait $pid || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
last=$(tail -n 1 "$out/leds.txt")
dark=$(echo "$last" | cut -d' ' -f1-7,11-16 | tr -d ' 0')
[ -z "$dark" ] || fail "LEDs not dark at exit: $last"
grep -q "exiting thread" "$out/stdout.txt" || fail "the engine did not end in order"

echo "end-to-end test passed"
