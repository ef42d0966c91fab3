"""Boards from Python under kerbitsim: the exchange byte for byte, every status as an
exception with the board closed afterwards, Ctrl-C, progress and the interpreter lock."""

import json
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import boards
import kerbit
from conftest import EXAMPLES, HERE, KERBITSIM, python_job


def script(folder, code, **board_options):
    return python_job(folder, "script", {"code": textwrap.dedent(code)}, **board_options)


def test_exchange_of_one_cell_as_the_trace_shows_it(folder):
    inputs = list(range(40))
    run = python_job(folder, "exchange", {"rows": [8], "columns": [9], "inputs": inputs})
    assert run.result.stdout == b"" and run.result.stderr == b""
    assert run.output["closed"] and run.output["board"] == ["Kerbit0", "/dev/kerbit0"]
    exchange = run.exchange()
    assert [data for direction, data in exchange if direction == ">"] == [
        bytes([0x30]), bytes([0x60]), bytes([0x00, 8]), bytes([0x10, 9]),
        bytes([0x20, *inputs[:32]]), bytes([0x20, *inputs[32:]])]
    answers = [data for direction, data in exchange if direction == "<"]
    assert [len(a) for a in answers] == [32, 8]
    assert run.output["answer"] == list(b"".join(answers))


def test_exchange_on_the_upper_block_with_current_testing(folder):
    run = python_job(folder, "exchange", {"rows": [1, 2], "columns": [3, 4, 5], "inputs": [7],
                                          "block": 0x80, "bicm": True})
    packets = [data for direction, data in run.exchange() if direction == ">"]
    assert packets == [bytes([0x40]), bytes([0x50]), bytes([0x00, 1, 2]), bytes([0x10, 3, 4]),
                       bytes([0x20, 7])]
    assert len(run.output["answer"]) == 2


@pytest.mark.parametrize("title, job, arguments, board_options, error", [
    ("no board", "exchange", {"rows": [0], "columns": [0], "inputs": [0]}, {"boards": 0},
     ["KerbitError", "kerbitOpen", 17, "KERBIT_OPEN_FAILED"]),
    ("busy board", "exchange", {"rows": [0], "columns": [0], "inputs": [0]},
     {"nodes": [0], "busy": [0]}, ["KerbitError", "kerbitOpen", 17, "KERBIT_OPEN_FAILED"]),
    ("no board of that name", "exchange",
     {"name": "kerbit1", "rows": [0], "columns": [0], "inputs": [0]}, {"boards": 2},
     ["KerbitError", "kerbitOpen", 17, "KERBIT_OPEN_FAILED"]),
    ("bad block", "exchange", {"rows": [0], "columns": [0], "inputs": [0], "block": 1}, {},
     ["KerbitError", "kerbitSetRow", 2, "KERBIT_INVALID_BLOCK"]),
    ("unplugged mid-run", "test_defects",
     {"circuit": 16, "tst": os.path.join(EXAMPLES, "c17.tst")},
     {"faults": [boards.Fault.unplug_after(3)]},
     ["KerbitError", "kerbitGetOutput", 20, "KERBIT_IO_FAILED"]),
    ("short answer", "verify",
     {"circuit": 11, "cell": 1, "tst": os.path.join(EXAMPLES, "na2.tst")},
     {"faults": [boards.Fault.short_answer(2)]},
     ["KerbitError", "kerbitGetOutput", 20, "KERBIT_IO_FAILED"]),
], ids=lambda value: value if isinstance(value, str) else "")
def test_statuses_are_exceptions(folder, title, job, arguments, board_options, error):
    run = python_job(folder, job, arguments, **board_options)
    assert run.output["error"] == error
    assert run.result.stdout == b"" and run.result.stderr == b""
    if "board" in run.output:
        assert run.output["closed"]
        # An unplugged board has no connection left to see the close.
        if (0, "unplug") not in run.events():
            assert run.events()[-1] == (0, "close")


def test_boards_by_name_and_the_device_list(folder):
    listed = python_job(folder, "devices", boards=3)
    assert listed.output["devices"] == [[f"Kerbit{n}", f"/dev/kerbit{n}"] for n in range(3)]
    named = python_job(folder, "exchange", {"name": "Kerbit1", "rows": [0], "columns": [0],
                                            "inputs": [0]}, boards=2)
    assert named.output["board"] == ["Kerbit1", "/dev/kerbit1"]
    # Every board but the one chosen was closed again before the exchange.
    assert [event for event in named.events()] == [(0, "open"), (1, "open"), (0, "close"),
                                                   (1, "close")]
    # A busy board is skipped: the first free one is found.
    busy = python_job(folder, "devices", nodes=[0, 1], busy=[0])
    assert busy.output["devices"] == [["Kerbit0", "/dev/kerbit1"]]


def test_boards_held_at_once_and_misuse(folder):
    run = script(folder, """
        first, second = kerbit.open(), kerbit.open()
        result["paths"] = [first.path, second.path]
        with first, second:
            try:
                first.test_defects(11, numpy.zeros((2, 2), dtype=int),
                                   progress=lambda d, n: first.close())
            except RuntimeError as error:
                result["close_in_run"] = str(error)
            result["closed_after"] = first.closed
        for call in (lambda: first.exchange([0], [0], [0]), lambda: first.verify(11, 1, [[0, 0]])):
            try:
                call()
            except RuntimeError as error:
                result.setdefault("closed_use", []).append(str(error))
        first.close()
        for bad in ([[0, 2]], [[0, 1, 1]], "01"):
            try:
                kerbit.open().verify(11, 1, bad)
            except ValueError as error:
                result.setdefault("bad_vectors", []).append(str(error))
    """, boards=3)
    output = run.output
    assert output["paths"] == ["/dev/kerbit0", "/dev/kerbit1"]
    assert "in a run" in output["close_in_run"] and not output["closed_after"]
    assert len(output["closed_use"]) == 2 and all("closed" in e for e in output["closed_use"])
    assert len(output["bad_vectors"]) == 3


def test_progress_callback_errors_end_the_run(folder):
    run = script(folder, """
        def progress(done, total):
            if done == 2:
                raise LookupError("stop here")
        with kerbit.open() as board:
            try:
                board.test_defects(11, numpy.zeros((3, 2), dtype=int), progress=progress)
            except LookupError:
                result["raised"] = True
            result["open_after"] = not board.closed
            result["again"] = board.verify(11, 1, [[1, 1]]).failed.tolist()
    """)
    assert run.output == {"raised": True, "open_after": True, "again": [[0]]}
    input_packets = [data for direction, data in run.exchange() if direction == ">"
                     and data[0] == 0x20]
    assert len(input_packets) == 2 + 2


def test_ctrl_c_between_chunks_closes_the_board(folder):
    run = python_job(folder, "test_defects", {"circuit": 16, "tst": os.path.join(EXAMPLES,
                                                                              "c17.tst"),
                                              "interrupt_at": 2})
    assert run.output["error"] == ["KeyboardInterrupt"] and run.output["closed"]
    assert run.output["progress"] == [[1, 64], [2, 64]]
    # The third cell's chunk was stored and paused over, but never exchanged.
    inputs = [data for direction, data in run.exchange() if direction == ">" and data[0] == 0x20]
    assert len(inputs) == 2
    assert run.events()[-1] == (0, "close")


def test_ctrl_c_outside_a_with_block_closes_the_board(folder):
    run = script(folder, f"""
        import os, signal
        board = kerbit.open()
        def progress(done, total):
            if done == 2:
                os.kill(os.getpid(), signal.SIGINT)
        try:
            board.test_defects(16, kerbit.read_tst({os.path.join(EXAMPLES, "c17.tst")!r}, 16),
                               progress=progress)
        except KeyboardInterrupt:
            result["interrupted"] = True
        result["closed"] = board.closed
        try:
            board.exchange([0], [0], [0])
        except RuntimeError as error:
            result["after"] = str(error)
        board.close()
    """)
    assert run.output == {"interrupted": True, "closed": True,
                          "after": "the board Kerbit0 is closed"}
    assert run.events() == [(0, "open"), (0, "close")]
    inputs = [data for direction, data in run.exchange() if direction == ">" and data[0] == 0x20]
    assert len(inputs) == 2


def test_ctrl_c_ends_a_read_that_waits(folder):
    sim = boards.Boards(KERBITSIM, faults=[boards.Fault.stall_after(1)])
    output = folder.path("stalled.json")
    arguments = {"circuit": 16, "tst": os.path.join(EXAMPLES, "c17.tst")}
    process = sim.start(sys.executable, [os.path.join(HERE, "board_job.py"), output,
                                         "test_defects", json.dumps(arguments)])
    sim.wait_for_event("stall")
    # A signal that lands just before the read begins leaves the read waiting: send it again.
    for _ in range(6):
        process.send_signal(signal.SIGINT)
        try:
            stdout, stderr = process.communicate(timeout=5)
            break
        except subprocess.TimeoutExpired:
            continue
    else:
        process.kill()
        pytest.fail("Ctrl-C did not end the waiting read")
    assert (process.returncode, stdout, stderr) == (0, b"", b"")
    with open(output) as file:
        result = json.load(file)
    assert result["error"] == ["KeyboardInterrupt"] and result["closed"]


def test_other_threads_run_during_the_pauses(folder):
    run = script(folder, """
        import threading, time
        ticks, running = [0], [True]
        def count():
            while running[0]:
                ticks[0] += 1
                time.sleep(0.001)
        with kerbit.open() as board:
            counter = threading.Thread(target=count)
            counter.start()
            before = ticks[0]
            board.test_defects(16, numpy.zeros((32, 5), dtype=int))
            result["ticks"] = ticks[0] - before
            running[0] = False
            counter.join()
    """)
    # 64 cells, each one chunk and one 10 ms pause in which the counter may run.
    assert run.output["ticks"] > 64


def test_four_boards_from_four_threads_run_side_by_side(folder):
    # Each thread's pauses leave the device library to the others: the device lock is taken
    # per call, so the four runs' exchanges overlap (bench/python/parallel-boards.py times it).
    run = script(folder, """
        import threading
        boards, errors = [kerbit.open() for _ in range(4)], []
        def work(board):
            try:
                with board:
                    board.test_defects(16, numpy.zeros((8, 5), dtype=numpy.uint8))
            except Exception as error:
                errors.append(repr(error))
        threads = [threading.Thread(target=work, args=(board,)) for board in boards]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        result["errors"] = errors
    """, boards=4)
    assert run.output["errors"] == []
    spans, inputs = {}, {}
    for index, line in enumerate(run.sim.trace()):
        if line.direction == ">":
            spans.setdefault(line.node, [index, index])[1] = index
            inputs[line.node] = inputs.get(line.node, 0) + (line.data[0] == 0x20)
    assert inputs == {node: 64 for node in range(4)}
    # Every board's first packet comes before any board's last one.
    assert max(first for first, _ in spans.values()) < min(last for _, last in spans.values())
