"""kerbitsim out of descriptors: the opens it has no room for fail at once, it stays idle
instead of spinning, and serves again once the load is gone."""

import os
import resource
import sys
import unittest

import boards
import harness
from simtest import KERBITSIM

DESCRIPTOR_LIMIT = 64
OPENS = 200

# Runs as kerbitsim's COMMAND, with a descriptor limit of its own well above kerbitsim's: holds
# as many opens of board 0 as it can get, then measures kerbitsim's processor time while it
# keeps them, lets them go and opens once more. Prints one "KEY VALUE" line per finding.
LOAD = f"""
import collections, errno, os, resource, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

def cpu_seconds(pid):
    with open(f"/proc/{{pid}}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

held, failures = [], collections.Counter()
started = time.monotonic()
for _ in range({OPENS}):
    try:
        held.append(os.open("/dev/kerbit0", os.O_RDWR))
    except OSError as error:
        failures[errno.errorcode[error.errno]] += 1
print("opening-seconds", round(time.monotonic() - started, 2))
print("held", len(held))
for name, count in sorted(failures.items()):
    print("failed", name, count)
sys.stdout.flush()

# The refused opens are over; a spinning kerbitsim would burn this second.
before = cpu_seconds(os.getppid())
time.sleep(1.0)
print("cpu-seconds", round(cpu_seconds(os.getppid()) - before, 2))

# Each held connection still works, and once they are closed the board opens again.
print("write", os.write(held[-1], bytes([0x30])))
for fd in held:
    os.close(fd)
# kerbitsim sees the closes in its own time; until then an open may still find no room.
deadline = time.monotonic() + 20
while True:
    try:
        fd = os.open("/dev/kerbit0", os.O_RDWR)
        break
    except BlockingIOError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.05)
print("reopen", os.write(fd, bytes([0x30])))
"""


def limited_descriptors():
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, max(hard, 1024)))


class ExhaustionTest(harness.BinaryTestCase):
    def test_opens_beyond_the_descriptor_limit_fail_at_once_and_kerbitsim_stays_idle(self):
        # --shared: every open takes a descriptor in kerbitsim, until none is left.
        sim = boards.Boards(KERBITSIM, model="functional")
        sim.options.append("--shared")
        process = sim.start(sys.executable, ["-c", LOAD], preexec_fn=limited_descriptors)
        stdout, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, stderr.decode())
        findings = {}
        for line in stdout.decode().splitlines():
            key, value = line.rsplit(" ", 1)
            findings[key] = value
        held = int(findings["held"])
        self.assertGreater(held, 10)
        self.assertLess(held, DESCRIPTOR_LIMIT)
        self.assertEqual(findings, {
            "opening-seconds": findings["opening-seconds"],
            "held": str(held),
            "failed EAGAIN": str(OPENS - held),
            "cpu-seconds": findings["cpu-seconds"],
            "write": "1",
            "reopen": "1",
        }, "every open beyond the limit fails with EAGAIN, none waits for its time-out")
        self.assertLess(float(findings["cpu-seconds"]), 0.5, "kerbitsim spins")
        events = [event for _, event in sim.events(0)]
        self.assertGreaterEqual(events.count("no-room"), OPENS - held)
        self.assertEqual(events.count("open"), held + 1)

    def test_a_limit_too_low_for_every_board_stops_kerbitsim_at_start(self):
        sim = boards.Boards(KERBITSIM, boards=DESCRIPTOR_LIMIT, trace=False)
        process = sim.start("true", preexec_fn=limited_descriptors)
        stdout, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stdout), (125, b""))
        self.assertRegex(stderr.decode(), r"^kerbitsim: cannot create \S+/kerbit\d+: "
                                          r"Too many open files\n$")


if __name__ == "__main__":
    unittest.main()
