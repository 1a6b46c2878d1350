#!/bin/bash
# Runs inside the test machine, chrooted in the host's root (read-only) with
# the guest's own /dev, /sys, /proc, /run and /tmp: the real kernel's hidraw,
# uhid, USB (dummy_hcd with a HID gadget), udev and ALSA sequencer. Plays
# padweave-headless through them, one scenario after another, and writes
# one line per scenario to summary.txt in the results folder:
#   PASS|FAIL <name> <seconds> [why]
#   guest-scenarios.sh <results folder> <time scale>
set -uo pipefail

results=$1
scale=${2:-1}
# build=, source=, priority= (the engine's real-time priority, which the unit
# allows) and only= (scenarios to run; empty: all) from the host.
# shellcheck source=/dev/null
source "$results/stage.env"
here=$source/Tests/kernel
program=$build/padweave-headless
summary=$results/summary.txt
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# ---- the system a board has: the service's user, udev with the packaged rule ----
serviceUser=padweave
setUpSystem() {
    mkdir -p /run/padweave-etc
    # The host's users and groups, and the ones the package makes.
    { cat /etc/passwd; echo "$serviceUser:x:990:990:Padweave:/var/lib/padweave:/usr/sbin/nologin"; } > /run/padweave-etc/passwd
    { cat /etc/group; echo "$serviceUser:x:990:"; } > /run/padweave-etc/group
    mount --bind /run/padweave-etc/passwd /etc/passwd
    mount --bind /run/padweave-etc/group /etc/group
    # Rules in /run take the place of those of the same name elsewhere.
    mkdir -p /run/udev/rules.d
    cp "$source/packaging/70-padweave-manta.rules" /run/udev/rules.d/
    /lib/systemd/systemd-udevd --daemon --resolve-names=early
    udevadm trigger --action=add
    udevadm settle --timeout=$((60 * scale))
}

# ---- what the scenarios use; each scenario runs in a subshell of its own ----
dir=
scratch=
fail() {
    echo "FAIL: $*"
    echo "$*" > "$dir/why.txt"
    exit 1
}
waitFor() { # <what> <seconds> <command...>: polls until the command succeeds
    local what=$1 seconds=$2
    shift 2
    local end=$(( $(date +%s) + seconds * scale ))
    until "$@"; do
        [ "$(date +%s)" -lt $end ] || fail "$what (not within $((seconds * scale)) s)"
        sleep 0.1
    done
}
remember() { echo "$1" >> "$dir/pids"; }
said() { grep -qxF -- "$1" "$dir/stdout.txt"; }
saidTimes() { [ "$(grep -cxF -- "$2" "$dir/stdout.txt")" -ge "$1" ]; }
dumped() { [ "$(grep -cE -- "$2" "$dir/${3:-dump}.txt")" -ge "$1" ]; }
startManta() { # <uhid|gadget>: a virtual Manta, serial 1234
    # A FIFO cannot live in the 9p results folder.
    commands=$scratch/commands
    mkfifo "$commands"
    : > "$dir/leds.txt"
    python3 "$here/virtual_manta.py" "$1" --serial 1234 --commands "$commands" \
        --leds "$dir/leds.txt" --ready "$dir/manta-ready" > "$dir/manta.txt" 2>&1 &
    remember $!
    waitFor "the virtual Manta made" 30 test -e "$dir/manta-ready"
}
manta() { # <command>: to the virtual Manta; a driver that died fails the scenario, not the boot
    timeout $((10 * scale)) bash -c 'echo "$1" > "$2"' _ "$*" "$commands" || fail "the virtual Manta took no \"$*\""
}
pid=
startProgram() { # [--as-service|--as-user-without-audio] [arguments]: starts padweave-headless
    local run=()
    # A home of its own: each scenario starts as a first run.
    export HOME=$scratch/home
    mkdir -p "$HOME"
    case ${1:-} in
        --as-service)
            shift
            chown "$serviceUser:$serviceUser" "$HOME"
            # As the unit runs it: its user, its groups, its real-time limit.
            run=(prlimit --rtprio="$priority" -- setpriv --reuid="$serviceUser" --regid="$serviceUser"
                 --groups="$serviceUser,audio" --inh-caps=-all --)
            ;;
        --as-user-without-audio)
            shift
            chown "$serviceUser:$serviceUser" "$HOME"
            run=(setpriv --reuid="$serviceUser" --regid="$serviceUser" --groups="$serviceUser" --inh-caps=-all --)
            ;;
    esac
    "${run[@]}" "$program" "$@" > "$dir/stdout.txt" 2> "$dir/stderr.txt" &
    pid=$!
    remember $pid
}
waitUntilPlaying() {
    waitFor "the program playing" 60 grep -q " is playing; " "$dir/stdout.txt"
}
portOf() { # <port name>: its "client:port" on the sequencer, whichever way it takes MIDI
    aconnect -l | awk -v name="$1" '
        /^client / { client = $2; sub(":", "", client) }
        /^ +[0-9]+ '\''/ {
            port = $0
            sub(/^ +[0-9]+ '\''/, "", port); sub(/ *'\''.*/, "", port)
            if (port == name) { print client ":" $1; exit }
        }'
}
startDump() { # <name> [aseqdump arguments]: records what reaches a new aseqdump client
    local name=$1
    shift
    stdbuf -oL aseqdump "$@" > "$dir/$name.txt" 2>&1 &
    remember $!
    waitFor "aseqdump listening" 30 grep -q "Waiting for data" "$dir/$name.txt"
}
connectedTo() { # <source client:port> <destination client:port>: a subscription exists
    local client=${1%%:*} port=${1##*:}
    aconnect -l | awk -v client="$client" -v port="$port" -v dest="$2" '
        /^client / { sub(":", "", $2); inClient = ($2 == client) }
        /^ +[0-9]+ / { inPort = inClient && ($1 == port) }
        inPort && /Connecting To:/ {
            sub(/.*Connecting To: */, "")
            n = split($0, targets, /, */)
            for (i = 1; i <= n; ++i) { sub(/\[.*/, "", targets[i]); if (targets[i] == dest) found = 1 }
        }
        END { exit found ? 0 : 1 }'
}
lastLedsDark() { # the last LED frame lights no pad and no button
    local last
    last=$(tail -n 1 "$dir/leds.txt")
    [ -n "$last" ] || return 1
    [ -z "$(echo "$last" | cut -d' ' -f1-7,11-16 | tr -d ' 0')" ]
}
gone() { ! kill -0 "$1" 2> /dev/null; }
endWithStatus0() { # <signal>
    kill -"$1" "$pid"
    waitFor "the end after SIG$1" 30 gone "$pid"
    local code=0
    wait "$pid" || code=$?
    [ $code -eq 0 ] || fail "exit status $code after SIG$1"
    said "Ending on SIG$1" || fail "the end on SIG$1 was not said"
}
settingsFile() { # <file> <sed expression>: the default settings, changed
    sed "$2" "$source/Tests/model/data/default.manta" > "$1"
}
connectedLine="Connected successfully to serial 1234"
lostLine="The Manta was unexpectedly disconnected; waiting for it to come back"

# ---- the scenarios ----

play() { # a pad through uhid and hidraw to the sequencer, LEDs back
    startManta uhid
    startProgram
    waitUntilPlaying
    waitFor "connected to the uhid Manta" 30 said "$connectedLine"
    waitFor "an LED report at the device" 30 test -s "$dir/leds.txt"
    grep -qE '^([0-9a-f]{2} ){15}[0-9a-f]{2}$' "$dir/leds.txt" || fail "LED reports not of 16 bytes"
    layoutLit() { ! lastLedsDark; }
    waitFor "the layout lit on the LEDs" 30 layoutLit
    startDump dump -p "$(portOf MantaMainOut)"
    manta press 0 150
    waitFor "note-on of pad 0" 30 dumped 1 'Note on +0, note 30, velocity [0-9]+'
    manta press 0 250
    waitFor "poly aftertouch of its note" 30 dumped 1 'Polyphonic aftertouch +0, note 30, value [0-9]+'
    manta release 0
    waitFor "its note-off" 30 dumped 1 'Note off +0, note 30'
    # Its ports are the client "Padweave"'s, as aconnect and the README name them.
    aconnect -l > "$dir/aconnect.txt"
    [ "$(portOf MantaMainOut)" = "$(awk '/^client [0-9]+: '\''Padweave'\'' /{ sub(":", "", $2); print $2 ":0"; exit }' "$dir/aconnect.txt")" ] \
        || fail "MantaMainOut is not port 0 of the client \"Padweave\""
    # --list names the running program's port as a source, aseqdump's as a destination.
    "$program" --list > "$dir/list.txt" 2>&1 || fail "--list failed"
    grep -qx "  Padweave:MantaMainOut" "$dir/list.txt" || fail "--list did not list Padweave:MantaMainOut"
    # The default log holds no developers' lines.
    grep -E '^(thedata constructed|themanta constructed|running|serial is|iso refresh called|initialised nodeArray)' \
        "$dir/stdout.txt" && fail "developers' lines in the default log"
    true
}

replug() { # the device destroyed while a note sounds, then made again
    startManta uhid
    startProgram
    waitUntilPlaying
    waitFor "connected" 30 said "$connectedLine"
    startDump dump -p "$(portOf MantaMainOut)"
    manta press 0 150
    waitFor "note-on" 30 dumped 1 'Note on +0, note 30,'
    manta unplug
    waitFor "the loss said" 30 said "$lostLine"
    waitFor "the held note ended with the loss" 30 dumped 1 'Note off +0, note 30'
    manta release 0
    local back
    back=$(now)
    manta plug
    waitFor "connected again" 30 saidTimes 2 "$connectedLine"
    echo "reconnected $(since "$back") s after the device came back"
    manta press 0 150
    waitFor "a note after the replug" 30 dumped 2 'Note on +0, note 30,'
    manta release 0
    waitFor "its note-off" 30 dumped 2 'Note off +0, note 30'
}

connectByName() { # --connect to snd-virmidi's port at start, and to a client that comes later
    local virmidi="Virtual Raw MIDI 0-1"
    startManta uhid
    # The raw MIDI side of that port: what the program sends arrives here.
    dd if=/dev/snd/midiC0D1 of="$dir/rawmidi.bin" bs=1 status=none &
    remember $!
    startProgram --connect "$virmidi" --connect "aseqdump"
    waitUntilPlaying
    waitFor "connected" 30 said "$connectedLine"
    local main virmidiPort
    main=$(portOf MantaMainOut)
    virmidiPort=$(portOf "VirMIDI 0-1")
    [ -n "$virmidiPort" ] || fail "no port of \"$virmidi\""
    waitFor "MantaMainOut connected to $virmidi ($virmidiPort)" 30 connectedTo "$main" "$virmidiPort"
    # A client that appears after the start, matching a pattern.
    startDump dump
    local dumpPort
    dumpPort=$(portOf aseqdump)
    waitFor "MantaMainOut connected to aseqdump ($dumpPort), which came later" 30 connectedTo "$main" "$dumpPort"
    aconnect -l > "$dir/aconnect.txt"
    manta press 0 150
    waitFor "note-on at aseqdump" 30 dumped 1 'Note on +0, note 30,'
    rawHasNoteOn() { od -An -tx1 -v "$dir/rawmidi.bin" | tr -s ' \n' ' ' | grep -q '90 1e '; }
    waitFor "the note-on as raw MIDI bytes from snd-virmidi" 30 rawHasNoteOn
    manta release 0
}

mpeAnnouncement() { # a receiver connected with aconnect later gets the MPE zone
    local settings=$dir/mpe.manta
    settingsFile "$settings" 's/ expressionMode="1"/ expressionMode="5"/'
    grep -q 'expressionMode="5"' "$settings" || fail "no MPE settings file made"
    startManta uhid
    startProgram "$settings"
    waitUntilPlaying
    said "Loaded \"mpe.manta\" from the command line" || fail "the MPE settings were not loaded"
    startDump dump
    aconnect "$(portOf MantaMainOut)" "$(portOf aseqdump)" || fail "aconnect refused"
    # The MPE configuration message: RPN 6 on the manager channel, 15 members.
    waitFor "RPN 0/6 chosen" 30 dumped 1 'Control change +0, controller 101, value 0$'
    waitFor "RPN 0/6 chosen" 30 dumped 1 'Control change +0, controller 100, value 6$'
    waitFor "15 member channels" 30 dumped 1 'Control change +0, controller 6, value 15$'
}

signals() { # SIGHUP loads the file again; SIGTERM ends with status 0 and dark LEDs
    local settings=$dir/concert.manta
    settingsFile "$settings" 's/ channel="1"/ channel="5"/'
    startManta uhid
    startProgram "$settings"
    waitUntilPlaying
    waitFor "connected" 30 said "$connectedLine"
    waitFor "the layout on the LEDs" 30 test -s "$dir/leds.txt"
    startDump dump -p "$(portOf MantaMainOut)"
    manta press 0 150
    waitFor "note-on on channel 5" 30 dumped 1 'Note on +4, note 30,'
    manta release 0
    settingsFile "$settings" 's/ channel="1"/ channel="7"/'
    kill -HUP "$pid"
    waitFor "loading again said" 30 said "Loading \"$settings\" again"
    waitFor "loaded again" 30 said "Loaded \"concert.manta\""
    manta press 0 150
    waitFor "note-on on channel 7 after SIGHUP" 30 dumped 1 'Note on +6, note 30,'
    endWithStatus0 TERM
    waitFor "the held note ended on SIGTERM" 10 dumped 1 'Note off +6, note 30'
    # The device thread writes the dark frame before the program ends.
    waitFor "a dark LED frame at the end" 10 lastLedsDark
}

service() { # the packaged udev rule on a USB Manta; the service's user, groups and limit
    startManta gadget
    local node="" candidate
    findNode() {
        for candidate in /sys/class/hidraw/hidraw*; do
            [ -e "$candidate" ] || continue
            if grep -q "HID_ID=0003:00002424:00002424" "$candidate/device/uevent" \
                && readlink -f "$candidate" | grep -q "/usb"; then
                node=/dev/${candidate##*/}
                return 0
            fi
        done
        return 1
    }
    waitFor "the USB Manta's hidraw node" 60 findNode
    udevadm settle --timeout=$((60 * scale))
    local shown
    shown=$(stat -c '%A %U %G' "$node")
    echo "$node: $shown"
    [ "$shown" = "crw-rw---- root $serviceUser" ] || fail "$node is \"$shown\", not crw-rw---- root $serviceUser"
    udevadm info -q property -n "$node" > "$dir/udev.txt"
    grep -qE '^(CURRENT_)?TAGS=.*:uaccess:' "$dir/udev.txt" || fail "$node has no uaccess tag"
    startProgram --as-service
    waitUntilPlaying
    waitFor "connected through usbhid" 30 said "$connectedLine"
    waitFor "real-time scheduling said" 30 grep -q '^Real-time scheduling: ' "$dir/stdout.txt"
    said "Real-time scheduling: on (priority $priority)" || fail "not: Real-time scheduling: on (priority $priority)"
    waitFor "an LED report through USB" 30 test -s "$dir/leds.txt"
    startDump dump -p "$(portOf MantaMainOut)"
    manta press 0 150
    waitFor "note-on from the USB Manta" 30 dumped 1 'Note on +0, note 30,'
    manta release 0
    waitFor "its note-off" 30 dumped 1 'Note off +0, note 30'
    # Unbinding the gadget is pulling the cable.
    manta unplug
    waitFor "the loss of the USB Manta said" 30 said "$lostLine"
    endWithStatus0 TERM
}

noSequencerAccess() { # a user outside the group "audio": no port, said, and a failed start
    stat -c '%A %U %G' /dev/snd/seq
    startProgram --as-user-without-audio
    waitFor "the program ended without any MIDI port" 30 gone "$pid"
    local code=0
    wait "$pid" || code=$?
    cat "$dir/stdout.txt"
    # 3: the status the program gives for no MIDI port (exitWithoutMidi).
    [ $code -eq 3 ] || fail "exit status $code without any MIDI port, not 3"
    grep -q '^MIDI output not available: ' "$dir/stdout.txt" || fail "no line saying MIDI output is not available"
    grep -q 'is playing' "$dir/stdout.txt" && fail "said it is playing without any MIDI port"
    return 0
}

realLibraryTests() { # the tests that skip where there is no sequencer, here where there is one
    local code=0
    (cd /tmp && timeout $((120 * scale)) "$build/Tests/EngineTests" --gtest_filter='AlsaSequencer*') > "$dir/tests.txt" 2>&1 || code=$?
    cat "$dir/tests.txt"
    [ $code -eq 0 ] || fail "EngineTests exited with $code"
    grep -q '^\[  SKIPPED \]' "$dir/tests.txt" && fail "a test skipped on the real kernel"
    grep -qE '^\[  PASSED  \] [1-9][0-9]* test' "$dir/tests.txt" || fail "no test ran"
    return 0
}

scenarios=(
    "play:a pad through uhid and hidraw: note-on, aftertouch, note-off, LED reports"
    "replug:unplugged and plugged again: said, reconnected, plays"
    "connectByName:--connect to snd-virmidi at start and to a client that came later"
    "mpeAnnouncement:a receiver connected later gets the MPE zone"
    "signals:SIGHUP loads again, SIGTERM ends with status 0 and dark LEDs"
    "service:USB gadget, udev rule, the service's user and real-time limit"
    "noSequencerAccess:a user without the sequencer: said, non-zero exit"
    "realLibraryTests:EngineTests AlsaSequencer* on the real sequencer, none skipped"
)

runScenario() { # <function> <description>
    local name=$1 description=$2 started code=0
    dir=$results/$name
    scratch=/tmp/$name
    rm -rf "$dir" "$scratch"
    mkdir -p "$dir" "$scratch"
    started=$(now)
    echo "--- $name: $description"
    ( set -u; "$name" ) > "$dir/log.txt" 2>&1 || code=$?
    # Everything the scenario started ends with it, by its process id.
    if [ -e "$dir/pids" ]; then
        while read -r p; do kill -TERM "$p" 2> /dev/null || true; done < "$dir/pids"
        while read -r p; do
            for _ in $(seq 30); do gone "$p" && break; sleep 0.1; done
            kill -KILL "$p" 2> /dev/null || true
        done < "$dir/pids"
    fi
    local seconds
    seconds=$(since "$started")
    if [ $code -eq 0 ]; then
        echo "PASS $name $seconds" >> "$summary"
    else
        echo "FAIL $name $seconds $(cat "$dir/why.txt" 2> /dev/null || echo "status $code")" >> "$summary"
        tail -n 30 "$dir/log.txt"
        for file in stdout.txt stderr.txt; do
            [ -s "$dir/$file" ] && { echo "--- the program's $file"; tail -n 30 "$dir/$file"; }
        done
    fi
    tail -n 1 "$summary"
}

: > "$summary"
booted=$(now)
setUpSystem > "$results/setup.txt" 2>&1 || echo "setting up udev failed: see setup.txt"
echo "udev set up in $(since "$booted") s"
for entry in "${scenarios[@]}"; do
    name=${entry%%:*}
    if [ -n "${only:-}" ] && ! [[ " $only " == *" $name "* ]]; then continue; fi
    runScenario "$name" "${entry#*:}"
done
echo "DONE" >> "$summary"
