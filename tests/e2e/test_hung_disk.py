"""A disk that stops answering, as a hung network share or dual-boot partition does: a FUSE view
of a folder whose daemon is stopped, mounted in the tool's own private mount namespace so that
nothing else on the machine can touch it. Whether the tool waits on it to walk, to read the
settings or to copy, the window goes on answering the window manager, and a close request ends
the tool within a second with status 0."""

import os
import select
import shutil
import signal
import subprocess
import tempfile

from harness import (DETAILS, DIALOG_TITLE, IMPORTER, RECHERCHER, SELECTIONNER, TITLE, Display,
                     check, descendants, plant, poll, run, wait_exit, wait_for, workspace)

# Mounts the FUSE view in a mount namespace of its own, says the daemon's process id, then
# "mounted", and holds the namespace for the tools started into it.
MOUNT_AND_HOLD = r'''
bindfs -f "$1" "$2" &
echo $!
until mountpoint -q "$2"; do sleep 0.05; done
echo mounted
exec sleep 3600
'''


class HungDisk:
    """A folder seen through FUSE by the tools started with command() alone; stop() makes
    whatever touches it wait in the kernel. The daemon and the namespace's holder are killed by
    their process ids at the end."""

    def __init__(self):
        check(shutil.which("bindfs"), "bindfs is missing (scripts/setup.sh installs it)")
        self.root = tempfile.mkdtemp(prefix="kivo3-e2e-hung-", dir="/var/tmp")
        self.source = os.path.join(self.root, "source")
        self.mount = os.path.join(self.root, "disque")
        os.mkdir(self.source)
        os.mkdir(self.mount)
        self.daemon = None
        self.holder = None

    def __enter__(self):
        try:
            self.holder = subprocess.Popen(
                ["unshare", "-m", "--propagation", "private", "sh", "-c", MOUNT_AND_HOLD, "sh",
                 self.source, self.mount], stdout=subprocess.PIPE, text=True)
            self.daemon = int(self.holder.stdout.readline())
            ready, _, _ = select.select([self.holder.stdout], [], [], 10)
            check(ready and self.holder.stdout.readline().strip() == "mounted",
                  "bindfs did not mount within 10 s")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for pid in (self.daemon, self.holder and self.holder.pid):
            if pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if self.holder:
            self.holder.wait()
        shutil.rmtree(self.root)

    def command(self, argv):
        """The command line that runs argv where the FUSE view is mounted."""
        # Entering a mount namespace moves to its root: the current folder is kept by name.
        return ["nsenter", "--target", str(self.holder.pid), "--mount", "--wd=" + os.getcwd(),
                "--", *argv]

    def stop(self):
        os.kill(self.daemon, signal.SIGSTOP)


def waiting_on_fuse(process):
    """Whether a thread of the process, or of a process it started, waits for an answer of a
    FUSE daemon."""
    for pid in [process.pid] + descendants(process.pid):
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue  # ended meanwhile
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/wchan" % (pid, task)) as f:
                    channel = f.read()
            except OSError:
                continue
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


def close_during_blocked_target_check_at_startup(binary):
    with HungDisk() as disk, Display() as display:
        process = display.start(disk.command([binary]), LOCALAPPDATA=disk.mount)
        main = display.window(TITLE)
        disk.stop()  # before the first check, a second after the window shows
        hung_then_closed(display, process, main, "check the target folder")


def close_during_blocked_target_check_at_import(binary):
    with HungDisk() as disk, workspace() as root, Display() as display:
        source = os.path.join(root, "ancien", "Kivo3.ini")
        plant(source)
        process, main = display.start_selected(disk.command([binary]), disk.mount, source)
        disk.stop()
        display.click(main, *IMPORTER)
        hung_then_closed(display, process, main, "check the target")
        check(not os.listdir(os.path.join(disk.source, "Morvane", "Kivo3")),
              "the closed tool imported")


def close_during_blocked_dialog(binary):
    """A folder of the stopped disk typed into the open-file dialog: the main window answers,
    and a close ends the tool and its dialog."""
    with HungDisk() as disk, workspace() as local, Display() as display:
        os.makedirs(os.path.join(disk.source, "Jeux"))
        process, main = display.start_invited(disk.command([binary]), local)
        display.click(main, *SELECTIONNER)
        dialog = display.window(DIALOG_TITLE)
        wait_for(lambda: display.xdotool("getwindowfocus") == dialog, 5, "the dialog took no keys")
        disk.stop()
        display.type(os.path.join(disk.mount, "Jeux") + "/")
        display.key("Return")
        started = descendants(process.pid)
        hung_then_closed(display, process, main, "list a folder in the dialog")
        check(display.gone(DIALOG_TITLE, timeout=1), "the dialog outlived the tool")
        check(poll(lambda: not any(alive(pid) for pid in started), 1),
              "a process of the tool outlived it")


def alive(pid):
    """Whether a process runs still (a process ended but not yet reaped does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


run([close_during_blocked_walk, close_during_blocked_copy, close_during_blocked_details,
     close_during_blocked_target_check_at_startup, close_during_blocked_target_check_at_import,
     close_during_blocked_dialog])
