#!/usr/bin/env bash
# The rig: Debian's own kernel, booted under QEMU, with the kernel's FTDI
# driver behind an emulated FT232 whose far side is the simulated logger.
# Makes, in RIG_DIR, the kernel (vmlinux, booted directly as a PVH kernel)
# and an initramfs with busybox, the USB modules, udev with Debian's rules
# and ours, the CLI with its libraries, and the guest's cases.
#   build_rig.sh BUILD_DIR RIG_DIR
# With "systemd", the second guest instead (initramfs-systemd.cpio, beside
# the first guest's kernel): Debian's systemd as PID 1 and the station's
# service as the package installs it.
#   build_rig.sh BUILD_DIR RIG_DIR systemd
# Packages come from Debian's archive with apt-get download and are
# unpacked, never installed.
set -euo pipefail
build=$(realpath "$1")
rig=$(realpath -m "$2")
variant=${3:-busybox}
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
# The libraries that programs in a root link, where the loader looks for them.
copy_libraries() {  # copy_libraries ROOT PROGRAM...
  local root=$1
  shift
  for program in "$@"; do
    { ldd "$program" 2>/dev/null || true; } | awk '/=> \// { print $3 } /^\t\/lib/ { print $1 }'
  done | sort -u | while read -r library; do
    [ -e "$root$library" ] && continue
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
}

# The second guest: systemd, udev and kmod as Debian ships them, unpacked in
# their own places; the USB modules with depmod's tables, so that udev and
# systemd-modules-load load them themselves; the package's own files where
# it installs them; a case unit that runs the case and powers off.
if [ "$variant" = systemd ]; then
  # The first guest's kernel and modules, made first when they are not there.
  [ -f "$rig/vmlinux" ] && [ -d "$rig/unpacked/kernel/lib/modules" ] || "$0" "$1" "$2"
  root="$rig/root-systemd"
  rm -rf "$root" && mkdir -p "$root"
  for package in systemd udev kmod; do
    dpkg-deb -x "$(fetch $package)" "$root"
  done
  rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/locale" "$root/lib/udev/hwdb.d"
  kernel_tree="$rig/unpacked/kernel"
  version=$(ls "$kernel_tree/lib/modules")
  for module in common/usb-common core/usbcore host/xhci-hcd host/xhci-pci serial/usbserial serial/ftdi_sio; do
    mkdir -p "$root/lib/modules/$version/kernel/drivers/usb/${module%/*}"
    cp "$kernel_tree/lib/modules/$version/kernel/drivers/usb/$module.ko" \
       "$root/lib/modules/$version/kernel/drivers/usb/$module.ko"
  done
  cp "$kernel_tree/lib/modules/$version"/modules.{builtin,builtin.modinfo,order} "$root/lib/modules/$version/"
  # kmod does what the name it is called by says; sbin's depmod is a link to
  # /bin/kmod, this machine's, not the guest's.
  (exec -a depmod "$root/bin/kmod" -b "$root" "$version")
  # What the package installs (packaging/CMakeLists.txt), from the same files.
  mkdir -p "$root"/usr/{bin,lib/systemd/system,lib/udev/rules.d,lib/modules-load.d}
  strip -o "$root/usr/bin/zot-update-cli" "$build/cli/zot-update-cli"
  cp "$source_dir/packaging/linux/zot-update-station.service" "$root/usr/lib/systemd/system/"
  cp "$source_dir/packaging/linux/70-zot-update.rules" "$root/usr/lib/udev/rules.d/"
  cp "$source_dir/packaging/linux/modules-load.conf" "$root/usr/lib/modules-load.d/zot-update.conf"
  # Enabled as systemctl enable does it.
  mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
  ln -s /usr/lib/systemd/system/zot-update-station.service "$root/etc/systemd/system/multi-user.target.wants/"
  # The least systemd needs: what system this is, no machine id yet (made
  # at boot), the users and groups that it and the service look up, and the
  # journal forwarded to the console.
  mkdir -p "$root"/{dev,proc,sys,run,tmp,var/tmp,var/lib,rig/bin}
  chmod 1777 "$root/tmp" "$root/var/tmp"
  printf 'NAME="Debian GNU/Linux (the rig'"'"'s guest)"\nID=debian\nVERSION_ID=12\n' >"$root/etc/os-release"
  : >"$root/etc/machine-id"
  printf 'root:x:0:0::/root:/bin/sh\nnobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n' >"$root/etc/passwd"
  printf 'root:x:0:\ndialout:x:20:\nsystemd-journal:x:101:\nnogroup:x:65534:\n' >"$root/etc/group"
  printf 'passwd: files\ngroup: files\nshadow: files\n' >"$root/etc/nsswitch.conf"
  mkdir -p "$root/etc/systemd/journald.conf.d" "$root/etc/systemd/system-generators"
  printf '[Journal]\nStorage=volatile\nForwardToConsole=yes\nMaxLevelConsole=info\n' \
    >"$root/etc/systemd/journald.conf.d/rig.conf"
  # No getty (the case has the console, and there is no agetty), nor what
  # needs mount or makes the users of a whole system: each would fail or
  # fill the console.
  ln -s /dev/null "$root/etc/systemd/system-generators/systemd-getty-generator"
  for unit in getty.target getty@.service dev-hugepages.mount dev-mqueue.mount sys-kernel-debug.mount \
              sys-kernel-tracing.mount systemd-sysusers.service; do
    ln -s /dev/null "$root/etc/systemd/system/$unit"
  done
  ln -s /lib/systemd/system/multi-user.target "$root/etc/systemd/system/default.target"
  # busybox for the case's shell and tools, behind systemd's own programs.
  cp /bin/busybox "$root/rig/bin/busybox"
  for applet in $("$root/rig/bin/busybox" --list); do
    [ -e "$root/rig/bin/$applet" ] || ln -s busybox "$root/rig/bin/$applet"
  done
  ln -s /rig/bin/busybox "$root/bin/sh"
  cp "$here/systemd/case.sh" "$root/rig/case.sh"
  for unit in zot-rig-case.service zot-rig-settled.service; do
    cp "$here/systemd/$unit" "$root/etc/systemd/system/"
    ln -s ../$unit "$root/etc/systemd/system/multi-user.target.wants/"
  done
  mapfile -t programs < <(find "$root" -type f \( -perm -u+x -o -name '*.so*' \) ! -path "$root/lib/modules/*")
  copy_libraries "$root" "${programs[@]}"
  (cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$rig/initramfs-systemd.cpio"
  echo "rig: $rig/vmlinux $rig/initramfs-systemd.cpio"
  exit 0
fi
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
copy_libraries "$root" "$root/bin/udevadm" "$root/bin/zot-update-cli"
# root, an ordinary user in the serial ports' group, and one without it.
printf 'root:x:0:0::/:/bin/sh\ntech:x:1000:1000::/home/tech:/bin/sh\nguest:x:1001:1001::/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:tech\ntech:x:1000:\nguest:x:1001:\n' >"$root/etc/group"
chown 1000:1000 "$root/home/tech"
cp "$here/init" "$root/init"
cp "$here"/cases/*.sh "$root/cases/"
chmod 755 "$root/init" "$root"/cases/*.sh
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$rig/initramfs.cpio"
echo "rig: $rig/vmlinux $rig/initramfs.cpio"
