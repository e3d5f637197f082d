#!/usr/bin/env bash
# build-initramfs.sh KERNEL_VERSION OUTPUT: the guest's initramfs, made from what is installed:
# busybox-static, the kernel modules the guest needs (with their dependencies, in load order, as
# modprobe resolves them) and scripts/vm/init as /init.
set -euo pipefail
version=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)
# sch_tbf: a slow transmit queue in front of vcan, for the SocketCAN full-queue check.
modules=(virtio_pci 9pnet_virtio 9p overlay can can_raw can_bcm vcan sch_tbf)

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/bin" "$tree/lib/modules"
cp /bin/busybox "$tree/bin/busybox"
cp "$here/init" "$tree/init"
chmod 755 "$tree/init"

# "insmod PATH" lines, dependencies first; modules built into the kernel print "builtin NAME".
: >"$tree/modules"
for module in "${modules[@]}"; do
    modprobe -S "$version" --show-depends "$module"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r path; do
    cp "$path" "$tree/lib/modules/"
    echo "/lib/modules/${path##*/}" >>"$tree/modules"
done

(cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$output"
