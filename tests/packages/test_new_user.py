"""What a new user reads before anything runs: the README's install line and where it says the
tools are, and what the packages pull in. Each case is a paper cut someone hit."""

import os
import re
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["KERBIT_SOURCE_DIR"]
BUILD_DIR = os.environ["KERBIT_BUILD_DIR"]


def readme():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as file:
        return file.read()


def control_fields(package):
    """The fields of one binary package's stanza in debian/control."""
    with open(os.path.join(SOURCE_DIR, "debian", "control"), encoding="utf-8") as file:
        stanzas = file.read().split("\n\n")
    for stanza in stanzas:
        fields = dict(re.findall(r"^([\w-]+): *(.*(?:\n .*)*)", stanza, re.MULTILINE))
        if fields.get("Package") == package:
            return fields
    raise AssertionError(f"no package {package} in debian/control")


def relations(text):
    return [part.split()[0] for part in text.replace("\n", " ").split(",") if part.strip()]


class NewUserTest(unittest.TestCase):
    def test_the_install_line_leaves_out_the_debugging_symbols(self):
        text = readme()
        line = next(line for line in text.splitlines()
                    if "apt-get install" in line and "dpkg-buildpackage" not in line)
        command = re.search(r"apt-get install (.*?)(?:\s+#.*)?$", line).group(1)
        with tempfile.TemporaryDirectory() as folder:
            built = ["kerbit-tools_1.0_amd64.deb", "kerbit-tools-dbgsym_1.0_amd64.deb",
                     "libkerbit1_1.0_amd64.deb", "libkerbit1-dbgsym_1.0_amd64.deb",
                     "kerbit-common_1.0_all.deb"]
            for name in built:
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "kerbit"))
            chosen = subprocess.run(["bash", "-c", f"printf '%s\\n' {command}"],
                                    cwd=os.path.join(folder, "kerbit"), capture_output=True,
                                    text=True, check=True).stdout.split()
        self.assertEqual(sorted(chosen), sorted("../" + name for name in built
                                                if "-dbgsym_" not in name))

    def test_the_readme_names_where_each_chip_model_tool_is_built(self):
        text = readme()
        for tool in ("chipmodel-dump", "chipmodel-coverage", "chipmodel-spice"):
            with self.subTest(tool=tool):
                named = re.search(r"`build/default/(\S*/" + tool + r")\b", text)
                self.assertIsNotNone(named, f"the README does not say where {tool} is built")
                self.assertTrue(os.access(os.path.join(BUILD_DIR, named.group(1)), os.X_OK),
                                f"{named.group(1)} is not in the build")

    def test_what_the_packages_pull_in(self):
        for package, field, wanted in [("kerbit-tools", "Recommends", "kerbitsim"),
                                       ("python3-kerbit", "Suggests", "python3-pandas")]:
            with self.subTest(package=package, field=field):
                self.assertIn(wanted, relations(control_fields(package).get(field, "")))


if __name__ == "__main__":
    unittest.main()
