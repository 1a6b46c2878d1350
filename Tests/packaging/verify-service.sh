#!/usr/bin/env bash
# Checks the headless service's unit as it is installed, with systemd's own
# checker, against the built program, and its sandbox with systemd's rating:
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
# configure_file's placeholders are @NAME@; system call sets (@system-service) stay.
grep -qE '@[A-Za-z_]+@' "$unit" && { echo "FAIL: a placeholder is left in the unit"; grep -E '@[A-Za-z_]+@' "$unit"; exit 1; }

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

# How exposed systemd rates the service, from 0 (safe) to 10: the sandbox
# must keep it at 2.0 or below. systemd-analyze takes the limit in tenths.
maxTenths=20
maxExposure=$((maxTenths / 10)).$((maxTenths % 10))
code=0
systemd-analyze security --offline=true --threshold=$maxTenths "$unit" > "$out/security.txt" 2>&1 || code=$?
score=$(sed -n 's/^.*Overall exposure level for [^:]*: \([0-9][0-9.]*\) .*$/\1/p' "$out/security.txt")
if [ -z "$score" ]; then
    echo "FAIL: systemd-analyze security gave no exposure score (status $code):"
    cat "$out/security.txt"
    exit 1
fi
echo "exposure score: $score (at most $maxExposure)"
if [ $code -ne 0 ] || awk -v s="$score" -v m="$maxExposure" 'BEGIN { exit !(s > m) }'; then
    echo "FAIL: the service is more exposed than $maxExposure (status $code); what is left open:"
    # The settings that add to the score end in their share of it.
    grep -E '[0-9]\.[0-9]+$' "$out/security.txt" || cat "$out/security.txt"
    exit 1
fi
echo "the unit verifies"
