"""Checks shared by the tests of an installed Kerbit: the scratch-prefix install (tests/install)
and the installed Debian packages (tests/packages)."""

import gzip
import os
import subprocess

import harness

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
BRIDGE_PROBE = os.path.join(TESTS_DIR, "InstalledBridge.java")
# What InstalledBridge prints with one virtual board and with none.
BRIDGE_PROBE_CASES = (("1", "check 0 open 0 handle\n"), ("0", "check 0 open 17\n"))


def assert_man_page_clean(test, page, mandoc, groff):
    """mandoc's lint (style notes included) and groff's warnings say nothing about the page,
    plain or compressed as Debian installs it."""
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rb") as file:
        text = file.read()
    for check in ([mandoc, "-T", "lint", "-W", "style"], [groff, "-ww", "-z", "-man", "-Tutf8"]):
        result = subprocess.run(check, input=text, capture_output=True)
        test.assertEqual((result.returncode, result.stdout + result.stderr), (0, b""),
                         f"{check[0]} on {page}")


def compile_bridge_probe(javac, jar, folder):
    """Compiles InstalledBridge against the installed jar into folder."""
    subprocess.run([javac, "-d", folder, "-cp", jar, BRIDGE_PROBE], check=True,
                   capture_output=True)


def bridge_probe_command(java, jar, classes, empty_folder):
    """The JVM running InstalledBridge with nothing but the jar to lead it to the bridge: the
    library path is an empty folder."""
    os.makedirs(empty_folder, exist_ok=True)
    return [java, f"-Djava.library.path={empty_folder}", "-cp", f"{jar}:{classes}",
            "InstalledBridge"]


def assert_bridge_probe_runs(test, kerbitsim, command):
    for boards, expected in BRIDGE_PROBE_CASES:
        with test.subTest(boards=boards):
            result = harness.run(kerbitsim, ["--boards", boards, "--", *command], timeout=120)
            test.assertResult(result, stdout=expected, status=0)


def assert_jar_example_runs(test, kerbitsim, java, jar, empty_folder):
    """`java -jar kerbit.jar` runs the jar's example on one virtual board, finding the bridge
    from the jar alone (the library path is an empty folder)."""
    os.makedirs(empty_folder, exist_ok=True)
    result = harness.run(kerbitsim, ["--boards", "1", "--", java,
                                     f"-Djava.library.path={empty_folder}", "-jar", jar],
                         timeout=120)
    test.assertResult(result, status=0, stderr="")
    test.assertIn("1 1  0         1 *\n", result.stdout.decode())


# Imports the package kerbit and prints where it came from and the boards it sees.
PYTHON_PROBE = ("import os, kerbit; "
                "print(os.path.dirname(os.path.dirname(kerbit.__file__)), kerbit.devices())")


def python_probe_output(package_dir, boards=2):
    devices = ", ".join(f"('Kerbit{n}', '/dev/kerbit{n}')" for n in range(boards))
    return f"{package_dir} [{devices}]\n"
