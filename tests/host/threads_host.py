"""A Python host of the shared library through ctypes: the end of the process while a daemon
thread is inside the library, and the exit status after output lost during the run. Python
ignores SIGPIPE, and its run ends through the interpreter's exit, which calls the C library's.

  threads_host.py --check <library> <scenario> [<preload>]
      runs the scenario as a child process (each of its runs in a new temporary folder, with
      a deadline), checks its status, console and files; exit status 0 when all hold. The
      preload, for a library built with the address sanitizer, is preloaded in the child.
  threads_host.py <library> <scenario> <run>
      runs the scenario in the current folder.
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

RULE = b"\n" + b"_" * 80 + b"\n"  # DLINE's output on the console and on a unit
FULL_REPORT = b'Unable to write file "/dev/full" on unit 10: No space left on device\n'
PIPE_REPORT = b'Unable to write file "pipe" on unit 10: Broken pipe\n'
LOG_GIVEN_UP = (b'Unable to write to the log file "/dev/full": No space left on device.  '
                b"Later messages are shown on the console only.\n")
WARNING = b"WARNING 0001 - x"
NOTE = b"note x"  # an unclassified message: no wiki link in the log
LOG = "run-log"
OUT = "out"
PIPE = "pipe"
RECEIVED = "received"


def line(n):
    return b"line %d" % n


class Library:
    """The routines the scenarios call, and the log unit and first line of DMESSAGES."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.log_unit = ctypes.c_int32.in_dll(self.lib, "DMESSAGES")
        self.line = (ctypes.c_char * 10000).from_address(ctypes.addressof(self.log_unit) + 4)

    def set_logical(self, name, value):
        v = ctypes.c_int32(-1 if value else 0)
        self.lib.VQ2SETLOGICAL(name, ctypes.byref(v), ctypes.c_size_t(len(name)))

    def open_free(self, kind, name):
        unit = ctypes.c_int32(0)
        record_length = ctypes.c_int32(1)
        self.lib.OPENFREE(ctypes.byref(unit), kind, name, ctypes.byref(record_length),
                          ctypes.c_size_t(len(kind)), ctypes.c_size_t(len(name)))
        return unit.value

    def dline(self, unit):
        self.lib.DLINE(ctypes.byref(ctypes.c_int32(unit)))

    def closer(self, unit):
        self.lib.CLOSER(ctypes.byref(ctypes.c_int32(unit)))

    def message(self, text, n):
        """The text as a message: n -1 writes it to the log only, 0 to the console too."""
        self.line.raw = text.ljust(10000)
        self.lib.DMESSAGE(ctypes.byref(ctypes.c_int32(n)))

    def start_quietly(self):
        self.set_logical(b"echoScreen", False)
        self.lib.DMESSAGECLEAR()


# ---- The child: a host that runs a scenario ---------------------------------------------------

def return_while_thread_writes(vq2, run):
    """The interpreter ends while a daemon thread loops: its own file opened, a rule written to
    it, the file closed, then a numbered line on the log that main opened and wrote first. The
    run's number says how many turns main waits for."""
    done = [0]

    def write_own_files():
        n = 1
        while True:
            unit = vq2.open_free(b"O ", b"%s-%d" % (OUT.encode(), n))
            vq2.dline(unit)
            vq2.closer(unit)
            vq2.message(line(n), -1)
            done[0] = n
            n += 1

    vq2.start_quietly()
    vq2.log_unit.value = vq2.open_free(b"A ", LOG.encode())
    vq2.message(line(0), -1)
    threading.Thread(target=write_own_files, daemon=True).start()
    while done[0] < run:
        time.sleep(0.0001)


def lose_at_close(vq2):
    """An "O " unit on /dev/full with a rule waiting in it, closed: CLOSER reports the loss."""
    vq2.start_quietly()
    unit = vq2.open_free(b"O ", b"/dev/full")
    vq2.dline(unit)
    vq2.closer(unit)


def lost_at_close_return(vq2, run):
    lose_at_close(vq2)


def lost_at_close_exit3(vq2, run):
    lose_at_close(vq2)
    sys.exit(3)


def log_given_up_return(vq2, run):
    """A log on /dev/full that DMESSAGE gives up."""
    vq2.start_quietly()
    vq2.log_unit.value = vq2.open_free(b"A ", b"/dev/full")
    vq2.message(WARNING, 0)


def nothing_lost(vq2, run):
    """An output written and closed, a log left open for the end to close."""
    vq2.start_quietly()
    vq2.log_unit.value = vq2.open_free(b"A ", LOG.encode())
    vq2.message(NOTE, 0)
    unit = vq2.open_free(b"O ", OUT.encode())
    vq2.dline(unit)
    vq2.closer(unit)


def unwritable_at_end_exit3(vq2, run):
    """A rule waiting in an "A " unit on /dev/full, left for the end, which cannot write it."""
    vq2.start_quietly()
    vq2.dline(vq2.open_free(b"A ", b"/dev/full"))
    sys.exit(3)


def pipe_reader_left(vq2, run):
    """An output on a named pipe whose only reader, this host's, reads the first rule and goes
    away: the second rule cannot be written (Python ignores SIGPIPE), and its close reports it."""
    vq2.start_quietly()
    os.mkfifo(PIPE)
    reader = os.open(PIPE, os.O_RDONLY | os.O_NONBLOCK)
    unit = vq2.open_free(b"O ", PIPE.encode())
    vq2.dline(unit)
    try:
        received = os.read(reader, 4096)
    except BlockingIOError:
        received = b""
    with open(RECEIVED, "wb") as f:
        f.write(received)
    os.close(reader)
    vq2.dline(unit)
    vq2.closer(unit)


# ---- The driver: runs a scenario and checks what it left --------------------------------------

class Outcome:
    def __init__(self, folder, run, status, console):
        self.folder = folder
        self.run = run
        self.status = status  # the exit status, or minus the signal that ended the child
        self.console = console
        self.failures = []

    def fail(self, text):
        self.failures.append(text)

    def read(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def expect_exit(self, status):
        if self.status < 0:
            self.fail("status: killed by signal %d, expected exit status %d"
                      % (-self.status, status))
        elif self.status != status:
            self.fail("status: exit status %d, expected %d" % (self.status, status))

    def expect_bytes(self, what, got, want):
        if got is None:
            self.fail("%s: missing" % what)
        elif got != want:
            self.fail("%s differs:\n  got, %d bytes: %r\n  expected, %d bytes: %r"
                      % (what, len(got), got[:400], len(want), want[:400]))

    def expect_file(self, name, want):
        self.expect_bytes(name, self.read(name), want)

    def expect_console(self, want):
        self.expect_bytes("console", self.console, want)


def check_return_while_thread_writes(o):
    """The log holds "line 0" to "line <last>", each once, in order, last at least the turns main
    waited for; out-1 to out-<last> hold a rule, out-<last + 1> at most one, and no later file
    exists; the console holds a rule for each rule written."""
    o.expect_exit(0)
    log = o.read(LOG)
    if log is None:
        o.fail("%s: missing" % LOG)
        return
    last = log.count(b"\n") - 1
    o.expect_bytes(LOG, log, b"".join(line(n) + b"\n" for n in range(last + 1)))
    if last < o.run:
        o.fail("%s: %d numbered lines, expected %d or more" % (LOG, last, o.run))
    for n in range(1, last + 1):
        o.expect_file("%s-%d" % (OUT, n), RULE)
    rules = last
    following = o.read("%s-%d" % (OUT, last + 1))
    if following:
        o.expect_file("%s-%d" % (OUT, last + 1), RULE)
        rules += 1
    if o.read("%s-%d" % (OUT, last + 2)) is not None:
        o.fail("%s-%d: exists" % (OUT, last + 2))
    o.expect_console(RULE * rules)


def check_lost_at_close_return(o):
    o.expect_exit(1)
    o.expect_console(RULE + FULL_REPORT)


def check_lost_at_close_exit3(o):
    o.expect_exit(3)
    o.expect_console(RULE + FULL_REPORT)


def check_log_given_up_return(o):
    o.expect_exit(1)
    o.expect_console(WARNING + b"\n" + LOG_GIVEN_UP)


def check_nothing_lost(o):
    o.expect_exit(0)
    o.expect_file(LOG, NOTE + b"\n")
    o.expect_file(OUT, RULE)
    o.expect_console(NOTE + b"\n" + RULE)


def check_unwritable_at_end_exit3(o):
    o.expect_exit(3)
    o.expect_console(RULE + FULL_REPORT)


def check_pipe_reader_left(o):
    o.expect_exit(1)
    o.expect_file(RECEIVED, RULE)
    o.expect_console(RULE + RULE + PIPE_REPORT)


# name: (run, check, runs, deadline in seconds for each run)
SCENARIOS = {
    "return_while_thread_writes":
        (return_while_thread_writes, check_return_while_thread_writes, 20, 20),
    "lost_at_close_return": (lost_at_close_return, check_lost_at_close_return, 1, 20),
    "lost_at_close_exit3": (lost_at_close_exit3, check_lost_at_close_exit3, 1, 20),
    "log_given_up_return": (log_given_up_return, check_log_given_up_return, 1, 20),
    "nothing_lost": (nothing_lost, check_nothing_lost, 1, 20),
    "unwritable_at_end_exit3": (unwritable_at_end_exit3, check_unwritable_at_end_exit3, 1, 20),
    "pipe_reader_left": (pipe_reader_left, check_pipe_reader_left, 1, 20),
}


def run_child(library, scenario, run, deadline, folder, preload):
    """Runs the scenario in the folder, in a session of its own; past the deadline the whole
    session is killed. Returns its status and console, or None when it did not end."""
    env = dict(os.environ)
    if preload:
        env["LD_PRELOAD"] = preload
        # The interpreter keeps memory to its end by design: no leak check in the child.
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), library, scenario,
                              str(run)], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, start_new_session=True)
    try:
        console, _ = child.communicate(timeout=deadline)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        return None
    return child.returncode, console


def check(library, scenario, preload):
    _, check_outcome, runs, deadline = SCENARIOS[scenario]
    for run in range(runs):
        folder = tempfile.mkdtemp(prefix="vq2-threads-py-")
        try:
            ended = run_child(library, scenario, run, deadline, folder, preload)
            if ended is None:
                print("%s, run %d: did not end within %d s" % (scenario, run, deadline),
                      file=sys.stderr)
                return 1
            o = Outcome(folder, run, *ended)
            check_outcome(o)
            if o.failures:
                print("%s, run %d: %d failure(s)" % (scenario, run, len(o.failures)),
                      file=sys.stderr)
                for failure in o.failures:
                    print(failure, file=sys.stderr)
                print("its console (%d bytes): %r" % (len(o.console), o.console[:2000]),
                      file=sys.stderr)
                return 1
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "--check" and argv[3] in SCENARIOS:
        return check(argv[2], argv[3], argv[4] if len(argv) == 5 else "")
    if len(argv) == 4 and argv[2] in SCENARIOS and re.fullmatch(r"\d+", argv[3]):
        SCENARIOS[argv[2]][0](Library(argv[1]), int(argv[3]))
        return None  # the interpreter's own exit, with status 0
    print("usage: %s --check <library> <scenario> [<preload>] | <library> <scenario> <run>"
          % argv[0], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
