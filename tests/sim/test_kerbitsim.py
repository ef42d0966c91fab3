"""kerbitsim as a process: exit status, signals, its folder, and the transport's errors."""

import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import boards
import harness
from simtest import KERBITSIM, NA2, PROBE, exchange_steps

PYTHON = sys.executable

# Waits for SIGINT or SIGTERM and exits with a status that names the signal. Short sleeps: a
# signal that lands just before a long sleep begins would run its handler only after it.
SIGNAL_CATCHER = """
import os, signal, sys, time
signal.signal(signal.SIGTERM, lambda *a: sys.exit(42))
signal.signal(signal.SIGINT, lambda *a: sys.exit(43))
print(os.getpid(), flush=True)
for _ in range(600):
    time.sleep(0.1)
sys.exit(1)
"""

# Counts SIGINTs for a while after the first and exits with 40 + their number.
INTERRUPT_COUNTER = """
import os, signal, sys, time
count = 0
def interrupted(*a):
    global count
    count += 1
signal.signal(signal.SIGINT, interrupted)
print("ready", flush=True)
while count == 0:
    time.sleep(0.01)
time.sleep(0.5)
sys.exit(40 + count)
"""

# Speaks to board 0 directly, the way a program's own open/read/write do.
RAW_CLIENT = """
import errno, os, sys, time
def attempt(what, call):
    try:
        value = call()
        print(what, "ok", value if isinstance(value, int) else value.hex() or "-")
    except OSError as error:
        print(what, errno.errorcode[error.errno])
for path in sys.argv[1:]:
    attempt("open " + path, lambda: os.open(path, os.O_RDWR))
fd = os.open("/dev/kerbit0", os.O_RDWR)
for packet in ["70", "3000", "10aa", "", "0001", "1002", "2003"]:
    attempt("write " + (packet or "-"), lambda: os.write(fd, bytes.fromhex(packet)))
attempt("read", lambda: os.read(fd, 1))
attempt("read0", lambda: os.read(fd, 0))
attempt("write 2004", lambda: os.write(fd, bytes.fromhex("2004")))
attempt("read", lambda: os.read(fd, 1))
attempt("write 2001", lambda: os.write(fd, bytes.fromhex("2001")))
attempt("read", lambda: os.read(fd, 1))
time.sleep(0.3)  # the board unplugs right after its answer
attempt("read0", lambda: os.read(fd, 0))
attempt("write 30", lambda: os.write(fd, b"\\x30"))
"""

# Stops reading board 0 while writing it input packets, more than its answers can queue; then
# asks board 1 for one answer. Prints how many packets board 0 took and what board 1 answered
# within five seconds.
STOPPED_READER = """
import os, select, threading
stopped = os.open("/dev/kerbit0", os.O_RDWR)
other = os.open("/dev/kerbit1", os.O_RDWR)
written = 0
def flood():
    global written
    for packet in ["0001", "1002"] + ["2003"] * 3000:
        os.write(stopped, bytes.fromhex(packet))
        written += 1
writer = threading.Thread(target=flood, daemon=True)
writer.start()
writer.join(timeout=10)
print("written", written)
for packet in ["0001", "1002", "2003"]:
    os.write(other, bytes.fromhex(packet))
ready, _, _ = select.select([other], [], [], 5)
print("other", os.read(other, 1).hex() if ready else "silent", flush=True)
os._exit(0)  # a writer still waiting for a wedged kerbitsim is not waited for
"""


class ProcessTest(harness.BinaryTestCase):
    def setUp(self):
        # A private TMPDIR shows whether kerbitsim leaves its socket folder behind.
        self.tmp = tempfile.TemporaryDirectory()
        self.env = {"TMPDIR": self.tmp.name}

    def tearDown(self):
        self.tmp.cleanup()

    @contextlib.contextmanager
    def stopped_at_the_end(self, process):
        """Kills kerbitsim and COMMAND (its process group) should the test fail midway."""
        try:
            yield
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            process.stdout.close()
            process.stderr.close()

    def assertNoFolderLeft(self):
        self.assertEqual(os.listdir(self.tmp.name), [])

    def test_exit_status_is_the_commands(self):
        cases = [
            ("status 0", ["sh", "-c", "exit 0"], 0),
            ("status 7", ["sh", "-c", "exit 7"], 7),
            ("killed by SIGTERM", ["sh", "-c", "kill -TERM $$"], 128 + 15),
            ("killed by SIGKILL", ["sh", "-c", "kill -KILL $$"], 128 + 9),
            ("command not found", ["kerbitsim-no-such-command"], 127),
        ]
        for title, command, status in cases:
            with self.subTest(title):
                result = harness.run(KERBITSIM, ["--", *command], extra_env=self.env)
                self.assertEqual(result.status, status, result.stderr.decode())
                self.assertNoFolderLeft()

    def test_runs_from_a_folder_whose_name_the_loader_would_split(self):
        # LD_PRELOAD is split at blanks and colons; a checkout in "My Projects" must still work.
        for folder_name in ("with blank", "with:colon"):
            with self.subTest(folder_name), tempfile.TemporaryDirectory() as base:
                folder = os.path.join(base, folder_name)
                os.mkdir(folder)
                for built in (KERBITSIM, os.path.join(os.path.dirname(KERBITSIM),
                                                      "libkerbitshim.so")):
                    shutil.copy2(built, folder)
                copied = os.path.join(folder, "kerbitsim")
                opener = "import os; os.close(os.open('/dev/kerbit0', os.O_RDWR)); print('opened')"
                result = harness.run(copied, ["--", PYTHON, "-c", opener], extra_env=self.env)
                self.assertEqual((result.status, result.stdout), (0, b"opened\n"),
                                 result.stderr.decode())
                self.assertNoFolderLeft()

    def test_exit_status_when_started_with_sigchld_ignored(self):
        completed = subprocess.run(
            [KERBITSIM, "--", "sh", "-c", "exit 5"], timeout=20, env={**os.environ, **self.env},
            preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        self.assertEqual(completed.returncode, 5)
        self.assertNoFolderLeft()

    def test_own_errors_exit_125_before_anything_runs(self):
        cases = [
            (["--bogus", "true"], b"kerbitsim: unknown option '--bogus'\nTry 'kerbitsim --help'.\n"),
            ([], b"kerbitsim: no COMMAND given\nTry 'kerbitsim --help'.\n"),
            (["--script", "/nonexistent/answers", "true"],
             b"kerbitsim: /nonexistent/answers: cannot read the script\n"),
            (["--trace", "/nonexistent/trace.txt", "true"],
             b"kerbitsim: cannot write the trace /nonexistent/trace.txt: No such file or directory\n"),
            # Each model parameter has a range the solver and its physics hold in.
            (["--param", "bridgeResistance=0", "true"],
             b"kerbitsim: model parameter bridgeResistance must lie within 0.01 to 1e+08 ohm"
             b" (got 0)\n"),
            (["--param", "vdd=1e308", "true"],
             b"kerbitsim: model parameter vdd must lie within 0.5 to 30 V (got 1e+308)\n"),
            (["--param", "temperature=-300", "true"],
             b"kerbitsim: model parameter temperature must lie within -55 to 200 degrees Celsius"
             b" (got -300)\n"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                self.assertResult(harness.run(KERBITSIM, args, extra_env=self.env),
                                  stdout=b"", stderr=stderr, status=125)
                self.assertNoFolderLeft()

    def test_help_documents_every_option(self):
        result = harness.run(KERBITSIM, ["--help"])
        self.assertEqual(result.status, 0)
        for option in ["--boards", "--nodes", "--busy", "--trace", "--model", "--script",
                       "--param", "--short-answer", "--fail-write", "--unplug-after",
                       "--stall-after", "--shim", "--exclusive", "--shared", "--help",
                       "--version"]:
            self.assertIn(option.encode(), result.stdout)

    def test_forwards_sigint_and_sigterm(self):
        for sent, status in [(signal.SIGTERM, 42), (signal.SIGINT, 43)]:
            with self.subTest(signal=sent.name):
                sim = boards.Boards(KERBITSIM, trace=False)
                process = sim.start(PYTHON, ["-c", SIGNAL_CATCHER], env={**os.environ, **self.env},
                                    start_new_session=True)
                with self.stopped_at_the_end(process):
                    child = int(process.stdout.readline())
                    process.send_signal(sent)
                    process.wait(timeout=20)
                self.assertEqual(process.returncode, status)
                self.assertFalse(os.path.exists(f"/proc/{child}"), "COMMAND is gone")
                self.assertNoFolderLeft()

    def test_ctrl_c_at_a_terminal_reaches_command_once(self):
        master, slave = os.openpty()

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen(
            [KERBITSIM, "--boards=0", "--", PYTHON, "-c", INTERRUPT_COUNTER], stdin=slave,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=take_terminal, env={**os.environ, **self.env})
        os.close(slave)
        try:
            self.assertEqual(process.stdout.readline(), b"ready\n")
            os.write(master, b"\x03")  # the terminal's interrupt character
            process.wait(timeout=20)
        finally:
            os.close(master)
            process.stdout.close()
        self.assertEqual(process.returncode, 41)
        self.assertNoFolderLeft()

    def test_stalled_board_ends_on_sigterm(self):
        sim = boards.Boards(KERBITSIM, faults=[boards.Fault.stall_after(0)])
        steps = ["open", "Kerbit0", *exchange_steps(*NA2, b"\x00")]
        process = sim.start(PROBE, steps, env={**os.environ, **self.env}, start_new_session=True)
        with self.stopped_at_the_end(process):
            sim.wait_for_event("stall")
            time.sleep(0.1)
            self.assertIsNone(process.poll(), "the read waits for the stalled board")
            process.terminate()
            process.wait(timeout=20)
        self.assertEqual(process.returncode, 128 + signal.SIGTERM)
        self.assertNoFolderLeft()

    def test_transport_errors_and_ignored_packets(self):
        sim = boards.Boards(KERBITSIM, nodes=[0, 2], busy=[3], model="functional",
                            faults=[boards.Fault.short_answer(2), boards.Fault.unplug_after(3)])
        result = sim.run(PYTHON, ["-c", RAW_CLIENT, "/dev/kerbit1", "/dev/kerbit3",
                                  "/dev/kerbit02", "/dev/kerbit256"], extra_env=self.env)
        self.assertResult(result, stderr=b"", status=0, stdout=(
            "open /dev/kerbit1 ENOENT\n"
            "open /dev/kerbit3 EBUSY\n"
            "open /dev/kerbit02 ENOENT\n"
            "open /dev/kerbit256 ENOENT\n"
            "write 70 ok 1\n"
            "write 3000 ok 2\n"
            "write 10aa ok 2\n"
            "write - ok 0\n"
            "write 0001 ok 2\n"
            "write 1002 ok 2\n"
            "write 2003 ok 2\n"
            "read ok 03\n"
            "read0 ok -\n"
            "write 2004 ok 2\n"
            "read ok -\n"
            "write 2001 ok 2\n"
            "read ok 03\n"
            "read0 ENODEV\n"
            "write 30 ENODEV\n"))
        notes = [(l.direction, l.data.hex(), l.note) for l in sim.trace() if l.direction != "!"]
        self.assertEqual(notes, [
            (">", "70", "unknown-kind"), (">", "3000", "wrong-length"), (">", "10aa", "wrong-length"),
            (">", "", "unknown-kind"), (">", "0001", None), (">", "1002", None), (">", "2003", None),
            ("<", "03", None), (">", "2004", None), ("<", "", "short"), (">", "2001", None),
            ("<", "03", None),
        ])
        self.assertEqual(sim.events(), [(3, "busy"), (0, "open"), (0, "unplug")])
        self.assertNoFolderLeft()

    def test_a_host_that_stops_reading_holds_up_no_other_board(self):
        sim = boards.Boards(KERBITSIM, boards=2, model="functional")
        result = sim.run(PYTHON, ["-c", STOPPED_READER], extra_env=self.env)
        self.assertResult(result, stdout="written 3002\nother 03\n", stderr=b"", status=0)
        notes = [line.note for line in sim.trace() if line.node == 0 and line.direction == "<"]
        self.assertEqual(len(notes), 3000)
        self.assertIn("dropped", notes, "the stopped host's queue never filled")
        self.assertEqual(sim.answers(1), [b"\x03"])
        self.assertNoFolderLeft()

    def test_other_paths_pass_through(self):
        with tempfile.NamedTemporaryFile("w", dir=self.tmp.name, delete=False) as file:
            file.write("plain file\n")
        result = harness.run(KERBITSIM, ["--", "cat", file.name, "/dev/null"], extra_env=self.env)
        os.unlink(file.name)
        self.assertResult(result, stdout=b"plain file\n", stderr=b"", status=0)


if __name__ == "__main__":
    unittest.main()
