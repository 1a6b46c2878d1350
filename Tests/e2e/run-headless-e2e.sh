#!/usr/bin/env bash
# End-to-end test of the headless program: no X server, no DISPLAY. Plays
# from a settings file, loads it again on SIGHUP, and ends in order on
# SIGTERM and SIGINT.
#   run-headless-e2e.sh <PadweaveHeadlessE2E binary> <output folder> [emulator [its arguments]]
set -euo pipefail

app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
shift 2
emulator=("$@")
scale=${PADWEAVE_TEST_TIME_SCALE:-1}
rm -rf "$out"
mkdir -p "$out" "$out/home"
# A home of its own: the test starts as a first run and leaves the real one alone.
export HOME="$out/home"
unset XDG_CONFIG_HOME
unset DISPLAY WAYLAND_DISPLAY

fail() {
    echo "FAIL: $*"
    echo "--- state"; cat "$dir/state.txt" 2>/dev/null || true
    echo "--- stdout"; tail -n 30 "$dir/stdout.txt" 2>/dev/null || true
    echo "--- midi (tail)"; tail -n 10 "$dir/midi.txt" 2>/dev/null || true
    exit 1
}
waitFor() { # <description> <command...>
    local what=$1; shift
    for _ in $(seq 1 $((100 * scale))); do "$@" && return 0; sleep 0.05; done
    fail "$what"
}
state() { grep -E "^$1=" "$dir/state.txt" 2>/dev/null | head -n 1 | cut -d= -f2- || true; }
stateIs() { [ "$(state "$1")" = "$2" ]; }
said() { grep -qxF -- "$1" "$dir/stdout.txt"; }
saidTimes() { [ "$(grep -cxF -- "$2" "$dir/stdout.txt")" -ge "$1" ]; }
midiCount() { grep -c -- "$1" "$dir/midi.txt" 2>/dev/null || true; }
midiAtLeast() { [ "$(midiCount "$2")" -ge "$1" ]; }
commandsSent=0
command() { # appends a command and waits until the driver has carried it out
    echo "$*" >> "$dir/commands.txt"
    commandsSent=$((commandsSent + 1))
    waitFor "command '$*' carried out" stateIs commands "$commandsSent"
}
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null || true' EXIT

start() { # <folder> [arguments]: starts the program, waits until it plays
    dir=$1; shift
    mkdir -p "$dir"
    : > "$dir/commands.txt"
    commandsSent=0
    PADWEAVE_E2E_DIR="$dir" PADWEAVE_E2E_SERIAL=1234 "${emulator[@]}" "$app" "$@" > "$dir/stdout.txt" 2> "$dir/stderr.txt" &
    pid=$!
    waitFor "connected to the virtual Manta" said "Connected successfully to serial 1234"
    waitFor "the driver's first state" stateIs deviceState connected
    waitFor "the layout on the LEDs" test -s "$dir/leds.txt"
}
ledsDark() {
    local last dark
    last=$(tail -n 1 "$dir/leds.txt")
    dark=$(echo "$last" | cut -d' ' -f1-7,11-16 | tr -d ' 0')
    [ -z "$dark" ] || fail "LEDs not dark at exit: $last"
}
endBy() { # <signal>: the program ends in order with status 0
    kill -"$1" $pid
    local code=0
    wait $pid || code=$?
    pid=
    [ $code -eq 0 ] || fail "exit status $code after SIG$1"
    said "Ending on SIG$1" || fail "the end was not said"
    ledsDark
}
settingsWithChannel() { # <channel> <file>
    sed "s/ channel=\"1\"/ channel=\"$1\"/" "$here/../model/data/default.manta" > "$2"
}

# ---- --help, --version and a wrong option: answered without starting ----
for option in --help --version; do
    code=0
    PADWEAVE_E2E_DIR="$out/answer$option" "${emulator[@]}" "$app" $option > "$out/answer.txt" 2>&1 || code=$?
    [ $code -eq 0 ] || { cat "$out/answer.txt"; dir=$out; fail "$option exited with $code"; }
    # The driver's folder is made as the instrument starts: it did not start.
    [ ! -e "$out/answer$option" ] || { dir=$out; fail "$option started the instrument"; }
done
grep -q "^Usage: padweave-headless" <("${emulator[@]}" "$app" --help) || { dir=$out; fail "no usage from --help"; }
grep -qx "padweave-headless [0-9.]*" <("${emulator[@]}" "$app" --version) || { dir=$out; fail "no version line"; }
code=0
"${emulator[@]}" "$app" --no-such-option > /dev/null 2> "$out/usage-error.txt" || code=$?
[ $code -eq 2 ] || { dir=$out; fail "an unknown option exited with $code, not 2"; }
grep -q 'unknown option "--no-such-option"' "$out/usage-error.txt" || { dir=$out; fail "the usage error was not said"; }

# ---- plays from a settings file; SIGHUP loads it again ----
settings="$out/concert.manta"
settingsWithChannel 5 "$settings"
start "$out/run-term" "$settings"
said 'Loaded "concert.manta" from the command line' || fail "the loaded file was not said"
waitFor "whether the engine runs in real time said" grep -qE '^Real-time scheduling: (on \(priority [0-9]+\)|off: .+)$' "$dir/stdout.txt"
command press 0 150
waitFor "note-on for pad 0 on channel 5" midiAtLeast 1 '^main ch5 on 30 '
command release 0
waitFor "its note-off" midiAtLeast 1 '^main ch5 off 30 v64$'

settingsWithChannel 7 "$settings"
kill -HUP $pid
waitFor "loaded again" said 'Loaded "concert.manta"'
command press 0 150
waitFor "the new settings play: channel 7" midiAtLeast 1 '^main ch7 on 30 '
command release 0
waitFor "its note-off" midiAtLeast 1 '^main ch7 off 30 v64$'

# A damaged file on reload: said, and what was playing plays on.
printf '<?xml version="1.0"?>\n<MantaSettings channel="9"' > "$settings"
kill -HUP $pid
waitFor "the refusal said" said "Playing on with the settings in use"
grep -q '^Could not load "concert.manta": ' "$dir/stdout.txt" || fail "no reason given for the refusal"
command press 0 150
waitFor "channel 7 still plays" midiAtLeast 2 '^main ch7 on 30 '
kill -0 $pid || fail "the program ended on a damaged file"

# SIGTERM with the note held: note-off, LEDs dark, status 0.
endBy TERM
midiAtLeast 2 '^main ch7 off 30 v64$' || fail "the held note did not end on SIGTERM"

# ---- started without a file: the one used last; SIGINT ends it likewise ----
settingsWithChannel 7 "$settings"
start "$out/run-int"
said 'Loaded "concert.manta", the settings file used last' || fail "the file used last was not loaded"
command press 3 150
command press 4 150
waitFor "two notes on channel 7" midiAtLeast 2 '^main ch7 on '
endBy INT
[ "$(midiCount '^main ch7 off ')" -ge 2 ] || fail "not every held note ended on SIGINT"

# ---- a damaged file at start: said, and the default settings play ----
printf 'not a settings file' > "$settings"
start "$out/run-damaged" "$settings"
grep -qE '^Could not load "concert.manta" from the command line because .+\. Started with the default settings\.$' "$dir/stdout.txt" \
    || fail "the refusal and the default settings were not said"
command press 0 150
waitFor "the defaults play: channel 1" midiAtLeast 1 '^main ch1 on 30 '
# Unplugged and plugged again: said each time, and it plays again by itself.
command unplug
waitFor "the loss said" said "The Manta was unexpectedly disconnected; waiting for it to come back"
waitFor "the note ended with the loss" midiAtLeast 1 '^main ch1 off 30 v64$'
command release 0
command plug
waitFor "connected again" saidTimes 2 "Connected successfully to serial 1234"
command press 0 150
waitFor "plays after the replug" midiAtLeast 2 '^main ch1 on 30 '
endBy TERM
midiAtLeast 2 '^main ch1 off 30 v64$' || fail "the held note did not end"

# ---- the log: one line for each thing the user cares about ----
# The developers' lines, which --verbose adds.
developersLines='^(initialised nodeArray|thedata constructed|themanta constructed|running|serial is|(iso|arb) refresh called|transpose -?[0-9]|save1|load2|should have cleared leds|exiting thread|MantaCommunicationException|porta change|created MantaOut|failed to create|NOTEOFF from Vel|Could not find an attached Manta\.$)'
settingsWithChannel 1 "$settings"
# Started before the Manta is plugged in, as a board often is.
dir="$out/run-quiet"
mkdir -p "$dir"
: > "$dir/commands.txt"
commandsSent=0
PADWEAVE_E2E_DIR="$dir" PADWEAVE_E2E_SERIAL=1234 PADWEAVE_E2E_UNPLUGGED=1 "${emulator[@]}" "$app" --connect-exp Pd "$settings" \
    > "$dir/stdout.txt" 2> "$dir/stderr.txt" &
pid=$!
waitFor "playing said" grep -q " is playing; " "$dir/stdout.txt"
said "Could not find an attached Manta; waiting for one to be plugged in" || fail "the missing Manta was not said"
said 'MantaExpOut is kept connected to what matches "Pd"' || fail "--connect-exp was not taken"
command plug
waitFor "connected once plugged in" said "Connected successfully to serial 1234"
command press 0 150
command button 0 100
command button 0 0
command release 0
waitFor "the pad played" midiAtLeast 1 '^main ch1 off '

# A second copy, of either program, finds the Manta taken: it says by whom
# and starts nothing.
code=0
PADWEAVE_E2E_DIR="$out/second-copy" timeout $((10 * scale)) "${emulator[@]}" "$app" "$settings" > "$out/second-copy.txt" 2>&1 \
    || code=$?
[ $code -eq 4 ] || { cat "$out/second-copy.txt"; fail "a second copy exited with $code, not 4"; }
grep -qxF "padweave-headless: the Manta is played by padweave-headless (process $pid); not starting a second copy" \
    "$out/second-copy.txt" || { cat "$out/second-copy.txt"; fail "the second copy did not say who plays"; }
[ ! -e "$out/second-copy" ] || fail "the second copy started the instrument"
kill -0 $pid || fail "the first copy ended"

endBy TERM
grep -E "$developersLines" "$dir/stdout.txt" && fail "developers' lines in the default log"
[ "$(grep -c 'Could not find an attached Manta' "$dir/stdout.txt")" -eq 1 ] || fail "the missing Manta was not said exactly once"
[ "$(wc -l < "$dir/stdout.txt")" -le 10 ] || fail "the default log is not short: $(wc -l < "$dir/stdout.txt") lines"

# --verbose: the developers' lines too (and so the pattern above finds them).
start "$out/run-verbose" --verbose "$settings"
command button 0 100
command button 0 0
endBy TERM
for line in "thedata constructed" "themanta constructed" "serial is 1234" "transpose "; do
    grep -q "^$line" "$dir/stdout.txt" || fail "--verbose did not write \"$line\""
done
grep -qE "$developersLines" "$dir/stdout.txt" || fail "the developers' lines are not those the pattern knows"

# --list: the sequencer's ports, or why there is no sequencer to ask.
code=0
"${emulator[@]}" "$app" --list > "$out/list.txt" 2>&1 || code=$?
if [ -e /dev/snd/seq ]; then
    [ $code -eq 0 ] || { cat "$out/list.txt"; dir=$out; fail "--list exited with $code"; }
    grep -qx "MIDI destinations (for --connect and --connect-exp):" "$out/list.txt" || { dir=$out; fail "--list listed nothing"; }
else
    [ $code -eq 1 ] || { dir=$out; fail "--list without a sequencer exited with $code, not 1"; }
    grep -q "^padweave-headless: no MIDI sequencer to list: /dev/snd/seq" "$out/list.txt" || { dir=$out; fail "--list did not say why"; }
fi

# ---- sets switched from the Manta and by Program Change; a host lights pads ----
sets="$out/sets"
mkdir -p "$sets"
settingsWithChannel 11 "$sets/01 first.manta"
settingsWithChannel 12 "$sets/02 second.manta"
printf 'not a settings file' > "$sets/03 broken.manta"
# The LED frame's yellow bytes are fields 1-6 and its red bytes fields 11-16.
lastFrameHas() { # <field> <bit mask>: the last frame sets those bits in that byte
    local byte
    byte=$(tail -n 1 "$dir/leds.txt" | cut -d' ' -f"$1")
    [ $((0x$byte & $2)) -eq $(($2)) ]
}
framesInclude() { # <yellow fields 1-6> <red fields 11-16>: some frame shows exactly these pads
    cut -d' ' -f1-6,11-16 "$dir/leds.txt" | grep -qx -- "$1 $2"
}
start "$out/run-sets" --sets "$sets" "$sets/01 first.manta"
said "3 sets in \"$sets\", set 1 in use" || fail "the set list was not said"
command press 9 150
waitFor "set 1 plays on channel 11" midiAtLeast 1 '^main ch11 on '
# Both octave buttons held, then the second pad: set 2.
command button 0 150
command button 1 150
command press 1 150
waitFor "set 2 loaded" stateIs settingsFile "02 second.manta"
command release 1
command button 1 0
command button 0 0
said 'Set 2 of 3: "02 second"' || fail "the set change was not said"
waitFor "the held note of set 1 ended" midiAtLeast 1 '^main ch11 off '
waitFor "set 2's number on the pads: pad 0 yellow, pad 1 red" framesInclude "01 00 00 00 00 00" "02 00 00 00 00 00"
[ "$(midiCount '^main ch12 on ')" -eq 0 ] || fail "the pad that chose the set played"
command release 9
command press 0 150
waitFor "set 2 plays on channel 12" midiAtLeast 1 '^main ch12 on 30 '
command release 0
[ "$(midiCount '^main ch1[12] on 42 ')" -eq 0 ] || fail "the octave buttons transposed"
# A Program Change for a set that cannot load: every pad red, set 2 plays on.
command midi-in program 2
waitFor "the refusal said" said "Set 3 could not load; the settings in use play on"
waitFor "every pad red" framesInclude "00 00 00 00 00 00" "ff ff ff ff ff ff"
stateIs set 2 || fail "the set in use changed"
command press 0 150
waitFor "set 2 still plays" midiAtLeast 2 '^main ch12 on 30 '
command release 0
# A host's note on channel 1 lights the pad playing it (pad 2 plays 34) red,
# once the error's second is over; a note-off gives the pad back.
waitFor "the layout back after the error's second" eval '! lastFrameHas 11 4'
command midi-in note 1 34 100
waitFor "pad 2 red from the host" lastFrameHas 11 4
command midi-in note 1 34 0
waitFor "pad 2 back to the layout's dark" eval '! lastFrameHas 11 4'
command midi-in program 0
waitFor "Program Change 0 loads set 1" stateIs settingsFile "01 first.manta"
endBy TERM

echo "headless end-to-end test passed"
