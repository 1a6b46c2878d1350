#!/usr/bin/env bash
# Runs the package's maintainer scripts as dpkg does, with the arguments it
# passes, against stand-ins for the system's tools that record their calls,
# and compares the calls with those each case expects:
#   test-maintainer-scripts.sh <folder with postinst, prerm, postrm> <output folder>
# Whether systemd is running is told by /run/systemd/system: each case runs in
# its own mount namespace with an empty /run, with or without that folder, and
# an empty /var/lib but for a settings file that must stay.
# Skipped (status 77) where no mount namespace can be made.
set -euo pipefail

scripts=$1
out=$2
unit=padweave-headless.service
tools=(systemd-sysusers deb-systemd-helper deb-systemd-invoke systemctl udevadm getent addgroup adduser)

if [ "$(id -u)" -eq 0 ]; then
    unshare=(unshare --mount)
else
    unshare=(unshare --user --map-root-user --mount)
fi
"${unshare[@]}" true 2> /dev/null || { echo "no mount namespace can be made here: skipped"; exit 77; }

rm -rf "$out"
mkdir -p "$out"

# Each stand-in appends its name and arguments to $CALLS and succeeds, unless
# "<name>:<argument>" for one of its arguments is in $ANSWER_NO: then it
# answers no (status 1), as getent does for a missing user.
cat > "$out/stand-in" <<'STANDIN'
#!/bin/sh
name=${0##*/}
echo "$name $*" >> "$CALLS"
for argument in "$@"; do
    for no in $ANSWER_NO; do
        [ "$no" != "$name:$argument" ] || exit 1
    done
done
exit 0
STANDIN
chmod 755 "$out/stand-in"

passed=0
failed=0

# check <name> <script> <arguments, |-separated> <systemd running: yes|no>
#       <tools absent> <answers no> <expected calls, one a line> [<status>]
check() {
    local name=$1 script=$2 argumentList=$3 running=$4 absent=$5 answersNo=$6 expected=$7 status=${8:-0}
    local arguments=() rest=$argumentList
    while :; do
        arguments+=("${rest%%|*}")
        [[ $rest == *"|"* ]] || break
        rest=${rest#*|}
    done

    local work
    work=$(mktemp -d "$out/case.XXXXXX")
    mkdir "$work/bin"
    local tool
    for tool in "${tools[@]}"; do
        [[ " $absent " == *" $tool "* ]] || ln -s ../../stand-in "$work/bin/$tool"
    done
    : > "$work/calls"

    local code=0
    # The settings the administrator put in the state folder must outlive
    # every step, a purge included.
    "${unshare[@]}" sh -c '
        mount -t tmpfs maintainer-test /run && mount -t tmpfs maintainer-test /var/lib || exit 125
        mkdir /var/lib/padweave && echo "the administrator'"'"'s" > /var/lib/padweave/settings.manta
        if [ "$1" = yes ]; then mkdir -p /run/systemd/system; fi
        calls=$2
        shift 2
        code=0
        "$@" || code=$?
        [ -f /var/lib/padweave/settings.manta ] || echo "(the settings file is gone)" >> "$calls"
        exit $code' sh "$running" "$work/calls" \
        env -i PATH="$work/bin" CALLS="$work/calls" ANSWER_NO="$answersNo" \
        "$scripts/$script" "${arguments[@]}" > "$work/output" 2>&1 || code=$?

    local calls
    calls=$(cat "$work/calls")
    if [ "$code" -eq "$status" ] && [ "$calls" = "$expected" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL: $name: $script ${arguments[*]} (systemd running: $running; absent: ${absent:-none})"
    echo "  status $code, expected $status; its output:"
    sed 's/^/    /' "$work/output"
    echo "  calls expected:"
    sed 's/^/    /' <<< "$expected"
    echo "  calls made:"
    sed 's/^/    /' "$work/calls"
}

for script in postinst prerm postrm; do
    if [ ! -x "$scripts/$script" ]; then
        echo "FAIL: $scripts/$script is missing or not executable"
        failed=$((failed + 1))
    elif ! sh -n "$scripts/$script"; then
        echo "FAIL: $script is not valid sh"
        failed=$((failed + 1))
    fi
done

noSystemd="systemd-sysusers deb-systemd-helper deb-systemd-invoke systemctl"
newUser="getent:group getent:passwd"
user="systemd-sysusers padweave.conf"
state="deb-systemd-helper update-state $unit"
reload="systemctl --system daemon-reload"
rules="udevadm control --reload-rules
udevadm trigger --subsystem-match=hidraw"

check "first installation: its user and rules, the service neither enabled nor started" \
    postinst 'configure|' yes "" "deb-systemd-helper:debian-installed" \
    "$user
deb-systemd-helper debian-installed $unit
$state
$reload
$rules"
check "upgrade of an enabled service: its links renewed, restarted if it was running" \
    postinst 'configure|1.0.0' yes "" "" \
    "$user
deb-systemd-helper debian-installed $unit
deb-systemd-helper --quiet was-enabled $unit
deb-systemd-helper enable $unit
$state
$reload
$rules
deb-systemd-invoke try-restart $unit"
check "upgrade of a disabled service: still restarted if it was started by hand" \
    postinst 'configure|1.0.0' yes "" "deb-systemd-helper:was-enabled" \
    "$user
deb-systemd-helper debian-installed $unit
deb-systemd-helper --quiet was-enabled $unit
$state
$reload
$rules
deb-systemd-invoke try-restart $unit"
check "upgrade in a chroot: no running systemd is asked anything" \
    postinst 'configure|1.0.0' no "" "deb-systemd-helper:debian-installed" \
    "$user
deb-systemd-helper debian-installed $unit
$state
$rules"
check "first installation on a board without systemd: the user made with adduser" \
    postinst 'configure|' no "$noSystemd" "$newUser" \
    "getent group padweave
addgroup --system padweave
getent passwd padweave
adduser --system --ingroup padweave --home /var/lib/padweave --no-create-home --gecos Padweave headless instrument padweave
adduser padweave audio
$rules"
check "upgrade on a board without systemd or udev: the user is there" \
    postinst 'configure|1.0.0' no "$noSystemd udevadm" "" \
    "getent group padweave
getent passwd padweave
adduser padweave audio"
check "a removal that failed: started again, if enabled" \
    postinst 'abort-remove' yes "" "" \
    "deb-systemd-invoke start $unit"
check "a removal that failed, in a chroot" postinst 'abort-remove' no "" "" ""
check "an upgrade that failed: nothing was stopped" postinst 'abort-upgrade|1.1.0' yes "" "" ""
check "an unknown argument" postinst 'frobnicate' yes "" "" "" 1

check "removal: stopped" prerm 'remove' yes "" "" "deb-systemd-invoke stop $unit"
check "removal where stopping fails: the removal goes on" \
    prerm 'remove' yes "" "deb-systemd-invoke:stop" "deb-systemd-invoke stop $unit"
check "removal in a chroot" prerm 'remove' no "" "" ""
check "removal on a board without systemd" prerm 'remove' no "$noSystemd" "" ""
check "upgrade: it plays on until postinst restarts it" prerm 'upgrade|1.1.0' yes "" "" ""
check "the old prerm failed on upgrade" prerm 'failed-upgrade|1.0.0|1.1.0' yes "" "" ""
check "an unknown argument" prerm 'frobnicate' yes "" "" "" 1

check "removal: systemd forgets the unit" postrm 'remove' yes "" "" "$reload"
check "removal in a chroot" postrm 'remove' no "" "" ""
check "purge: the enable links and their record go; the settings stay" \
    postrm 'purge' yes "" "" "deb-systemd-helper purge $unit"
check "purge on a board without systemd" postrm 'purge' no "$noSystemd" "" ""
check "upgrade" postrm 'upgrade|1.1.0' yes "" "" ""
check "the old postrm failed on upgrade" postrm 'failed-upgrade|1.0.0|1.1.0' yes "" "" ""
check "an installation that failed" postrm 'abort-install' yes "" "" ""
check "an upgrade that failed" postrm 'abort-upgrade|1.0.0' yes "" "" ""
check "an unknown argument" postrm 'frobnicate' yes "" "" "" 1

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
