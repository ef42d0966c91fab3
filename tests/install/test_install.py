"""The install into a scratch prefix, used from there as a user would: every deliverable is
installed by a component, the installed programs, library bridge and jar work without the
build tree, and every installed man page is lint-clean."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import installed

BUILD_DIR = os.environ["KERBIT_BUILD_DIR"]
CMAKE = harness.binary("CMAKE")
KERBITTEST = harness.binary("KERBITTEST")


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
        installed.compile_bridge_probe(harness.binary("JAVAC"), jar, classes)
        command = installed.bridge_probe_command(harness.binary("JAVA"), jar, classes,
                                                 os.path.join(self.scratch, "no-libraries"))
        installed.assert_bridge_probe_runs(self, self.installed("bin", "kerbitsim"), command)
        installed.assert_jar_example_runs(self, self.installed("bin", "kerbitsim"),
                                          harness.binary("JAVA"), jar,
                                          os.path.join(self.scratch, "no-libraries"))

    @unittest.skipUnless(os.environ.get("KERBIT_PYTHON_INSTALL_DIR") and os.environ.get("KERBITSIM"),
                         "no Python package or no kerbitsim in this build")
    def test_python_imports_the_installed_package(self):
        package_dir = self.installed(os.environ["KERBIT_PYTHON_INSTALL_DIR"])
        result = harness.run(self.installed("bin", "kerbitsim"),
                             ["--boards", "2", "--", harness.binary("PYTHON"), "-c",
                              installed.PYTHON_PROBE], cwd=self.scratch,
                             extra_env={"PYTHONPATH": package_dir})
        self.assertResult(result, stdout=installed.python_probe_output(package_dir), status=0)

    def test_every_program_has_a_lint_clean_man_page(self):
        pages = self.installed_files("share/man")
        programs = self.installed_files("bin")
        self.assertIn("man3/Kerbit.3", pages)
        for program in programs:
            self.assertIn(f"man1/{program}.1", pages, f"{program} has no man page")
        for page in pages:
            with self.subTest(page=page):
                installed.assert_man_page_clean(self, self.installed("share", "man", page),
                                                harness.binary("MANDOC"), harness.binary("GROFF"))

    def test_udev_rule_docs_and_examples(self):
        rules = self.installed_files(os.environ["KERBIT_UDEV_RULES_DIR"])
        self.assertEqual(rules, ["60-kerbit.rules"])
        docs = self.installed_files(os.environ["KERBIT_DOC_DIR"])
        for expected in ("README.md", "tst-format.md", "examples/c17.tst"):
            self.assertIn(expected, docs)


if __name__ == "__main__":
    unittest.main()
