"""The package and its commands as `cmake --install` puts them under a prefix:
they run the system's Python whatever python3 comes first on PATH, find the
package under the prefix, say in one line what they need when pandas does not
import, and tools/uninstall takes every file away again."""

import os
import subprocess
import tomllib

import pytest

from conftest import ROOT, program

MESSAGE = "needs /usr/bin/python3 with the Debian packages python3-pandas and python3-matplotlib ("


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    build = program().parent
    if not (build / "cmake_install.cmake").is_file():
        pytest.skip(f"{build} is not a CMake build directory")
    prefix = tmp_path_factory.mktemp("install") / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True, stdout=subprocess.DEVNULL)
    return prefix


@pytest.fixture
def env(tmp_path):
    """The environment of a user whose python3 on PATH is another one, which
    the commands must not run."""
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "python3").write_text("#!/bin/sh\necho the python3 on PATH ran >&2\nexit 97\n")
    (elsewhere / "python3").chmod(0o755)
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return {**clean, "PATH": f"{elsewhere}:{clean['PATH']}"}


def test_every_entry_point_is_an_installed_command(prefix):
    with open(ROOT / "python" / "pyproject.toml", "rb") as f:
        scripts = tomllib.load(f)["project"]["scripts"]
    assert {"paddy-table", "paddy-plot"} <= set(scripts)
    for name in scripts:
        assert os.access(prefix / "bin" / name, os.X_OK), name
    modules = sorted(p.name for p in (ROOT / "python" / "paddy").glob("*.py"))
    installed = sorted(p.name for p in (prefix / "lib" / "python3" / "dist-packages" / "paddy").glob("*.py"))
    assert installed == modules


def test_commands_run_the_installed_package_with_the_system_python(prefix, env, example, tmp_path):
    done = subprocess.run([prefix / "bin" / "paddy-table", example / "WBAL.OUT"], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("run,item,date,value\n1,Soil H20 (start),2001-01-22,395.75")
    charts = tmp_path / "charts"
    done = subprocess.run([prefix / "bin" / "paddy-plot", example, "--out", charts], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (charts / "growth.png").stat().st_size > 0


@pytest.mark.parametrize("command", ["paddy-table", "paddy-plot"])
def test_without_pandas_a_command_says_what_it_needs(prefix, env, example, tmp_path, command):
    # A module named pandas, first on the path, that does not import.
    (tmp_path / "pandas.py").write_text('raise ImportError("hidden by the test", name="pandas")\n')
    done = subprocess.run(
        [prefix / "bin" / command, example / "SUMMARY.OUT"],
        capture_output=True,
        text=True,
        env={**env, "PYTHONPATH": str(tmp_path)},
        cwd=tmp_path,
    )
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr == f"{command}: {MESSAGE}hidden by the test)\n"


def test_uninstall_removes_every_installed_file(tmp_path):
    build = program().parent
    if not (build / "cmake_install.cmake").is_file():
        pytest.skip(f"{build} is not a CMake build directory")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True, stdout=subprocess.DEVNULL)
    listed = (prefix / "share" / "paddy" / "installed-files.txt").read_text().split()
    assert "bin/paddy" in listed and "lib/python3/dist-packages/paddy/reader.py" in listed
    assert sorted(listed) == sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file())
    # A command run once leaves Python's compiled modules beside the package.
    writes = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONDONTWRITEBYTECODE")}
    subprocess.run([prefix / "bin" / "paddy-table", "--help"], check=True, stdout=subprocess.DEVNULL, env=writes)
    assert (prefix / "lib" / "python3" / "dist-packages" / "paddy" / "__pycache__").is_dir()
    mine = prefix / "bin" / "my-own-tool"
    mine.write_text("kept\n")
    subprocess.run(["bash", ROOT / "tools" / "uninstall", prefix], check=True, stdout=subprocess.DEVNULL)
    left = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*"))
    assert left == ["bin", "bin/my-own-tool", "lib", "lib/python3", "lib/python3/dist-packages", "share", "share/doc"]


def test_the_installed_package_simulates_with_its_compiled_model(prefix, env, example, tmp_path):
    site = prefix / "lib" / "python3" / "dist-packages"
    script = (
        "import sys, paddy\n"
        "season = paddy.simulate(sys.argv[1])\n"
        "print(paddy._model.__file__)\n"
        "print(season.summary.equals(paddy.read(sys.argv[2])))\n"
    )
    done = subprocess.run(["/usr/bin/python3", "-c", script, prefix / "share" / "paddy" / "examples" / "lowland" /
                           "TLDS0101.RIX", example / "SUMMARY.OUT"], capture_output=True, text=True,
                          env={**env, "PYTHONPATH": str(site)}, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    module, same = done.stdout.split()
    assert module.startswith(str(site / "paddy" / "_model.")) and same == "True"
