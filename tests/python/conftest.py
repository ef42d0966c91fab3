"""What the tests of the kerbit package share: the programs under test, runs of a Python job
and of kerbittest each under a kerbitsim of their own, and scratch folders."""

import json
import os
import sys

import pytest

import boards
import harness

KERBITSIM = harness.binary("KERBITSIM")
KERBITTEST = harness.binary("KERBITTEST")
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(SOURCE, "examples")


class JobRun:
    """A Python job or a kerbittest run, finished, with the trace of its fresh boards."""

    def __init__(self, sim: boards.Boards, result: harness.Result, output=None) -> None:
        self.sim = sim
        self.result = result
        self.output = output or {}

    def exchange(self):
        return self.sim.exchange()

    def events(self):
        return self.sim.events()


def python_job(folder: harness.Folder, job: str, arguments=None, **board_options) -> JobRun:
    """Runs board_job.py JOB under a fresh kerbitsim and returns what it wrote."""
    sim = boards.Boards(KERBITSIM, **board_options)
    output = folder.path(f"{job}-{len(os.listdir(folder.root))}.json")
    result = sim.run(sys.executable, [os.path.join(HERE, "board_job.py"), output, job,
                                      json.dumps(arguments or {})], timeout=120)
    assert result.status == 0, result.stderr.decode(errors="replace")
    with open(output) as file:
        return JobRun(sim, result, json.load(file))


def kerbittest(args, **board_options) -> JobRun:
    """Runs kerbittest ARGS under a fresh kerbitsim."""
    sim = boards.Boards(KERBITSIM, **board_options)
    return JobRun(sim, sim.run(KERBITTEST, args, timeout=120))


@pytest.fixture
def folder():
    return harness.Folder(prefix="kerbit-python-")
