"""Shared pieces of the virtual board's end-to-end tests."""

import harness

KERBITSIM = harness.binary("KERBITSIM")
PROBE = harness.binary("KERBIT_PROBE")


def hex_bytes(data: bytes) -> str:
    return data.hex() if data else "-"


def probe_lines(result: harness.Result) -> list:
    return result.stdout.decode().splitlines()


# Circuit 11 ("NA2") reference cell: column 9, row 8 of block 0x00; its answer is 0x01 for input 3.
NA2 = (0x00, 9, 8)


def exchange_steps(block, column, row, inputs, name="Kerbit0"):
    """Probe steps of one exchange with one cell: its row, its column, the inputs, the output."""
    b = f"0x{block:02x}"
    return ["rows", name, b, f"{row:02x}", "columns", name, b, f"{column:02x}",
            "inputs", name, b, hex_bytes(inputs), "output", name, b]
