"""The package as a user meets it: importable with its help from the build tree and from an
installed prefix."""

import os
import subprocess
import sys

import harness

BUILD = os.environ["KERBIT_BUILD_DIR"]
INSTALL_DIR = os.environ["KERBIT_PYTHON_INSTALL_DIR"]


def help_text(pythonpath):
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment.update(PYTHONPATH=pythonpath, PAGER="cat")
    return subprocess.run([sys.executable, "-c", "import kerbit; print(kerbit.__file__); "
                           "help(kerbit)"], env=environment, capture_output=True, check=True,
                          text=True).stdout


def test_help_from_the_build_tree():
    text = help_text(os.path.join(BUILD, "python"))
    assert text.startswith(os.path.join(BUILD, "python", "kerbit", "__init__.py"))
    assert "Kerbit test chips from Python" in text and "class Board" in text
    assert "test_defects(self" in text


def test_help_from_an_installed_prefix():
    folder = harness.Folder(prefix="kerbit-install-")
    prefix = folder.path("prefix")
    subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", BUILD, "--prefix", prefix, "--component", "python"],
                   check=True, capture_output=True)
    installed = os.path.join(prefix, INSTALL_DIR)
    assert sorted(os.listdir(os.path.join(installed, "kerbit"))) == sorted(
        name for name in os.listdir(os.path.join(BUILD, "python", "kerbit"))
        if name != "__pycache__")
    text = help_text(installed)
    assert text.startswith(os.path.join(installed, "kerbit", "__init__.py"))
    assert "class TstFile" in text


def test_every_status_of_the_header_has_its_name():
    import re
    import kerbit
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "kerbit", "Kerbit.h")) as file:
        header = file.read()
    statuses = {int(number): name
                for name, number in re.findall(r"\b(KERBIT_[A-Z_]+) = (\d+)", header)}
    assert kerbit.STATUS_NAMES == statuses


def test_the_stubs_name_exactly_what_the_package_exports():
    # stubtest's allowlist spares the pybind11 classes themselves, so their presence is
    # checked here.
    import ast
    import kerbit
    stub_path = os.path.join(os.path.dirname(kerbit.__file__), "__init__.pyi")
    with open(stub_path) as file:
        tree = ast.parse(file.read())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets)
    assert {name for name in names if not name.startswith("_")} == set(kerbit.__all__)
