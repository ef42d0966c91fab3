"""One job of the kerbit package on the boards of the kerbitsim it runs under.

    board_job.py RESULT.json JOB [ARGUMENTS as JSON]

The tests run this under a fresh kerbitsim for each run they compare, so that no cell keeps
state from an earlier run. The job prints nothing of its own; what it learnt goes to
RESULT.json: the arrays of the run as lists, ``error`` with the exception's type and fields
when one was raised, and ``closed`` telling whether the board was closed afterwards.
"""

import json
import os
import signal
import sys

import numpy

import kerbit


def _plain(value):
    if isinstance(value, numpy.ndarray):
        return value.tolist()
    if isinstance(value, (kerbit.Cell,)):
        return [value.circuit.index, value.index]
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    return value


def _vectors(arguments):
    if "tst" in arguments:
        return kerbit.read_tst(arguments["tst"], arguments["circuit"])
    return numpy.array(arguments["bits"], dtype=numpy.uint8)


def _progress(arguments, result):
    calls = result.setdefault("progress", [])
    interrupt_at = arguments.get("interrupt_at")

    def progress(done, total):
        calls.append([done, total])
        if done == interrupt_at:
            os.kill(os.getpid(), signal.SIGINT)

    return progress


def run(job, arguments, result):
    board = kerbit.open(arguments.get("name"))
    result["board"] = [board.name, board.path]
    try:
        with board:
            options = dict(bicm=arguments.get("bicm", False),
                           progress=_progress(arguments, result))
            circuit = arguments.get("circuit")
            if job == "exchange":
                answer = board.exchange(arguments["rows"], arguments["columns"],
                                        arguments["inputs"], block=arguments.get("block", 0),
                                        bicm=arguments.get("bicm", False))
                result["answer"] = answer.tolist()
            elif job == "truth_table":
                table = board.truth_table(circuit, arguments["cell"], _vectors(arguments),
                                          **options)
                for name in ("raw", "reference_raw", "outputs", "passed", "differs"):
                    result[name] = _plain(getattr(table, name))
                table.tst.write(arguments["write"])
            elif job == "verify":
                verification = board.verify(circuit, arguments["cell"], _vectors(arguments),
                                            **options)
                for name in ("reference", "measured", "failed"):
                    result[name] = _plain(getattr(verification, name))
            elif job == "test_defects":
                test = board.test_defects(circuit, _vectors(arguments),
                                          defects=arguments.get("defects", kerbit.ALL_DEFECTS),
                                          **options)
                for name in ("cells", "reference", "measured", "fault_table", "fault_marks",
                             "coverage", "escaped"):
                    result[name] = _plain(getattr(test, name))
                if "write" in arguments:
                    test.tst.write(arguments["write"])
            else:
                raise SystemExit(f"board_job.py: unknown job {job}")
    finally:
        result["closed"] = board.closed


def main():
    path, job = sys.argv[1], sys.argv[2]
    arguments = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
    result = {}
    try:
        if job == "devices":
            result["devices"] = [list(d) for d in kerbit.devices()]
        elif job == "script":
            # A test's own steps, with `kerbit` and `result` at hand.
            exec(arguments["code"], {"kerbit": kerbit, "numpy": numpy, "result": result})
        else:
            run(job, arguments, result)
    except kerbit.KerbitError as error:
        result["error"] = ["KerbitError", error.call, error.status, error.status_name]
    except KeyboardInterrupt:
        result["error"] = ["KeyboardInterrupt"]
    with open(path, "w") as file:
        json.dump(result, file)


if __name__ == "__main__":
    main()
