"""The installed Debian packages, used from /usr as a user would: run by package-test.sh
after apt-get has installed them. KERBIT_PACKAGE_FILES names a file listing every path the
packages installed (dpkg -L), KERBIT_VERSION their version."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import installed

SOURCE_DIR = os.environ["KERBIT_SOURCE_DIR"]
PACKAGE_FILES = os.environ["KERBIT_PACKAGE_FILES"]
EXAMPLES = "/usr/share/doc/kerbit-common/examples"
JAR = "/usr/share/java/kerbit.jar"
VERSION = os.environ["KERBIT_VERSION"]


def program(name):
    return os.path.join("/usr/bin", name)


class InstalledPackagesTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kerbit-packages-")
        with open(PACKAGE_FILES, encoding="utf-8") as file:
            cls.paths = [line.rstrip("\n") for line in file if line.strip()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_kerbittest_lists_the_circuits(self):
        result = harness.run(program("kerbittest"), ["-list"])
        self.assertResult(result, stdout=harness.golden(
            os.path.join(SOURCE_DIR, "tests", "cli", "test_listings.py"), "list.txt"),
            stderr="", status=0)

    def test_the_main_job_on_the_installed_programs(self):
        results = os.path.join(self.scratch, "c17.tst")
        result = harness.run(program("kerbitsim"),
                             ["--", program("kerbittest"), "-circuit", "16", "-all_defects",
                              "-tst", results, os.path.join(EXAMPLES, "c17.tst")], timeout=300)
        self.assertEqual(result.status, 0, result.describe())
        with open(results, encoding="ascii") as file:
            self.assertIn("53 / 126 = 42.063492 %", file.read())
        if os.path.exists(program("kerbitreport")):
            report = os.path.join(self.scratch, "report")
            result = harness.run(program("kerbitreport"),
                                 ["--circuit", "16", "--voltage", results, "--output", report],
                                 timeout=300)
            self.assertEqual(result.status, 0, result.describe())
            self.assertTrue(os.path.isfile(os.path.join(report, "report.html")))

    def test_kerbitsim_finds_its_preload_library(self):
        result = harness.run(program("kerbitsim"),
                             ["--boards", "2", "--", program("kerbittest"), "-devlist"])
        self.assertResult(result, stdout="Kerbit0\nKerbit1\n", stderr="", status=0)

    def test_the_programs_tell_the_packages_version(self):
        for name in ("kerbitsim", "kerbitsweep", "kerbitreport", "chipmodel-spice", "kerbitlot",
                     "kerbitdiagnose"):
            with self.subTest(program=name):
                result = harness.run(program(name), ["--version"])
                self.assertEqual(result.status, 0, result.describe())
                self.assertEqual(result.stdout.decode().split("\n")[0], f"{name} {VERSION}")

    def test_java_needs_only_the_jar(self):
        classes = os.path.join(self.scratch, "classes")
        installed.compile_bridge_probe("javac", JAR, classes)
        command = installed.bridge_probe_command(
            "java", JAR, classes, os.path.join(self.scratch, "no-libraries"))
        installed.assert_bridge_probe_runs(self, program("kerbitsim"), command)
        installed.assert_jar_example_runs(self, program("kerbitsim"), "java", JAR,
                                          os.path.join(self.scratch, "no-libraries"))

    def test_c_programs_build_against_the_library(self):
        consumer = os.path.join(SOURCE_DIR, "kerbit", "consumer")
        build = os.path.join(self.scratch, "consumer")
        subprocess.run(["cmake", "-S", consumer, "-B", build, "-G", "Ninja"], check=True,
                       capture_output=True)
        subprocess.run(["cmake", "--build", build], check=True, capture_output=True)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "kerbit"], check=True,
                               capture_output=True, text=True).stdout.split()
        by_pkg_config = os.path.join(self.scratch, "consumer_pkgconfig")
        subprocess.run(["cc", os.path.join(consumer, "consumer.c"), *flags, "-o", by_pkg_config],
                       check=True, capture_output=True)
        for name in ("consumer_static", "consumer_shared", by_pkg_config):
            with self.subTest(consumer=os.path.basename(name)):
                result = harness.run(program("kerbitsim"),
                                     ["--", os.path.join(build, name)])
                self.assertRegex(result.stdout.decode(), r"^status 0 handle [1-9][0-9]*\n$")

    def test_python_imports_the_package(self):
        result = harness.run(program("kerbitsim"),
                             ["--boards", "2", "--", "/usr/bin/python3", "-c",
                              installed.PYTHON_PROBE], cwd=self.scratch)
        self.assertResult(result, stdout=installed.python_probe_output(
            "/usr/lib/python3/dist-packages"), status=0)

    def test_man_pages(self):
        pages = [path for path in self.paths if path.startswith("/usr/share/man/")
                 and os.path.isfile(path)]
        programs = [os.path.basename(path) for path in self.paths
                    if path.startswith("/usr/bin/")]
        for name in programs:
            with self.subTest(program=name):
                self.assertIn(f"/usr/share/man/man1/{name}.1.gz", pages)
        self.assertIn("/usr/share/man/man3/Kerbit.3.gz", pages)
        for page in pages:
            with self.subTest(page=page):
                installed.assert_man_page_clean(self, page, "mandoc", "groff")

    def test_udev_rule(self):
        self.assertIn("/usr/lib/udev/rules.d/60-kerbit.rules", self.paths)


if __name__ == "__main__":
    unittest.main()
