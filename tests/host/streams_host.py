"""A Python host that loads libvelquin2.so with ctypes, opens one file unit and uses it as a
host program does; streams_check.sh runs it under shell pipes and redirections and checks the
results. The same actions and options as the C host (streams_host.c), the library first:

  streams_host.py LIBRARY [--sigpipe=default|ignore] [--echo=on|off] ACTION ARGS...

  dlines KIND NAME COUNT  OPENFREE on NAME with the output KIND (O, A or S), COUNT DLINEs to
                          the unit, CLOSER
  log KIND NAME COUNT     the same, the unit being the message log (msgLogUnit): COUNT
                          DMESSAGEs "Message <i> of <COUNT> to the log", then CLOSER
  read NAME COUNT         OPENFREE "I " on NAME, COUNT READLINEs, each line written to standard
                          output as "line <i>: <text>" once READLINE returned, then CLOSER
  read_forked NAME TEXT   read with one line, NAME being a named pipe, while another thread
                          forks a child that opens NAME for writing, writes TEXT and a line
                          end, and ends

Python starts with SIGPIPE ignored: --sigpipe=ignore checks that it is, --sigpipe=default sets
the default disposition. "opening" and "opened" go to standard error around OPENFREE. The
host ends with status 0, or 3 when it found a failure of its own (reported on standard error):
any other status comes from the library. Nothing is written through sys.stdout, whose flush at
the end could fail on a broken pipe.
"""

import ctypes
import os
import signal
import sys
import threading
import time
import warnings

HOST_FAILURE = 3
NAME_LENGTH = 400
LINE_LENGTH = 200
OUTPUT_KINDS = {"O": b"O ", "A": b"A ", "S": b"S "}


class HostFailure(Exception):
    pass


class MessageHead(ctypes.Structure):
    """The start of the exported message record: msgLogUnit and msgLine."""

    _fields_ = [("msgLogUnit", ctypes.c_int32), ("msgLine", (ctypes.c_char * 10000) * 4)]


def padded(text, n):
    data = text.encode()
    return ctypes.create_string_buffer(data[:n].ljust(n), n)


def write_all(fd, data):
    """Unbuffered, so that it lands in order with the library's console output."""
    while data:
        data = data[os.write(fd, data):]


class Host:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        i32p = ctypes.POINTER(ctypes.c_int32)
        size = ctypes.c_size_t
        for name, args in {
            "OPENFREE": [i32p, ctypes.c_char_p, ctypes.c_char_p, i32p, size, size],
            "CLOSER": [i32p],
            "DLINE": [i32p],
            "DMESSAGE": [i32p],
            "DMESSAGECLEAR": [],
            "READLINE": [i32p, ctypes.c_char_p, size],
            "VQ2SETLOGICAL": [ctypes.c_char_p, i32p, size],
        }.items():
            routine = getattr(self.lib, name)
            routine.argtypes = args
            routine.restype = ctypes.c_int32 if name in ("READLINE", "VQ2SETLOGICAL") else None
        self.messages = MessageHead.in_dll(self.lib, "DMESSAGES")
        self.opening = threading.Event()  # set just before the first OPENFREE

    def set_logical(self, name, value):
        self.lib.VQ2SETLOGICAL(name.encode(), ctypes.byref(ctypes.c_int32(value)), len(name))

    def open_unit(self, kind, name):
        unit = ctypes.c_int32(0)
        buf = padded(name, NAME_LENGTH)
        write_all(2, b"opening\n")
        self.opening.set()
        self.lib.OPENFREE(ctypes.byref(unit), kind, buf, ctypes.byref(ctypes.c_int32(4)), 2,
                          NAME_LENGTH)
        write_all(2, b"opened\n")
        return unit

    def dlines(self, kind, name, count):
        unit = self.open_unit(kind, name)
        for _ in range(count):
            self.lib.DLINE(ctypes.byref(unit))
        self.lib.CLOSER(ctypes.byref(unit))

    def log(self, kind, name, count):
        unit = self.open_unit(kind, name)
        self.lib.DMESSAGECLEAR()
        self.messages.msgLogUnit = unit.value
        n = ctypes.c_int32(0)
        line = self.messages.msgLine[0]
        for i in range(1, count + 1):
            ctypes.memmove(line, f"Message {i} of {count} to the log".encode().ljust(10000), 10000)
            self.lib.DMESSAGE(ctypes.byref(n))
        self.lib.CLOSER(ctypes.byref(unit))
        self.messages.msgLogUnit = 0

    def read_lines(self, unit, count):
        for i in range(1, count + 1):
            line = ctypes.create_string_buffer(LINE_LENGTH)
            self.lib.READLINE(ctypes.byref(unit), line, LINE_LENGTH)
            write_all(1, b"line %d: " % i + line.raw.rstrip(b" ") + b"\n")

    def read(self, name, count):
        unit = self.open_unit(b"I ", name)
        self.read_lines(unit, count)
        self.lib.CLOSER(ctypes.byref(unit))

    def read_forked(self, fifo, text):
        main_thread = threading.get_native_id()
        outcome = {}

        def fork_writer():
            # Waits (5 s at most) until the main thread is in OPENFREE, waiting for the pipe's
            # writer; ctypes lets go of the interpreter lock during the call.
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and not (
                self.opening.is_set() and thread_sleeping(main_thread)
            ):
                time.sleep(0.01)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)  # a fork from a thread
                child = os.fork()
            if child == 0:
                try:
                    fd = os.open(fifo, os.O_WRONLY)
                    write_all(fd, text.encode() + b"\n")
                    os.close(fd)
                finally:
                    os._exit(0)
            outcome["status"] = os.waitpid(child, 0)[1]

        thread = threading.Thread(target=fork_writer)
        thread.start()
        unit = self.open_unit(b"I ", fifo)
        self.read_lines(unit, 1)
        self.lib.CLOSER(ctypes.byref(unit))
        thread.join()
        if outcome.get("status") != 0:
            raise HostFailure(f"the forked writer failed: {outcome}")


def thread_sleeping(tid):
    """True once the thread is asleep in the kernel (state S in its stat line)."""
    try:
        with open(f"/proc/self/task/{tid}/stat") as f:
            stat_line = f.read()
    except OSError:
        return False
    return stat_line[stat_line.rfind(")") + 1:].split()[0] == "S"


def count_of(text):
    n = int(text)
    if n < 1:
        raise ValueError(text)
    return n


def run(argv):
    if not argv:
        raise HostFailure("no library given")
    host = Host(argv[0])
    args = argv[1:]
    echo = -1
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--sigpipe=default":
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        elif option == "--sigpipe=ignore":
            if signal.getsignal(signal.SIGPIPE) != signal.SIG_IGN:
                raise HostFailure("Python did not ignore SIGPIPE")
        elif option in ("--echo=on", "--echo=off"):
            echo = -1 if option == "--echo=on" else 0
        else:
            raise HostFailure(f"unknown option {option}")
    host.set_logical("promptOnExit", 0)
    host.set_logical("echoScreen", echo)
    if len(args) == 4 and args[0] in ("dlines", "log") and args[1] in OUTPUT_KINDS:
        getattr(host, args[0])(OUTPUT_KINDS[args[1]], args[2], count_of(args[3]))
    elif len(args) == 3 and args[0] == "read":
        host.read(args[1], count_of(args[2]))
    elif len(args) == 3 and args[0] == "read_forked":
        host.read_forked(args[1], args[2])
    else:
        raise HostFailure(f"unknown action {args}")


def main():
    try:
        run(sys.argv[1:])
    except (HostFailure, ValueError) as e:
        write_all(2, f"streams host: {e}\n".encode())
        return HOST_FAILURE
    return 0


if __name__ == "__main__":
    sys.exit(main())
