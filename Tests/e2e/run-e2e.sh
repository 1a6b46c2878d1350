#!/usr/bin/env bash
# End-to-end test of the real application in a real window. Needs an X
# display (run under xvfb-run), a window manager for the close button
# (openbox), xdotool and ImageMagick.
#   run-e2e.sh <PadweaveE2E binary> <output folder> [emulator [its arguments]]
# The emulator (qemu user mode) runs a cross-built binary on the build machine.
set -euo pipefail

app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
shift 2
emulator=("$@")
# Time limits and pauses are for a PC; under an emulator CTest sets a factor
# for them (the window and the engine are that much slower there).
scale=${PADWEAVE_TEST_TIME_SCALE:-1}
rm -rf "$out"
mkdir -p "$out" "$out/home"
touch "$out/commands.txt"
# The program remembers its last settings file in the user's config folder:
# a home of its own, so the test starts as a first run and leaves the real one alone.
export HOME="$out/home"
unset XDG_CONFIG_HOME

fail() {
    echo "FAIL: $*"
    import -window root "$out/failure.png" 2>/dev/null || true
    [ -z "${wid:-}" ] || echo "--- window size $(size), at $(windowOnScreen) on the screen as the X server has it"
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
keys() { xdotool windowactivate --sync "$wid" key "$@"; }
pause() { sleep "$(awk -v seconds="$1" -v factor="$scale" 'BEGIN { print seconds * factor }')"; }
# The window found at start may have been replaced since (a window restored
# to its remembered place): aims at the program's visible window as it is now.
currentWindow() {
    local found
    found=$(visibleWindows | tail -n 1)
    [ -z "$found" ] || wid=$found
}
# Closes the window as the window manager's close button does (Alt+F4) and
# waits for the program to end with status 0. A key sent while the window
# manager and a new window are still settling can be lost (seen under
# emulation), so it is sent again while the program runs; a program still
# running after the last try has not ended when asked.
closeAndWait() {
    local try
    for try in 1 2 3 4; do
        currentWindow
        xdotool windowactivate --sync "$wid" key alt+F4 2>/dev/null || true
        for _ in $(seq 1 $((50 * scale))); do
            kill -0 $pid 2>/dev/null || break 2
            sleep 0.1
        done
    done
    kill -0 $pid 2>/dev/null && fail "the program did not end when its window was closed ($try times)"
    local code=0
    wait $pid || code=$?
    pid=
    [ $code -eq 0 ] || fail "exit status $code"
}

wm=
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
# The window manager announces itself on the root window once it manages
# windows. One started just after the X server can fail to open its display
# and end at once (seen with both cores busy); it is started again then.
wmManages() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in 1 2 3; do
    openbox >> "$out/openbox.txt" 2>&1 &
    wm=$!
    for _ in $(seq 1 $((50 * scale))); do
        wmManages && break 2
        kill -0 $wm 2>/dev/null || break
        sleep 0.1
    done
done
waitFor "the window manager" wmManages

PADWEAVE_E2E_DIR="$out" PADWEAVE_E2E_SERIAL=1234 "${emulator[@]}" "$app" > "$out/stdout.txt" 2>&1 &
pid=$!

sizeOf() { xdotool getwindowgeometry "$1" 2>/dev/null | grep Geometry | awk '{print $2}'; }
size() { sizeOf "$wid"; }
sizeIs() { [ "$(size)" = "$1" ]; }
# The title is "Padweave", then the settings file's name and a mark for unsaved changes.
visibleWindows() { xdotool search --onlyvisible --name '^Padweave( |$)' 2>/dev/null || true; }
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
# Later runs look for the program's window the same way.
findMainWindow() { programWindow; }
geometryOf() { sizeOf "$1"; }

waitFor "connected to the virtual Manta" stateIs device "Manta 1234 connected"
[ "$(state connect)" = "Disconnect" ] || fail "the connect button does not offer to disconnect"
waitFor "the first editor's hint" stateIs status "double click to add or remove points"

# The keys work from the moment the window shows, before any click: the
# window manager gives the new window the focus, and the panel takes the keys.
xdotool key ctrl+z
waitFor "Ctrl+Z answered before any click" stateIs status "Nothing to undo"

# The MIDI output's state has a place of its own; without a sequencer it says so.
if [ -e /dev/snd/seq ]; then
    [ "$(state midi)" = "MIDI out" ] || fail "MIDI state: $(state midi)"
else
    [ "$(state midi)" = "MIDI output not available: check /dev/snd/seq and that the snd-seq module is loaded" ] \
        || fail "no word of the missing MIDI output: $(state midi)"
fi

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
waitFor "note-off for pad 0" midiHas "main ch1 off 30 v64"
shot editor-line-graph

# The editor selectors, clicked at the panel's reference positions.
# The window manager may place the window late, after the program has put it
# somewhere (seen with both cores busy): a click then reaches the right spot
# on the screen while the program still takes the window to be where it was,
# and its buttons let the click go. A click waits until the program's idea
# of where its panel is matches the X server's.
windowOnScreen() {
    xwininfo -id "$wid" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x ", " y }'
}
panelWhereXHasIt() { [ "$(state panelOnScreen)" = "$(windowOnScreen)" ]; }
# Whether the program has seen the pointer at <x> <y> of its panel, in its
# own mouse events.
pointerSeenAt() {
    local panelX panelY
    IFS=', ' read -r panelX panelY <<< "$(state panelOnScreen)"
    [ -n "$panelY" ] && [ "$(state pointerSeen)" = "$((panelX + $1)), $((panelY + $2))" ]
}
# Presses only once the program has taken in the move to the button: a
# press on its heels, before the program knew where the pointer was, was
# seen to go unanswered with both cores busy. The move, which changes
# nothing, is made again if the program did not see it.
# A click whose press the program never received (rarely, with both cores
# busy) is made again and written to lost-clicks.txt. A press it received is
# not made again even when its release went elsewhere: a box that opens its
# menu on the press hands the release to the menu, and a second click would
# close it. A click it received and did nothing with is the program's
# fault, and the wait that follows fails.
pressReceived() { [ "$(state presses)" -gt "$1" ]; }
click() {
    currentWindow
    waitFor "the program and the X server agreeing where the window is" panelWhereXHasIt
    local try seen=0
    for try in $(seq 1 $((5 * scale))); do
        xdotool mousemove --window "$wid" "$1" "$2"
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            pointerSeenAt "$1" "$2" && { seen=1; break 2; }
            sleep 0.1
        done
    done
    [ $seen = 1 ] || fail "the program never saw the pointer at $1,$2 of its window ($try moves)"
    # A press held up (the window manager replaying a click it grabbed, a
    # busy message thread) is waited for long enough that a click made again
    # is not a second one arriving late.
    local presses
    for try in 1 2 3; do
        presses=$(state presses)
        xdotool click 1
        for _ in $(seq 1 $((50 * scale))); do
            pressReceived "$presses" && return 0
            sleep 0.1
        done
        echo "click at $1,$2: the program saw no press in 5 s (try $try, line $(caller | cut -d' ' -f1)," \
             "$(state presses) presses, pointer seen at $(state pointerSeen), panel at $(state panelOnScreen)," \
             "status: $(state status))" >> "$out/lost-clicks.txt"
    done
    fail "the program never received a click at $1,$2"
}
click 197 312
waitFor "the drag mapper" stateIs status "drag to draw"
[ "$(state editMode)" = 2 ] || fail "edit mode is not 2"
shot editor-mapper
click 325 312
waitFor "the isomorphic editor" stateIs status "click to set LEDs. Use upleft & upright to specify isomorphic layout"
shot editor-isomorphic
# The README's picture of the window, made afresh by each run: the
# isomorphic layout with a pad being played.
command press 20 120
pause 0.3
import -window "$wid" "$out/padweave-window.png"
command release 20
click 453 312
waitFor "the free editor" stateIs status "left click for leds, right click for semis, middle or shift click for 8ves"
shot editor-free
click 70 312
waitFor "the line graph again" stateIs status "double click to add or remove points"

# "Copy notes" and Ctrl+Z: the free layout's first pad plays 42, the iso's 30.
[ "$(state arbNote0)" = 42 ] || fail "free layout pad 0 is $(state arbNote0)"
click 448 183
waitFor "the notes copied" stateIs arbNote0 30
keys ctrl+z
waitFor "the copy undone" stateIs arbNote0 42
waitFor "the undo said" stateIs status "Undone: Copy notes"
[ "$(state device)" = "Manta 1234 connected" ] || fail "the device state was overwritten"
keys ctrl+shift+z
waitFor "the copy redone" stateIs arbNote0 30
keys ctrl+z
waitFor "undone again" stateIs arbNote0 42

# Panic: all notes off on the sixteen channels of the main port.
click 403 26
waitFor "all notes off" bash -c "[ \$(grep -c '^main ch[0-9]* cc 123=0$' '$out/midi.txt') -ge 16 ]"

# The window keeps to its size limits. They hold for the whole window, the
# window manager's title bar and border included, so the client area inside
# stays a little smaller than 500 by 400 (the smallest size, which fits a
# seven-inch 800x480 screen). The script waits for each resize to be carried
# out, as the clicks below depend on the window's size.
shrunkToItsLimits() {
    local small
    small=$(size)
    [ "$small" != 600x600 ] && [ "${small%x*}" -ge 450 ] && [ "${small#*x}" -ge 350 ]
}
xdotool windowsize "$wid" 300 300
waitFor "the window shrunk, to no less than 450x350" shrunkToItsLimits
xdotool windowsize "$wid" 600 600
waitFor "the window at 600x600 again" sizeIs 600x600

# Unplugged while playing: the note ends and the panel says so. The free
# layout, shown last, is the one that plays: pad 33 has note 58 there.
command press 33 120
waitFor "note-on for pad 33" bash -c "grep -q '^main ch1 on 58 ' '$out/midi.txt'"
ledsBeforeUnplug=$(tail -n 1 "$out/leds.txt")
command unplug
waitFor "the disconnection message" stateIs status "The Manta was unexpectedly disconnected; waiting for it to come back"
waitFor "the connect button off" stateIs connect "Connect"
waitFor "the device state" stateIs device "Manta lost: waiting for it to come back"
waitFor "the note of pad 33 ended" midiHas "main ch1 off 58 v64"
[ "$(state deviceState)" = waiting ] || fail "not waiting for the Manta: $(state deviceState)"
shot disconnected

# Plugged in again: it connects by itself, with no click, and its LEDs show
# the active layout as before.
command release 33
framesBeforeReplug=$(wc -l < "$out/leds.txt")
command plug
waitFor "connected again by itself" stateIs device "Manta 1234 connected"
waitFor "the status line" stateIs status "Connected successfully to serial 1234"
waitFor "the LEDs sent again" bash -c "[ \$(wc -l < '$out/leds.txt') -gt $framesBeforeReplug ]"
waitFor "the same LEDs as before the unplug" bash -c "[ \"\$(tail -n 1 '$out/leds.txt')\" = '$ledsBeforeUnplug' ]"
command press 33 120
waitFor "pad 33 plays after the replug" bash -c "[ \$(grep -c '^main ch1 on 58 ' '$out/midi.txt') -ge 2 ]"
command release 33
waitFor "and ends" bash -c "[ \$(grep -c '^main ch1 off 58 v64' '$out/midi.txt') -ge 2 ]"
shot reconnected

# Disconnected by the user, it stays so across a replug, until Connect.
click 510 26
waitFor "disconnected by the user" stateIs status "Disconnected"
command unplug
command plug
pause 2.5 # more than two of the watcher's looks
stateIs connect "Connect" || fail "a replug connected after the user's disconnect"
[ "$(state deviceState)" = disconnectedByUser ] || fail "device state $(state deviceState)"

# A Manta the user may not open: Connect says so and points to the udev
# rule; once it may be opened, the watcher connects it.
command unplug
command plug-locked
click 510 26
waitFor "the cannot-open message" stateIs status "Found a Manta but cannot open it, usually a matter of permissions: see the udev rule /lib/udev/rules.d/70-padweave-manta.rules and /usr/share/doc/padweave/README.md"
[ "$(state deviceState)" = foundButNotOpenable ] || fail "device state $(state deviceState)"
shot cannot-open
command unlock
waitFor "connected once it may be opened" stateIs device "Manta 1234 connected"

# MPE, chosen in the expression box as a user does (the box's menu, by
# keyboard from the item chosen now down to the last, "MPE"): the zone is
# announced and two pads play on member channels of their own.
click 98 183
# JUCE shows the box's menu as a window of its own, named "menu"; keys sent
# before it is there go to the box.
waitFor "the expression box's menu open" bash -c "xdotool search --onlyvisible --name '^menu\$' > /dev/null"
xdotool key Down Down Down Down Return
waitFor "MPE chosen" stateIs expressionMode 5
waitFor "the MPE zone announced" midiHas "main ch1 cc 6=15"
command press 0 150
command press 1 150
waitFor "a note on member channel 2" bash -c "grep -q '^main ch2 on ' '$out/midi.txt'"
waitFor "a note on member channel 3" bash -c "grep -q '^main ch3 on ' '$out/midi.txt'"
command release 0
command release 1
waitFor "both MPE notes ended" bash -c "grep -q '^main ch2 off ' '$out/midi.txt' && grep -q '^main ch3 off ' '$out/midi.txt'"
shot mpe

# The settings have changed (MPE): the title says so, and closing asks what
# to do with them. Cancelled, the program runs on.
waitFor "the title marks unsaved changes" stateIs title "Padweave *"
command answer-close cancel
xdotool windowactivate --sync "$wid" key alt+F4 2>/dev/null || true
pause 0.5
kill -0 $pid 2>/dev/null || fail "closing quit although the user cancelled"

# Closing the window (the window manager's Alt+F4, as its close button does)
# without saving quits, with the LEDs dark.
command answer-close discard
closeAndWait
last=$(tail -n 1 "$out/leds.txt")
dark=$(echo "$last" | cut -d' ' -f1-7,11-16 | tr -d ' 0')
[ -z "$dark" ] || fail "LEDs not dark at exit: $last"
grep -q "exiting thread" "$out/stdout.txt" || fail "the engine did not end in order"
# The program's last MIDI withdraws the MPE zone (no member channels).
[ "$(grep '^main ch1 cc 6=' "$out/midi.txt" | tail -n 1)" = "main ch1 cc 6=0" ] || fail "the MPE zone outlived the program"

# ---- the settings file at start ----
# Each run: the program with its own driver folder, checked, then closed.
runOnce() { # <folder> [settings file]
    local dir=$1; shift
    mkdir -p "$dir"
    touch "$dir/commands.txt"
    out=$dir
    commandsSent=0
    PADWEAVE_E2E_DIR="$dir" PADWEAVE_E2E_SERIAL=1234 "${emulator[@]}" "$app" "$@" > "$dir/stdout.txt" 2>&1 &
    pid=$!
    wid=
    waitFor "a window titled Padweave of 600x600" findMainWindow
    waitFor "connected" stateIs device "Manta 1234 connected"
}
quitOnce() { closeAndWait; }
base=$out
sed 's/ channel="1"/ channel="5"/' "$here/../model/data/default.manta" > "$base/concert.manta"

# Named on the command line: loaded, said, and remembered.
runOnce "$base/start-named" "$base/concert.manta"
waitFor "the named file loaded" stateIs status 'Loaded "concert.manta" from the command line'
[ "$(state channel)" = 5 ] || fail "channel $(state channel) after loading concert.manta"
shot start-named
quitOnce

# Started without one: the file used last.
runOnce "$base/start-remembered"
waitFor "the remembered file loaded" stateIs status 'Loaded "concert.manta", the settings file used last'
[ "$(state channel)" = 5 ] || fail "channel $(state channel) after the remembered file"
quitOnce

# The file gone: the defaults, and why.
rm "$base/concert.manta"
runOnce "$base/start-gone"
waitFor "the missing file said" stateIs status \
    'Could not load "concert.manta", the settings file used last, because there is no such file. Started with the default settings.'
[ "$(state channel)" = 1 ] || fail "channel $(state channel) with the file gone"
shot start-gone
quitOnce

# The program's own memory damaged (cut off): set aside, the defaults, and why.
config="$HOME/.config/Padweave"
printf '<PROPERTIES><VALUE name="lastSettingsFile" val="x"/>' > "$config/Padweave.settings"
runOnce "$base/start-damaged-memory"
waitFor "the damaged memory said" stateIs status \
    'Padweave'"'"'s own settings file "Padweave.settings" could not be read: it is cut off before the end of <PROPERTIES>. It was set aside as "Padweave.settings.damaged". Started with the default settings.'
[ -f "$config/Padweave.settings.damaged" ] || fail "the damaged memory was not set aside"
quitOnce

# ---- LED reports the Manta refuses, or that hang ----
runOnce "$base/led-faults"
commandsSent=0
command fail-writes refused
command request-leds
waitFor "the refused LEDs said" stateIs status "The Manta does not accept LED updates: its LEDs cannot be set. Playing goes on."
command press 33 120
waitFor "pad 33 plays with its LEDs refused" bash -c "grep -q '^main ch1 on 56 ' '$out/midi.txt'"
command release 33
stateIs device "Manta 1234 connected" || fail "a refused LED report lost the Manta"

# The Manta stops taking LED reports: Disconnect, and half a second later
# Connect. "connected" means playing.
command fail-writes none
command hang-writes 60000
command request-leds
click 510 26
waitFor "disconnected" stateIs status "Disconnected"
pause 0.5
click 510 26
waitFor "connected again" stateIs device "Manta 1234 connected"
[ "$(state engine)" = running ] || fail "connected with no engine running"
command press 33 120
waitFor "pad 33 plays after the reconnect" bash -c "[ \$(grep -c '^main ch1 on 56 ' '$out/midi.txt') -ge 2 ]"
command release 33

# Quitting with the write still hanging: nothing killed, status 0, soon.
quitStarted=$SECONDS
quitOnce
[ $((SECONDS - quitStarted)) -le $((10 * scale)) ] || fail "quitting took $((SECONDS - quitStarted)) s"

# ---- signals, unsaved settings, one instance ----
ledsDark() {
    local last dark
    last=$(tail -n 1 "$out/leds.txt")
    dark=$(echo "$last" | cut -d' ' -f1-7,11-16 | tr -d ' 0')
    [ -z "$dark" ] || fail "LEDs not dark at exit: $last"
}
endBySignal() { # <signal>: the program ends as closing it does, asking nothing
    kill -"$1" $pid
    local code=0
    wait $pid || code=$?
    pid=
    [ $code -eq 0 ] || fail "exit status $code after SIG$1"
    ledsDark
}
recovery="$HOME/.config/Padweave/recovery.manta"
sed 's/ channel="1"/ channel="5"/' "$here/../model/data/default.manta" > "$base/concert.manta"
sed 's/ channel="1"/ channel="7"/' "$here/../model/data/default.manta" > "$base/other.manta"

# SIGTERM (a service manager's stop) with a note held and a change unsaved:
# the note ends, the LEDs go dark, the exit status is 0, and the unsaved
# settings are kept for the next start.
runOnce "$base/signal-term" "$base/concert.manta"
waitFor "the file's name in the title" stateIs title "Padweave - concert.manta"
command press 0 150
waitFor "note-on for pad 0" bash -c "grep -q '^main ch5 on 30 ' '$out/midi.txt'"
command button 1 100
waitFor "the title marks the transposition unsaved" stateIs title "Padweave - concert.manta *"
endBySignal TERM
midiHas "main ch5 off 30 v64" || fail "the held note did not end on SIGTERM"
[ -f "$recovery" ] || fail "the unsaved settings were not kept in $recovery"

# The next start offers them; one click brings them back, unsaved still.
runOnce "$base/recovered"
waitFor "the kept settings offered" stateIs offer 1
command click-offer
waitFor "the kept settings restored" stateIs status "Restored the settings not saved when Padweave was last ended"
[ "$(state offer)" = 0 ] || fail "still offered after restoring"
[ ! -e "$recovery" ] || fail "the recovery file stays after restoring"
waitFor "restored and unsaved" stateIs title "Padweave - concert.manta *"

# A second start hands its file to the running program and ends.
mkdir -p "$base/second"
touch "$base/second/commands.txt"
code=0
PADWEAVE_E2E_DIR="$base/second" PADWEAVE_E2E_SERIAL=1234 timeout $((20 * scale)) "${emulator[@]}" "$app" "$base/other.manta" \
    > "$base/second/stdout.txt" 2>&1 || code=$?
[ $code -eq 0 ] || fail "the second start ended with status $code"
waitFor "the handed-over file loaded" stateIs status 'Loaded "other.manta"'
[ "$(state channel)" = 7 ] || fail "channel $(state channel) after the handed-over file"
oneWindow || fail "more than one window"

# SIGHUP with nothing unsaved: ends alike, and keeps nothing.
waitFor "nothing unsaved" stateIs title "Padweave - other.manta"
endBySignal HUP
[ ! -e "$recovery" ] || fail "settings kept although nothing was unsaved"

# SIGINT (Ctrl+C) alike.
runOnce "$base/signal-int"
endBySignal INT

# A tuning named on the command line: 19 equal steps, played in MPE. Each
# note is the nearest key bent the rest of the way on its own channel, the
# bend before the note-on. Worked out apart from the program: key 30 (pad 0)
# is 30 steps of 12/19 semitones below middle C, 41.0526, so key 41 bent
# 0.0526 of a 48-semitone range, 8192 + 9 = 8201; key 32 (pad 1) is 42.3158,
# key 42 bent 8192 + 54 = 8246.
sed 's/ expressionMode="1"/ expressionMode="5"/' "$here/../model/data/default.manta" > "$base/mpe.manta"
runOnce "$base/start-tuned" "$base/mpe.manta" --tuning "$here/../../packaging/examples/19edo.scl"
waitFor "the tuning loaded" stateIs status "Tuning: 19 equal divisions of the octave"
command press 0 150
command press 1 150
bentBefore() { # <bend> <key>: on one channel, the bend and then the note-on
    awk -v bend="$1" -v key="$2" '
        $3 == "bend" && $4 == bend { bent[$2] = 1 }
        $3 == "on" && $4 == key && bent[$2] { found = 1 }
        END { exit !found }' "$out/midi.txt"
}
waitFor "pad 0 bent to 41.0526" bentBefore 8201 41
waitFor "pad 1 bent to 42.3158" bentBefore 8246 42
command release 0
command release 1
# Struck again, on the channel that played it: the bend goes out again before
# the note-on, for a synthesiser that put the channel back to centre when the
# note ended, or that connected since.
bentAgain() { # <bend> <key> <times>: note-ons of the key, each after the bend on its channel since that channel's last note-off
    awk -v bend="$1" -v key="$2" -v times="$3" '
        $3 == "off" { bent[$2] = 0 }
        $3 == "bend" { bent[$2] = ($4 == bend) }
        $3 == "on" && $4 == key && bent[$2] { found++ }
        END { exit !(found >= times) }' "$out/midi.txt"
}
command press 0 150
waitFor "pad 0 struck again, bent again before its note-on" bentAgain 8201 41 2
command release 0
# The tuning is a change to the file it started with: ended without a question.
endBySignal TERM
# The program's last MIDI leaves no member channel bent.
midiHas "main ch2 bend 8192" || fail "channel 2 left bent"

# The Manta played by the program without a window: its lock taken and its
# line written as padweave-headless does, here by this shell. A window start
# says which program plays and its process, shows no window, and ends with
# status 4.
lock="$HOME/.config/Padweave/instance.lock"
: > "$lock"
exec 9<> "$lock"
flock -n 9 || fail "could not take the lock"
printf 'padweave-headless %s\n' $$ >&9
mkdir -p "$base/held"
code=0
PADWEAVE_E2E_DIR="$base/held" PADWEAVE_E2E_SERIAL=1234 timeout $((20 * scale)) "${emulator[@]}" "$app" \
    > "$base/held/stdout.txt" 2> "$base/held/stderr.txt" || code=$?
exec 9>&-
[ $code -eq 4 ] || { cat "$base/held/stderr.txt"; fail "a start with the Manta held elsewhere ended with status $code"; }
grep -qxF "Padweave: the Manta is played by padweave-headless (process $$); end it to play with the window" \
    "$base/held/stderr.txt" || { cat "$base/held/stderr.txt"; fail "the window did not say who plays the Manta"; }
[ ! -e "$base/held/state.txt" ] || fail "a window was shown with the Manta held elsewhere"

echo "end-to-end test passed"
