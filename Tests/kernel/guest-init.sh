#!/bin/busybox sh
# The first process of the test machine, in an initramfs of busybox and the
# kernel's modules: loads the modules in dependency order, mounts the host's
# root (read-only) and the results folder over 9p, and runs the scenarios
# chrooted in the host's root. The kernel hands the command line's
# pwresults=, pwscenarios= and pwscale= to this script as variables.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

say() { echo "guest: $*" > /dev/console; }

while read -r module; do
    insmod "/modules/$module" || say "could not load $module"
done < /modules/order

host=/host
mkdir -p $host
nineP="trans=virtio,version=9p2000.L,msize=262144"
mount -t 9p -o "$nineP,ro,cache=loose" hostroot $host || say "no host root"

# What a system has that the read-only root cannot give: its own /proc,
# /sys, /dev, and writable /run and /tmp.
mount -t proc proc $host/proc
mount -t sysfs sysfs $host/sys
mount -t configfs configfs $host/sys/kernel/config
mount -t devtmpfs devtmpfs $host/dev
mkdir -p $host/dev/pts $host/dev/shm
mount -t devpts devpts $host/dev/pts
mount -t tmpfs tmpfs $host/dev/shm
mount -t tmpfs tmpfs $host/run
mount -t tmpfs tmpfs $host/tmp
mount -t tmpfs tmpfs $host/var/tmp
# Last, so that a results folder under /tmp is not hidden by the tmpfs.
mkdir -p "$host$pwresults" 2> /dev/null
mount -t 9p -o "$nineP" results "$host$pwresults" || say "no results folder"

say "running $pwscenarios"
chroot $host /bin/bash "$pwscenarios" "$pwresults" "$pwscale" > /dev/console 2>&1
say "scenarios ended with status $?"
sync
reboot -f
