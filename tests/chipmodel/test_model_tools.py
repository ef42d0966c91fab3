"""The chip-model tools' standard options: --help, --version and a refused command line."""

import os
import subprocess
import unittest

TOOLS = {name: os.environ[variable] for name, variable in
         (("chipmodel-dump", "CHIPMODEL_DUMP"), ("chipmodel-coverage", "CHIPMODEL_COVERAGE"))}


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=60)


class StandardOptions(unittest.TestCase):
    def test_help_version_and_usage_errors(self):
        for name, program in TOOLS.items():
            with self.subTest(name):
                help_text = run(program, "--help")
                self.assertEqual((help_text.returncode, help_text.stderr), (0, ""))
                self.assertTrue(help_text.stdout.startswith(f"Usage: {name} "))
                self.assertIn("Examples:", help_text.stdout)
                self.assertTrue(all(len(line) < 80 for line in help_text.stdout.splitlines()))
                version = run(program, "--version")
                self.assertRegex(version.stdout, rf"^{name} \d+\.\d+\.\d+\n$")
                refused = run(program, "no-such-setting")
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assertIn(f"Try '{name} --help'.", refused.stderr)


if __name__ == "__main__":
    unittest.main()
