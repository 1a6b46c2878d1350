#!/usr/bin/env bash
# Checks the headless service's unit as it is installed, with systemd's own
# checker, against the built program:
#   verify-service.sh <unit template> <padweave-headless binary> <output folder> <engine priority>
# Skipped (status 77) where systemd-analyze is not installed.
set -euo pipefail

template=$1
binary=$2
out=$3
priority=$4

command -v systemd-analyze > /dev/null || { echo "systemd-analyze is missing: skipped"; exit 77; }

rm -rf "$out"
mkdir -p "$out"
unit="$out/padweave-headless.service"
# As the installation writes it, with the program where the build put it.
sed -e "s|@bindir@/padweave-headless|$binary|" -e "s|@enginePriority@|$priority|" "$template" > "$unit"
grep -q '@' "$unit" && { echo "FAIL: a placeholder is left in the unit"; grep '@' "$unit"; exit 1; }

# Warnings are failures too: systemd-analyze verify exits 0 on some of them.
code=0
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$unit" > "$out/verify.txt" 2>&1 || code=$?
if [ $code -ne 0 ] || [ -s "$out/verify.txt" ]; then
    echo "FAIL: systemd-analyze verify (status $code):"
    cat "$out/verify.txt"
    exit 1
fi

# What the service promises, line by line.
for line in 'User=padweave' 'SupplementaryGroups=audio' 'Restart=on-failure' \
    'ExecReload=/bin/kill -HUP $MAINPID' "LimitRTPRIO=$priority" 'WantedBy=multi-user.target'; do
    grep -qxF -- "$line" "$unit" || { echo "FAIL: the unit lacks '$line'"; exit 1; }
done
echo "the unit verifies"
