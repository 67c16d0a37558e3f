#!/bin/sh
# Sets up and takes down the benchmark's slow disks, as root. Everything lives in one scratch
# folder, which records what was attached so that `down` undoes it after any failure.
#   slowdisk.sh make IMAGE SCRATCH        creates an empty ext4 image and mounts it, writable,
#                                         on SCRATCH/mnt (a plain loop device, no delay)
#   slowdisk.sh up DAEMON IMAGE SCRATCH MODEL
#                                         serves IMAGE through the slow-disk FUSE daemon with
#                                         MODEL, attaches its file to a loop device with direct
#                                         I/O and mounts the ext4 read-only on SCRATCH/mnt
#   slowdisk.sh down SCRATCH              undoes either, whatever state it was left in
set -eu

mounted() {
    grep -q " $1 " /proc/self/mounts
}

# Waits up to five seconds for a process that is not this shell's child to end.
await() {
    i=0
    while kill -0 "$1" 2>/dev/null && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
}

down() {
    scratch=$1
    [ -d "$scratch" ] || return 0
    # A set-up still under way (its caller was killed) would attach things after this.
    if [ -f "$scratch/up.pid" ]; then
        kill "$(cat "$scratch/up.pid")" 2>/dev/null || true
        await "$(cat "$scratch/up.pid")"
        rm -f "$scratch/up.pid"
    fi
    if mounted "$scratch/mnt"; then
        umount "$scratch/mnt" 2>/dev/null || umount -l "$scratch/mnt"
    fi
    # By their backing file, also one attached before its name was written down.
    if mounted "$scratch/fuse"; then
        for loop in $(losetup -n -O NAME -j "$scratch/fuse/disk" 2>/dev/null); do
            losetup -d "$loop" 2>/dev/null || true
        done
    fi
    rm -f "$scratch/loop"
    if mounted "$scratch/fuse"; then
        umount "$scratch/fuse" 2>/dev/null || umount -l "$scratch/fuse"
    fi
    if [ -f "$scratch/daemon.pid" ]; then
        pid=$(cat "$scratch/daemon.pid")
        kill "$pid" 2>/dev/null || true
        await "$pid"
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$scratch/daemon.pid"
    fi
    rm -f "$scratch/daemon.out"
    rmdir "$scratch/mnt" "$scratch/fuse" 2>/dev/null || true
    rmdir "$scratch" 2>/dev/null || true
}

case "${1:-}" in
make)
    image=$2 scratch=$3
    mkdir -p "$scratch/mnt"
    rm -f "$image"
    truncate -s 384M "$image"
    # Inode tables and journal written now, so that nothing is left for the kernel to write later.
    mkfs.ext4 -q -F -N 131072 -E lazy_itable_init=0,lazy_journal_init=0 "$image"
    mount -o loop "$image" "$scratch/mnt"
    ;;
up)
    daemon=$2 image=$3 scratch=$4 model=$5
    mkdir -p "$scratch/mnt" "$scratch/fuse"
    echo $$ >"$scratch/up.pid"
    "$daemon" "$image" "$scratch/fuse" "$model" >"$scratch/daemon.out" 2>&1 &
    echo $! >"$scratch/daemon.pid"
    i=0
    until grep -q mounted "$scratch/daemon.out" 2>/dev/null; do
        if ! kill -0 "$(cat "$scratch/daemon.pid")" 2>/dev/null || [ $i -ge 600 ]; then
            cat "$scratch/daemon.out" >&2
            rm -f "$scratch/up.pid"
            down "$scratch"
            exit 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    # Without direct I/O the loop driver would serve one request at a time.
    losetup --direct-io=on -r -f --show "$scratch/fuse/disk" >"$scratch/loop"
    mount -o ro,noload "$(cat "$scratch/loop")" "$scratch/mnt"
    rm -f "$scratch/up.pid"
    ;;
down)
    down "$2"
    ;;
*)
    echo "usage: $0 make IMAGE SCRATCH | up DAEMON IMAGE SCRATCH MODEL | down SCRATCH" >&2
    exit 2
    ;;
esac
