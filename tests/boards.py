"""Virtual Kerbit boards for end-to-end tests: run a command under ``kerbitsim``.

Builds on ``harness`` (run a program, capture its output and status, golden compare).

Typical use::

    import boards, harness

    KERBITSIM = harness.binary("KERBITSIM")
    KERBITTEST = harness.binary("KERBITTEST")

    class RunTest(harness.BinaryTestCase):
        def test_reference_only(self):
            script = boards.Script().cell(0x00, 9, 8, default=0x03, answers={3: 0x01})
            sim = boards.Boards(KERBITSIM, nodes=[0], script=script)
            result = sim.run(KERBITTEST, ["-circuit", "11", "-table", "vectors.tst"])
            self.assertResult(result, status=0)
            self.assertEqual(sim.packets()[0], bytes([0x30]))

Pieces:

``Boards(kerbitsim, *, boards=None, nodes=None, busy=(), script=None, model=None,
params=None, faults=(), trace=True, shim=None)``
    One configuration of virtual boards. ``boards`` (a count) or ``nodes`` (indices, gaps
    allowed) chooses the boards served; ``busy`` nodes are present but refuse to open. A node
    in use refuses further opens with EBUSY, as a real board does (kerbitsim's default).
    ``script`` is a ``Script``, a script text or a path; ``model`` "functional" or "netlist";
    ``params`` a dict of chip model parameters; ``faults`` a list of ``Fault``. With ``trace``
    (the default) every run writes a packet trace that ``trace()`` returns parsed.

``Boards.run(program, args=(), *, timeout=30, **harness_options)``
    Runs ``program args`` under kerbitsim and returns the ``harness.Result`` (its status is
    the program's; 128 + N after signal N). Other options go to ``harness.run``.

``Boards.start(program, args=(), **popen_options)``
    Starts the run without waiting and returns the ``subprocess.Popen`` of kerbitsim, for tests
    that signal it. ``wait_for_event(event, node=None, timeout=10)`` waits until the trace
    shows a board event (``open``, ``close``, ``busy``, ``unplug``, ``stall``).

``Boards.trace()``
    The last run's trace as a list of ``TraceLine(time, node, direction, data, note)``:
    ``direction`` is ">" (packet to the board), "<" (answer) or "!" (event; ``note`` holds the
    event and ``data`` is empty). ``packets(node=0)`` and ``answers(node=0)`` give just the
    bytes; ``exchange(node=0)`` the packets and answers in order as ``(direction, bytes)``;
    ``events(node=None)`` the events.

``Fault.short_answer(n, node=None)``, ``Fault.fail_write(n, node=None)``,
``Fault.unplug_after(n, node=None)``, ``Fault.stall_after(n, node=None)``
    The fault options of kerbitsim: the Nth read gets one byte short, the Nth packet's write
    fails with EIO, the board is unplugged once it answered N input packets, or stops
    answering after N. Without ``node`` a fault applies to every board.

``Script()`` with ``cell(block, column, row, *, default=None, answers=None)``
    Builds a script of answers: ``answers`` maps input bytes to answer bytes (bit 0 the pass
    bit, bit 1 + k output Yk); ``default`` answers every other input. Cells not scripted
    answer as the model. ``text()`` gives the script text (format in docs/virtual-board.md).

``parse_trace(text)``
    Parses trace text, as ``Boards.trace()`` does.
"""

import dataclasses
import os
import subprocess
import time
from typing import List, Mapping, Optional, Sequence, Tuple, Union

import harness


@dataclasses.dataclass(frozen=True)
class TraceLine:
    time: int
    node: int
    direction: str
    data: bytes
    note: Optional[str]


def parse_trace(text: str) -> List[TraceLine]:
    lines = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split(" ")
        time_stamp, node, direction = int(fields[0]), int(fields[1]), fields[2]
        if direction == "!":
            lines.append(TraceLine(time_stamp, node, direction, b"", " ".join(fields[3:])))
            continue
        length = int(fields[3])
        data = b"" if fields[4] == "-" else bytes.fromhex(fields[4])
        if len(data) != length:
            raise ValueError(f"trace line {line!r}: length {length} but {len(data)} bytes")
        note = " ".join(fields[5:]) or None
        lines.append(TraceLine(time_stamp, node, direction, data, note))
    return lines


@dataclasses.dataclass(frozen=True)
class Fault:
    option: str
    count: int
    node: Optional[int] = None

    def argument(self) -> str:
        at = "" if self.node is None else f"@{self.node}"
        return f"--{self.option}={self.count}{at}"

    @staticmethod
    def short_answer(count: int, node: Optional[int] = None) -> "Fault":
        return Fault("short-answer", count, node)

    @staticmethod
    def fail_write(count: int, node: Optional[int] = None) -> "Fault":
        return Fault("fail-write", count, node)

    @staticmethod
    def unplug_after(count: int, node: Optional[int] = None) -> "Fault":
        return Fault("unplug-after", count, node)

    @staticmethod
    def stall_after(count: int, node: Optional[int] = None) -> "Fault":
        return Fault("stall-after", count, node)


class Script:
    """Scripted answers, per cell address and input byte."""

    def __init__(self) -> None:
        self._lines: List[str] = []

    def cell(self, block: int, column: int, row: int, *, default: Optional[int] = None,
             answers: Optional[Mapping[int, int]] = None) -> "Script":
        words = ["cell", f"0x{block:02x}", str(column), str(row)]
        if default is not None:
            words.append(f"default=0x{default:02x}")
        for input_byte, answer in (answers or {}).items():
            words.append(f"0x{input_byte:02x}=0x{answer:02x}")
        self._lines.append(" ".join(words))
        return self

    def text(self) -> str:
        return "".join(line + "\n" for line in self._lines)


class Boards:
    def __init__(self, kerbitsim: str, *, boards: Optional[int] = None,
                 nodes: Optional[Sequence[int]] = None, busy: Sequence[int] = (),
                 script: Union[Script, str, None] = None, model: Optional[str] = None,
                 params: Optional[Mapping[str, object]] = None, faults: Sequence[Fault] = (),
                 trace: bool = True, shim: Optional[str] = None) -> None:
        self.kerbitsim = kerbitsim
        self._folder = harness.Folder(prefix="boards-")
        self._trace_path = self._folder.path("trace.txt") if trace else None
        options: List[str] = []
        if boards is not None:
            options.append(f"--boards={boards}")
        if nodes is not None:
            options.append("--nodes=" + ",".join(str(n) for n in nodes) if nodes else "--boards=0")
        if busy:
            options.append("--busy=" + ",".join(str(n) for n in busy))
        if script is not None:
            options.append("--script=" + self._script_path(script))
        if model is not None:
            options.append(f"--model={model}")
        for name, value in (params or {}).items():
            options.append(f"--param={name}={value}")
        options.extend(fault.argument() for fault in faults)
        if self._trace_path:
            options.append("--trace=" + self._trace_path)
        if shim is not None:
            options.append("--shim=" + shim)
        self.options = options

    def _script_path(self, script: Union[Script, str]) -> str:
        if isinstance(script, str) and os.path.isfile(script):
            return script
        return self._folder.write("answers.script",
                                  script.text() if isinstance(script, Script) else script)

    def arguments(self, program: str, args: Sequence[str] = ()) -> List[str]:
        """kerbitsim's arguments for running `program args`."""
        return [*self.options, "--", program, *args]

    def run(self, program: str, args: Sequence[str] = (), *, timeout: float = 30,
            **harness_options) -> harness.Result:
        return harness.run(self.kerbitsim, self.arguments(program, args), timeout=timeout,
                           **harness_options)

    def start(self, program: str, args: Sequence[str] = (), **popen_options) -> subprocess.Popen:
        popen_options.setdefault("stdout", subprocess.PIPE)
        popen_options.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen([self.kerbitsim, *self.arguments(program, args)], **popen_options)

    def wait_for_event(self, event: str, node: Optional[int] = None,
                       timeout: float = 10) -> None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(line.note == event for line in self._lines_so_far(node) if line.direction == "!"):
                return
            time.sleep(0.02)
        raise AssertionError(f"no '{event}' event in the trace within {timeout} s")

    def _lines_so_far(self, node: Optional[int]) -> List[TraceLine]:
        try:
            with open(self._trace_path) as file:
                text = file.read()
        except FileNotFoundError:
            return []
        # The last line may still be half written.
        complete = text[: text.rfind("\n") + 1]
        return [line for line in parse_trace(complete) if node is None or line.node == node]

    def trace(self) -> List[TraceLine]:
        if not self._trace_path:
            raise RuntimeError("this Boards was made with trace=False")
        with open(self._trace_path) as file:
            return parse_trace(file.read())

    def packets(self, node: int = 0) -> List[bytes]:
        return [l.data for l in self.trace() if l.node == node and l.direction == ">"]

    def answers(self, node: int = 0) -> List[bytes]:
        return [l.data for l in self.trace() if l.node == node and l.direction == "<"]

    def exchange(self, node: int = 0) -> List[Tuple[str, bytes]]:
        return [(l.direction, l.data) for l in self.trace()
                if l.node == node and l.direction in "<>"]

    def events(self, node: Optional[int] = None) -> List[Tuple[int, str]]:
        return [(l.node, l.note) for l in self.trace()
                if l.direction == "!" and (node is None or l.node == node)]
