"""What ngspice gave for a deck, kept so that a deck already run is not run again.

ngspice is deterministic: the same program on the same deck gives the same figures. An entry
is keyed by ngspice's version line and the deck's whole text, so a deck that changes in any
byte, or another ngspice, misses and is run. An entry holds only what the check reads: the
printed operating-point lines of a DC deck, the data file of a transient.

The file is xz-compressed JSON lines, one entry a line, sorted by key, so that a refresh that
changes a few decks changes a few lines before compression.
"""

import hashlib
import json
import lzma
import os
import pathlib
import re
import tempfile

# The printed lines a DC result is read from (spice-check's VALUE_LINE).
PRINTED_VALUE = re.compile(r"\s*(y\d+|supply)_\d+ = \S+\s*$")


class CacheError(Exception):
    pass


def kept_printed(printed):
    """The lines of ngspice's printout the check reads, without its timings and notes."""
    return "".join(line + "\n" for line in printed.splitlines() if PRINTED_VALUE.match(line))


class NgspiceCache:
    def __init__(self, path, version):
        self.path = pathlib.Path(path)
        self.version = version
        self.entries = {}  # key -> {"printed": ..., "data": ...}
        self.used = set()
        self.hits = 0
        self.misses = 0
        if self.path.exists():
            self._read()

    def _read(self):
        try:
            with lzma.open(self.path, "rt", encoding="utf-8") as file:
                for number, line in enumerate(file, 1):
                    entry = json.loads(line)
                    if not isinstance(entry, dict) or not {"key", "printed", "data"} <= set(entry):
                        raise CacheError(f"{self.path}: line {number} is no cache entry")
                    self.entries[entry["key"]] = {"printed": entry["printed"],
                                                  "data": entry["data"]}
        except (OSError, lzma.LZMAError, EOFError, json.JSONDecodeError, UnicodeDecodeError) as e:
            raise CacheError(f"{self.path}: cannot read the ngspice cache: {e}")

    def key(self, deck):
        return hashlib.sha256((self.version + "\0" + deck).encode()).hexdigest()

    def get(self, deck):
        """(printed, data) as ngspice gave them for this deck, or None."""
        key = self.key(deck)
        entry = self.entries.get(key)
        if entry is None:
            self.misses += 1
            return None
        self.hits += 1
        self.used.add(key)
        return entry["printed"], entry["data"]

    def put(self, deck, printed, data):
        key = self.key(deck)
        self.entries[key] = {"printed": kept_printed(printed), "data": data}
        self.used.add(key)

    def write(self, keep_unused):
        """The entries this run used (and, with `keep_unused`, every other) put in place whole."""
        keys = sorted(k for k in self.entries if keep_unused or k in self.used)
        folder = self.path.parent
        folder.mkdir(parents=True, exist_ok=True)
        handle, temporary = tempfile.mkstemp(prefix="." + self.path.name + ".", suffix=".tmp",
                                             dir=folder)
        try:
            with os.fdopen(handle, "wb") as raw, lzma.open(raw, "wt", encoding="utf-8",
                                                           preset=9) as file:
                for key in keys:
                    file.write(json.dumps({"key": key, **self.entries[key]}, sort_keys=True))
                    file.write("\n")
            os.chmod(temporary, 0o644)
            os.replace(temporary, self.path)
        except BaseException:
            os.unlink(temporary)
            raise
