"""The exceptions of the kerbit package."""

import re
from typing import Optional


class KerbitError(Exception):
    """A call of the device library returned a status other than KERBIT_OK.

    ``call`` names the library function (``"kerbitOpen"``, ``"kerbitGetOutput"``...),
    ``status`` is its status number and ``status_name`` its name in ``Kerbit.h``
    (``"KERBIT_IO_FAILED"``); ``meaning`` says what it means.
    """

    def __init__(self, call: str, status: int, status_name: str, meaning: str) -> None:
        super().__init__(f"{call}: {status_name} ({status}): {meaning}")
        self.call = call
        self.status = status
        self.status_name = status_name
        self.meaning = meaning


_LINE_MESSAGE = re.compile(r"\s*Error(?: at line (\d+))?: (.*)!\s*$", re.DOTALL)


class TstError(Exception):
    """A TST file could not be read.

    ``message`` is the reader's message (``"Bad input vector"``), ``line`` the number of the
    offending line (None when the error has no line, such as a file that cannot be opened),
    ``text`` the message exactly as kerbittest prints it and ``status`` the exit status
    kerbittest ends with (14 for the file's content, 255 otherwise).
    """

    def __init__(self, text: str, line: int, status: int) -> None:
        self.text = text
        self.line: Optional[int] = line if line >= 0 else None
        self.status = status & 0xFF
        matched = _LINE_MESSAGE.match(text)
        self.message = matched.group(2) if matched else text.strip()
        super().__init__(text.strip())
