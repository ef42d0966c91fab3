"""The preload shim against boards it must not trust or wait for: a folder or socket that is not
the caller's own, a board served by another user, a board that never greets, one with no room.

The boards here are sockets the test serves itself, so that each can misbehave on purpose."""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import harness

SHIM = harness.preload_library(harness.binary("SHIM"))
NOBODY = 65534

# Opens each node given and prints the outcome: "ok" or the errno's name.
CLIENT = """
import errno, os, sys
for path in sys.argv[1:]:
    try:
        os.close(os.open(path, os.O_RDWR))
        print(path, "ok")
    except OSError as error:
        print(path, errno.errorcode[error.errno])
"""

GREETING_OPEN = b"K" + bytes(7)
GREETING_NO_ROOM = b"R" + bytes(7)

# Serves one board as another user: binds while still root, then listens as nobody, which is
# whom the shim then finds at the other end.
FOREIGN_BOARD = f"""
import os, socket, sys, time
board = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
board.bind(sys.argv[1])
os.setuid({NOBODY})
board.listen()
print("ready", flush=True)
connection, _ = board.accept()
try:
    connection.send({GREETING_OPEN!r})
except OSError:
    pass  # the shim has already hung up on it
time.sleep(10)
"""


class FakeBoard:
    """A board's socket served by the test: `greeting` is sent to each connection (None: the
    connection is taken but never greeted); with accept=False nothing is ever taken."""

    def __init__(self, path, greeting=GREETING_OPEN, accept=True):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.socket.bind(path)
        self.socket.listen(8)
        self.held = []
        self.greeting = greeting
        if accept:
            threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.held.append(connection)
            if self.greeting is not None:
                connection.send(self.greeting)

    def close(self):
        self.socket.close()
        for connection in self.held:
            connection.close()


class ShimTrustTest(harness.BinaryTestCase):
    def setUp(self):
        # A socket's path must fit 108 bytes: a deep TMPDIR falls back to /tmp, as kerbitsim's.
        base = tempfile.gettempdir()
        self.tmp = tempfile.TemporaryDirectory(dir=base if len(base) < 60 else "/tmp")
        self.folder = os.path.join(self.tmp.name, "boards")
        os.mkdir(self.folder, 0o700)
        self.boards = []

    def tearDown(self):
        for board in self.boards:
            board.close()
        self.tmp.cleanup()

    def board(self, node, **options):
        self.boards.append(FakeBoard(os.path.join(self.folder, f"kerbit{node}"), **options))

    def start_client(self, folder, *nodes):
        env = {**os.environ, "LD_PRELOAD": SHIM, "KERBITSIM_DIR": folder}
        return subprocess.Popen([sys.executable, "-c", CLIENT, *(f"/dev/kerbit{n}" for n in nodes)],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def outcomes(self, folder, *nodes):
        client = self.start_client(folder, *nodes)
        stdout, stderr = client.communicate(timeout=60)
        self.assertEqual((client.returncode, stderr), (0, b""))
        return [line.split(" ")[1] for line in stdout.decode().splitlines()]

    def test_only_the_callers_own_folder_is_trusted(self):
        self.board(0)
        link = os.path.join(self.tmp.name, "link")
        os.symlink(self.folder, link)
        self.assertEqual(self.outcomes(self.folder, 0, 1), ["ok", "ENOENT"])
        self.assertEqual(self.outcomes(link, 0), ["EACCES"], "a link to the folder")
        relative = os.path.relpath(self.folder)
        self.assertEqual(self.outcomes(relative, 0), ["EACCES"], "a relative path")
        for mode in [0o750, 0o705, 0o1700, 0o500]:
            with self.subTest(mode=oct(mode)):
                os.chmod(self.folder, mode)
                try:
                    self.assertEqual(self.outcomes(self.folder, 0), ["EACCES"])
                finally:
                    os.chmod(self.folder, 0o700)

    def test_only_sockets_are_boards(self):
        with open(os.path.join(self.folder, "kerbit2"), "w"):
            pass
        os.mkdir(os.path.join(self.folder, "kerbit3"))
        self.assertEqual(self.outcomes(self.folder, 2, 3, 4), ["EACCES", "EACCES", "ENOENT"])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to hand files to another user")
    def test_another_users_folder_socket_or_board_is_refused(self):
        self.board(0)
        os.chown(os.path.join(self.folder, "kerbit0"), NOBODY, -1)
        self.assertEqual(self.outcomes(self.folder, 0), ["EACCES"], "a socket of another user")
        os.chown(os.path.join(self.folder, "kerbit0"), 0, -1)
        self.assertEqual(self.outcomes(self.folder, 0), ["ok"])

        os.chown(self.folder, NOBODY, -1)
        try:
            self.assertEqual(self.outcomes(self.folder, 0), ["EACCES"], "a folder of another user")
        finally:
            os.chown(self.folder, 0, -1)

        # The socket file is ours, the process serving it is not.
        foreign = subprocess.Popen([sys.executable, "-c", FOREIGN_BOARD,
                                    os.path.join(self.folder, "kerbit1")],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(foreign.stdout.readline(), b"ready\n")
            self.assertEqual(self.outcomes(self.folder, 1), ["EACCES"], "a board of another user")
        finally:
            foreign.kill()
            foreign.wait()
            foreign.stdout.close()

    def test_a_board_that_never_greets_fails_the_open_with_eio(self):
        # Taken but never greeted, and never even taken: both end in the time-out.
        self.board(0, greeting=None)
        self.board(1, accept=False)
        clients = [self.start_client(self.folder, 0), self.start_client(self.folder, 1)]
        for node, client in enumerate(clients):
            stdout, _ = client.communicate(timeout=60)
            self.assertEqual(stdout.decode(), f"/dev/kerbit{node} EIO\n")

    def test_a_board_with_no_room_fails_the_open_with_eagain(self):
        self.board(0, greeting=GREETING_NO_ROOM)
        self.assertEqual(self.outcomes(self.folder, 0), ["EAGAIN"])


if __name__ == "__main__":
    unittest.main()
