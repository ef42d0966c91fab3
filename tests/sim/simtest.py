"""Shared pieces of the virtual board's end-to-end tests."""

import harness

KERBITSIM = harness.binary("KERBITSIM")
PROBE = harness.binary("KERBIT_PROBE")


def hex_bytes(data: bytes) -> str:
    return data.hex() if data else "-"


def probe_lines(result: harness.Result) -> list:
    return result.stdout.decode().splitlines()
