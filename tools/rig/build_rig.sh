#!/usr/bin/env bash
# The rig: Debian's own kernel, booted under QEMU, with the kernel's FTDI
# driver behind an emulated FT232 whose far side is the simulated logger.
# Makes, in RIG_DIR, the kernel (vmlinux, booted directly as a PVH kernel)
# and an initramfs with busybox, the USB modules, udev with Debian's rules
# and ours, the CLI with its libraries, and the guest's cases.
#   build_rig.sh BUILD_DIR RIG_DIR
# Packages come from Debian's archive with apt-get download and are
# unpacked, never installed.
set -euo pipefail
build=$(realpath "$1")
rig=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
source_dir=$(realpath "$here/../..")
mkdir -p "$rig/debs"

kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
fetch() {  # the newest .deb of a package, downloaded once
  local name=$1
  if ! ls "$rig/debs/${name}_"*.deb >/dev/null 2>&1; then
    (cd "$rig/debs" && apt-get download -q "$name" >/dev/null 2>&1) || { echo "rig: cannot download $name" >&2; exit 1; }
  fi
  ls "$rig/debs/${name}_"*.deb | tail -1
}
kernel_deb=$(fetch "$kernel_package")
udev_deb=$(fetch udev)

unpacked="$rig/unpacked"
rm -rf "$unpacked" && mkdir -p "$unpacked/kernel" "$unpacked/udev"
dpkg-deb -x "$kernel_deb" "$unpacked/kernel"
dpkg-deb -x "$udev_deb" "$unpacked/udev"

# The bzImage holds the kernel as an XZ stream; the ELF inside boots as a
# PVH kernel without the decompression, which costs 20 s under emulation.
python3 - "$unpacked"/kernel/boot/vmlinuz-* "$rig/vmlinux" <<'PY'
import lzma, sys
data = open(sys.argv[1], "rb").read()
start = data.find(b"\xfd7zXZ\x00")
if start < 0:
    sys.exit("rig: the kernel image holds no XZ stream")
open(sys.argv[2], "wb").write(lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:]))
PY

root="$rig/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,etc,home/tech,cases,modules} "$root/lib/udev/rules.d" "$root/etc/udev/rules.d"
chmod 1777 "$root/tmp"
cp /bin/busybox "$root/bin/busybox"
# The USB stack and the FTDI driver, in the order they are loaded.
modules="$unpacked/kernel/lib/modules"/*/kernel/drivers/usb
for module in common/usb-common core/usbcore host/xhci-hcd host/xhci-pci serial/usbserial serial/ftdi_sio; do
  cp $modules/$module.ko "$root/modules/"
done
cp "$unpacked/udev/bin/udevadm" "$root/bin/udevadm"
ln -s udevadm "$root/bin/systemd-udevd"
cp "$unpacked"/udev/lib/udev/rules.d/{50-udev-default,60-serial}.rules "$root/lib/udev/rules.d/"
cp "$source_dir/packaging/linux/70-zot-update.rules" "$root/etc/udev/rules.d/"
strip -o "$root/bin/zot-update-cli" "$build/cli/zot-update-cli"
# The libraries the programs link, where the loader looks for them.
for program in "$root/bin/udevadm" "$root/bin/zot-update-cli"; do
  ldd "$program" | awk '/=> \// { print $3 } /^\t\/lib/ { print $1 }' | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
done
# root, an ordinary user in the serial ports' group, and one without it.
printf 'root:x:0:0::/:/bin/sh\ntech:x:1000:1000::/home/tech:/bin/sh\nguest:x:1001:1001::/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:tech\ntech:x:1000:\nguest:x:1001:\n' >"$root/etc/group"
chown 1000:1000 "$root/home/tech"
cp "$here/init" "$root/init"
cp "$here"/cases/*.sh "$root/cases/"
chmod 755 "$root/init" "$root"/cases/*.sh
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$rig/initramfs.cpio"
echo "rig: $rig/vmlinux $rig/initramfs.cpio"
