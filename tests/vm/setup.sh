#!/bin/bash
# Builds what the console tests' VM boots, for one architecture, in WORK/ARCH:
#   vmlinux (amd64) or vmlinuz (arm64)   Debian 12's own kernel (what linux-image-ARCH names)
#   initrd.cpio.gz                       a small initramfs: a static busybox, the kernel
#                                        modules the VM needs, init and rigtool
# Nothing is installed for it: the kernel package (and arm64's busybox) is fetched with
# `apt-get download` into WORK/dl and only the files needed are unpacked. The guest's userland
# is this machine's own /usr, shared read-only over 9p.
# Usage: tests/vm/setup.sh WORK [amd64|arm64]       (a few seconds; nothing again once made)
set -euo pipefail
WORK=$1
ARCH=${2:-amd64}
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$WORK/$ARCH
case $ARCH in
  amd64) MODS="virtio_pci 9pnet_virtio 9p virtio-gpu bochs evdev virtio_input vgem"
         CC="gcc" ;;
  arm64) MODS="virtio_pci 9pnet_virtio 9p virtio-gpu evdev virtio_input vgem"
         CC="aarch64-linux-gnu-gcc" ;;
  *) echo "setup.sh: unknown architecture $ARCH (amd64 or arm64)" >&2; exit 2 ;;
esac
# Made already, from these very scripts: nothing to do.
STAMP=$(cat "$0" "$HERE/init" "$HERE/modules.py" "$HERE/rigtool.c" | md5sum | cut -d' ' -f1)
if [ -f "$OUT/initrd.cpio.gz" ] && [ "$(cat "$OUT/stamp" 2>/dev/null)" = "$STAMP" ]; then
  exit 0
fi
mkdir -p "$WORK/dl" "$OUT"

# The kernel package linux-image-ARCH depends on (linux-image-6.1.0-N-ARCH).
META=linux-image-$ARCH
[ "$ARCH" = amd64 ] || META=$META:$ARCH
kernel_package() {
  apt-cache depends "$META" 2>/dev/null | awk '/Depends: linux-image-/{print $2; exit}'
}
KPKG=$(kernel_package)
if [ -z "$KPKG" ]; then  # no package lists yet, or none for arm64 when it was just added
  $([ "$(id -u)" = 0 ] || echo sudo) apt-get update -qq
  KPKG=$(kernel_package)
fi
[ -n "$KPKG" ] || { echo "setup.sh: apt-cache knows no $META" >&2; exit 1; }
KNAME=${KPKG%%:*}
KVER=${KNAME#linux-image-}
cd "$WORK/dl"
ls "$KNAME"_*.deb >/dev/null 2>&1 || apt-get download "$KPKG"
rm -rf "$OUT/kernel" && mkdir -p "$OUT/kernel"
dpkg-deb --fsys-tarfile "$KNAME"_*.deb | tar -x -C "$OUT/kernel" --wildcards "./boot/vmlinuz-*" \
  "./lib/modules/*/kernel/drivers/gpu/drm/*" "./lib/modules/*/kernel/drivers/virtio/*" \
  "./lib/modules/*/kernel/drivers/video/*" "./lib/modules/*/kernel/drivers/i2c/*" \
  "./lib/modules/*/kernel/drivers/input/*" "./lib/modules/*/kernel/drivers/media/cec/*" \
  "./lib/modules/*/kernel/net/9p/*" "./lib/modules/*/kernel/fs/*" 2>/dev/null || true
[ -f "$OUT/kernel/boot/vmlinuz-$KVER" ] || { echo "setup.sh: no kernel in $KNAME" >&2; exit 1; }
cp "$OUT/kernel/boot/vmlinuz-$KVER" "$OUT/vmlinuz"
# amd64: the uncompressed kernel too (the ELF inside vmlinuz), which qemu boots through its PVH
# entry: no firmware, no decompression, seconds less under emulation.
if [ "$ARCH" = amd64 ]; then
  /usr/bin/python3 - "$OUT/vmlinuz" "$OUT/vmlinux" <<'PY'
import lzma, sys
data = open(sys.argv[1], "rb").read()
start = data.find(b"\xfd7zXZ\x00")
if start < 0:
    sys.exit("setup.sh: no xz stream in " + sys.argv[1])
elf = lzma.LZMADecompressor().decompress(data[start:])
if elf[:4] != b"\x7fELF":
    sys.exit("setup.sh: the xz stream in %s is not an ELF kernel" % sys.argv[1])
open(sys.argv[2], "wb").write(elf)
PY
fi

# busybox: this machine's static one for amd64, Debian's arm64 one unpacked for arm64.
if [ "$ARCH" = amd64 ]; then
  BB=/bin/busybox
  # Debian's other busybox is linked against the C library, which the VM has only later.
  dpkg-query -S "$BB" 2>/dev/null | grep -q '^busybox-static:' ||
    { echo "setup.sh: needs busybox-static" >&2; exit 1; }
else
  ls busybox-static_*_arm64.deb >/dev/null 2>&1 || apt-get download busybox-static:arm64
  rm -rf bb-arm64 && dpkg-deb -x busybox-static_*_arm64.deb bb-arm64
  BB=$WORK/dl/bb-arm64/bin/busybox
fi

ROOT=$OUT/initramfs
rm -rf "$ROOT" && mkdir -p "$ROOT"/{bin,dev,proc,sys,tmp,run,host,modules}
cp "$BB" "$ROOT/bin/busybox"
$CC -static -O2 -o "$ROOT/bin/rigtool" "$HERE/rigtool.c"
cp "$HERE/init" "$ROOT/init" && chmod 755 "$ROOT/init"
: > "$ROOT/modules/load.list"
/usr/bin/python3 "$HERE/modules.py" "$OUT/kernel/lib/modules/$KVER/kernel" $MODS |
  while read -r ko; do
    cp "$ko" "$ROOT/modules/" && basename "$ko" >> "$ROOT/modules/load.list"
  done
echo "$ARCH" > "$ROOT/arch"
(cd "$ROOT" && find . | /bin/busybox cpio -o -H newc 2>/dev/null | gzip -1) > "$OUT/initrd.cpio.gz"
rm -rf "$OUT/kernel" "$ROOT"
echo "$STAMP" > "$OUT/stamp"
echo "setup.sh: $ARCH kernel $KVER in $OUT"
