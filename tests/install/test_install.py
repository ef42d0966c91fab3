"""The install into a scratch prefix, used from there as a user would: every deliverable is
installed by a component, the installed programs, library bridge and jar work without the
build tree, and every installed man page is lint-clean."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

BUILD_DIR = os.environ["KERBIT_BUILD_DIR"]
CMAKE = harness.binary("CMAKE")
KERBITTEST = harness.binary("KERBITTEST")
SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))


def optional_binary(variable):
    """The program named by the variable, or None when this build has none."""
    return harness.binary(variable) if os.environ.get(variable) else None


class InstallTest(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kerbit-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        result = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def installed_files(self, folder):
        top = self.installed(folder)
        return sorted(os.path.relpath(os.path.join(root, name), top)
                      for root, _, names in os.walk(top) for name in names)

    def test_every_installed_file_belongs_to_a_component(self):
        unnamed = os.path.join(self.scratch, "unnamed")
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--component", "Unspecified",
                        "--prefix", unnamed], check=True, capture_output=True)
        self.assertFalse(os.path.exists(unnamed) and any(os.scandir(unnamed)),
                         "files installed without a component")

    def test_kerbittest_lists_as_the_build_tree_does(self):
        built = harness.run(KERBITTEST, ["-list"])
        installed = harness.run(self.installed("bin", "kerbittest"), ["-list"])
        self.assertResult(installed, stdout=built.stdout, stderr=built.stderr, status=0)

    @unittest.skipUnless(os.environ.get("KERBITSIM"), "no kerbitsim in this build")
    def test_kerbitsim_finds_its_preload_library(self):
        # No --shim and nothing of the build tree: kerbitsim finds the installed library from
        # its own folder, and the installed kerbittest sees the two boards.
        result = harness.run(self.installed("bin", "kerbitsim"),
                             ["--boards", "2", "--", self.installed("bin", "kerbittest"),
                              "-devlist"], cwd=self.scratch)
        self.assertResult(result, stdout="Kerbit0\nKerbit1\n", stderr="", status=0)

    @unittest.skipUnless(os.environ.get("JAVA") and os.environ.get("KERBITSIM"),
                         "no JNI bridge or no kerbitsim in this build")
    def test_java_finds_the_bridge_from_the_installed_jar(self):
        jars = [name for name in self.installed_files("share/java") if name.endswith(".jar")]
        self.assertIn("kerbit.jar", jars)
        self.assertTrue(os.path.islink(self.installed("share", "java", "kerbit.jar")),
                        "kerbit.jar is not the link to the versioned jar")
        jar = self.installed("share", "java", "kerbit.jar")
        classes = os.path.join(self.scratch, "classes")
        subprocess.run([harness.binary("JAVAC"), "-d", classes, "-cp", jar,
                        os.path.join(SOURCE_DIR, "java", "InstalledBridge.java")],
                       check=True, capture_output=True)
        # An empty library path: only the jar can lead the JVM to the bridge.
        empty = os.path.join(self.scratch, "no-libraries")
        os.makedirs(empty, exist_ok=True)
        java = [harness.binary("JAVA"), f"-Djava.library.path={empty}", "-cp",
                f"{jar}:{classes}", "InstalledBridge"]
        for boards, expected in (("1", "check 0 open 0 handle\n"), ("0", "check 0 open 17\n")):
            with self.subTest(boards=boards):
                result = harness.run(self.installed("bin", "kerbitsim"),
                                     ["--boards", boards, "--", *java], timeout=120)
                self.assertResult(result, stdout=expected, status=0)

    def test_every_program_has_a_lint_clean_man_page(self):
        pages = self.installed_files("share/man")
        programs = self.installed_files("bin")
        self.assertIn("man3/Kerbit.3", pages)
        for program in programs:
            self.assertIn(f"man1/{program}.1", pages, f"{program} has no man page")
        for page in pages:
            path = self.installed("share", "man", page)
            with self.subTest(page=page):
                for check in ([harness.binary("MANDOC"), "-T", "lint", "-W", "style", path],
                              [harness.binary("GROFF"), "-ww", "-z", "-man", "-Tutf8", path]):
                    result = harness.run(check[0], check[1:])
                    self.assertResult(result, stdout="", stderr="", status=0)

    def test_udev_rule_docs_and_examples(self):
        rules = self.installed_files(os.environ["KERBIT_UDEV_RULES_DIR"])
        self.assertEqual(rules, ["60-kerbit.rules"])
        docs = self.installed_files(os.environ["KERBIT_DOC_DIR"])
        for expected in ("README.md", "tst-format.md", "examples/c17.tst"):
            self.assertIn(expected, docs)


if __name__ == "__main__":
    unittest.main()
