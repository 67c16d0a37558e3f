"""A disk that stops answering, as a hung network share or dual-boot partition does: a FUSE view
of a folder whose daemon is stopped, mounted in the tool's own private mount namespace so that
nothing else on the machine can touch it. Whether the tool waits on it to walk, to read the
settings or to copy, the window goes on answering the window manager, and a close request ends
the tool within a second with status 0."""

import os
import shutil
import signal
import tempfile

from harness import (DETAILS, IMPORTER, RECHERCHER, Display, check, plant, run, wait_exit,
                     wait_for, workspace)

# Mounts the FUSE view, then runs the command (the tool) in the same mount namespace.
MOUNT_THEN_RUN = r'''
bindfs -f "$1" "$2" & echo $! > "$3"
tries=0
until mountpoint -q "$2"; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || exit 97
    sleep 0.05
done
shift 3
exec "$@"
'''


class HungDisk:
    """A folder seen through FUSE by the tool alone; stop() makes whatever touches it wait in the
    kernel. The daemon is killed by its process id at the end."""

    def __init__(self):
        check(shutil.which("bindfs"), "bindfs is missing (scripts/setup.sh installs it)")
        self.root = tempfile.mkdtemp(prefix="kivo3-e2e-hung-", dir="/var/tmp")
        self.source = os.path.join(self.root, "source")
        self.mount = os.path.join(self.root, "disque")
        os.mkdir(self.source)
        os.mkdir(self.mount)
        self.pidfile = os.path.join(self.root, "bindfs.pid")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pid = self.daemon()
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.root)

    def command(self, argv):
        return ["unshare", "-m", "--propagation", "private", "sh", "-c", MOUNT_THEN_RUN, "sh",
                self.source, self.mount, self.pidfile, *argv]

    def daemon(self):
        try:
            with open(self.pidfile) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def stop(self):
        os.kill(self.daemon(), signal.SIGSTOP)


def waiting_on_fuse(process):
    """Whether a thread of the process waits for an answer of a FUSE daemon."""
    tasks = "/proc/%d/task" % process.pid
    for task in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, task, "wchan")) as f:
                channel = f.read()
        except OSError:
            continue  # ended meanwhile
        if "fuse" in channel or channel == "request_wait_answer":
            return True
    return False


def hung_then_closed(display, process, main, what):
    """The tool is waiting on the stopped disk: its window answers, and a close ends it."""
    wait_for(lambda: waiting_on_fuse(process), 5, "the tool did not wait on the disk to " + what)
    check(display.ping(main, 1) is not None,
          "no answer to _NET_WM_PING while the tool waits on the disk to " + what)
    display.send_protocol(main, "WM_DELETE_WINDOW")
    check(wait_exit(process, 1) == 0, "exit status not 0")


def target(local):
    return os.path.join(local, "Morvane", "Kivo3", "Kivo3.ini")


def close_during_blocked_walk(binary):
    with HungDisk() as disk, workspace() as local, Display() as display:
        os.makedirs(os.path.join(disk.source, "Jeux", "Kivo3"))
        process, main = display.start_invited(disk.command([binary]), local,
                                              KIVO3_E2E_DRIVES="C=" + disk.mount)
        disk.stop()
        display.click(main, *RECHERCHER)
        hung_then_closed(display, process, main, "walk")


def source_on_hung_disk(display, disk, binary, local):
    """The tool started with its source chosen on the disk, then the disk stopped."""
    source = os.path.join(disk.mount, "Jeux", "Kivo3.ini")
    plant(os.path.join(disk.source, "Jeux", "Kivo3.ini"))
    process, main = display.start_selected(disk.command([binary]), local, source)
    disk.stop()
    return process, main


def close_during_blocked_copy(binary):
    with HungDisk() as disk, workspace() as local, Display() as display:
        process, main = source_on_hung_disk(display, disk, binary, local)
        display.click(main, *IMPORTER)
        hung_then_closed(display, process, main, "copy")
        check(not os.path.exists(target(local)), "the closed tool imported")


def close_during_blocked_details(binary):
    with HungDisk() as disk, workspace() as local, Display() as display:
        process, main = source_on_hung_disk(display, disk, binary, local)
        display.click(main, *DETAILS)
        hung_then_closed(display, process, main, "read the settings")


run([close_during_blocked_walk, close_during_blocked_copy, close_during_blocked_details])
