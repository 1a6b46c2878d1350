#!/usr/bin/env bash
# Plays padweave-headless on Debian's own kernel under qemu: real hidraw,
# uhid, USB (a HID gadget on dummy_hcd, seen by usbcore and usbhid), udev
# with the packaged rule, and the ALSA sequencer, instead of the stand-ins
# the other tests link. The guest boots from an initramfs of busybox and the
# kernel's modules and runs every scenario chrooted in this machine's root,
# shared read-only over 9p, so it runs the binaries of the build folder as
# they are. Nothing is installed in the host's /boot or /lib/modules.
#   run-kernel-stage.sh <build folder> [output folder] [scenario...]
# Prints each scenario's result and time, "N passed, N failed", and exits
# non-zero when any failed. PADWEAVE_KERNEL_TIME_SCALE multiplies every wait.
set -euo pipefail

started=$SECONDS
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run-kernel-stage.sh <build folder> [output folder] [scenario...]}" && pwd)
out=$(realpath -m "${2:-$build/kernel-stage}")
shift $(( $# >= 2 ? 2 : 1 ))
only="$*"
scale=${PADWEAVE_KERNEL_TIME_SCALE:-1}
# The kernel and its modules are kept here between runs, by version.
cache=${PADWEAVE_KERNEL_CACHE:-/var/cache/padweave-kernel-stage}

# The guest has /tmp, /run and /var/tmp of its own: the build is not seen there.
case $build/ in
    /tmp/* | /run/* | /var/tmp/*) echo "the build folder must not be under /tmp, /run or /var/tmp: $build"; exit 1 ;;
esac
for binary in "$build/padweave-headless" "$build/Tests/EngineTests"; do
    [ -x "$binary" ] || { echo "missing $binary: build PadweaveHeadless and EngineTests first"; exit 1; }
done

step() { echo "[$((SECONDS - started)) s] $*"; }

# ---- packages: qemu, busybox for the initramfs, and what the guest runs from this root ----
packages=(qemu-system-x86 busybox-static alsa-utils udev kmod python3 util-linux coreutils)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    step "installing ${missing[*]}"
    sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

# ---- the kernel: Debian's current linux-image-amd64, unpacked, never installed ----
kernelPackage=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
[ -n "$kernelPackage" ] || { echo "no kernel package behind linux-image-amd64 (apt-get update?)"; exit 1; }
release=${kernelPackage#linux-image-}
kernelDir=$cache/$kernelPackage
if [ ! -e "$kernelDir/ready" ]; then
    step "downloading and unpacking $kernelPackage"
    rm -rf "$kernelDir"
    mkdir -p "$kernelDir/download"
    # Where apt's own user may write, so that it need not download as root.
    chown _apt "$kernelDir/download" 2> /dev/null || true
    (cd "$kernelDir/download" && apt-get download -qq "$kernelPackage")
    # Only the kernel and its modules; depmod finds the modules' order.
    dpkg-deb --fsys-tarfile "$kernelDir"/download/*.deb | tar -x -C "$kernelDir" ./boot ./lib/modules
    rm -rf "$kernelDir/download"
    depmod -b "$kernelDir" "$release"
    # The ELF kernel inside the compressed one: qemu boots it through its PVH
    # entry, without decompressing it under emulation at every boot.
    python3 - "$kernelDir/boot/vmlinuz-$release" "$kernelDir/vmlinux" << 'EOF'
import lzma, sys
data = open(sys.argv[1], "rb").read()
start = data.find(b"\xfd7zXZ\x00")
if start < 0:
    sys.exit("no xz stream in " + sys.argv[1])
elf = lzma.LZMADecompressor().decompress(data[start:])
if elf[:4] != b"\x7fELF":
    sys.exit("the xz stream is not an ELF kernel")
open(sys.argv[2], "wb").write(elf)
EOF
    touch "$kernelDir/ready"
fi
step "kernel $release"

# ---- the initramfs: busybox, the modules in dependency order, the init ----
rm -rf "$out"
mkdir -p "$out/initramfs"/{bin,modules,proc,sys,dev,host}
initramfs=$out/initramfs
cp /bin/busybox "$initramfs/bin/busybox"
install -m 755 "$here/guest-init.sh" "$initramfs/init"
modules=(virtio_pci 9pnet_virtio 9p configfs uhid hid-generic usbhid dummy_hcd libcomposite usb_f_hid
         snd-seq snd-seq-dummy snd-virmidi)
for module in "${modules[@]}"; do
    modprobe -d "$kernelDir" -S "$release" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r path; do
    cp "$path" "$initramfs/modules/"
    basename "$path" >> "$initramfs/modules/order"
done
(cd "$initramfs" && find . | busybox cpio -o -H newc 2> /dev/null) > "$out/initramfs.cpio"
rm -rf "$initramfs"

results=$out/results
mkdir -p "$results"
priority=$(sed -n 's/^set(PADWEAVE_ENGINE_PRIORITY \([0-9]*\))$/\1/p' "$source/CMakeLists.txt")
printf 'build=%q\nsource=%q\npriority=%q\nonly=%q\n' "$build" "$source" "$priority" "$only" > "$results/stage.env"

# ---- the boot: one machine for every scenario ----
step "booting (one core, TCG)"
limit=$((600 * scale))
code=0
timeout --kill-after=10 "$limit" qemu-system-x86_64 \
    -M pc -accel tcg,tb-size=256 -smp 1 -m 512M -nodefaults -no-reboot -display none \
    -kernel "$kernelDir/vmlinux" -initrd "$out/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 pwresults=$results pwscenarios=$here/guest-scenarios.sh pwscale=$scale" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
    -serial "file:$out/console.log" || code=$?
step "the machine ended (status $code)"

# ---- the results ----
summary=$results/summary.txt
passed=0
failed=0
declare -A reported=()
while read -r verdict name seconds why; do
    [ "$verdict" = PASS ] || [ "$verdict" = FAIL ] || continue
    reported[$name]=1
    printf '%s  %-20s %6s s  %s\n' "$verdict" "$name" "$seconds" "$why"
    if [ "$verdict" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done < <(cat "$summary" 2> /dev/null || true)
if ! grep -qx DONE "$summary" 2> /dev/null; then
    echo "FAIL  the guest did not finish every scenario (qemu status $code)"
    failed=$((failed + 1))
fi
if [ $failed -gt 0 ]; then
    echo "--- the guest's console ($out/console.log)"
    tail -n 200 "$out/console.log" || true
fi
echo "kernel stage: $((SECONDS - started)) s in all; results in $results"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
