"""Checks what a Windows binary exports and which DLLs it needs, from x86_64/i686 objdump -p.

Usage: check_pe.py OBJDUMP BINARY [--exports NAME...]
Without --exports the binary must export nothing. Either way it may import system DLLs only,
so it runs on a bare Windows with no mingw runtime DLLs beside it.
"""

import argparse
import re
import subprocess
import sys

# DLLs every Windows installation has. The mingw runtime (libstdc++-6, libgcc_s_*, libwinpthread-1)
# is linked in statically and must not appear.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "setupapi.dll", "advapi32.dll", "user32.dll",
               "ntdll.dll", "ws2_32.dll", "shell32.dll", "ole32.dll"}


def read_tables(objdump: str, binary: str):
    listing = subprocess.run([objdump, "-p", binary], check=True, capture_output=True,
                             text=True).stdout
    imports = [name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", listing, re.M)]
    exports = []
    in_names = False
    for line in listing.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            entry = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", line)
            if not entry:
                break
            exports.append(entry.group(1))
    return imports, exports


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("objdump")
    parser.add_argument("binary")
    parser.add_argument("--exports", nargs="*", default=[])
    args = parser.parse_args()

    imports, exports = read_tables(args.objdump, args.binary)
    failures = []
    foreign = sorted(set(imports) - SYSTEM_DLLS)
    if foreign:
        failures.append(f"needs DLLs that Windows does not have: {', '.join(foreign)}")
    if not imports:
        failures.append("imports no DLL at all: objdump output not understood")
    missing = sorted(set(args.exports) - set(exports))
    extra = sorted(set(exports) - set(args.exports))
    if missing:
        failures.append(f"does not export: {', '.join(missing)}")
    if extra:
        failures.append(f"exports beyond the list: {', '.join(extra)}")
    for failure in failures:
        print(f"{args.binary}: {failure}", file=sys.stderr)
    if not failures:
        print(f"{args.binary}: imports {', '.join(sorted(set(imports)))}; "
              f"exports {', '.join(sorted(exports)) or 'nothing'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
