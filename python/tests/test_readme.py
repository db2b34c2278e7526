"""The README's Python section as a new user follows it: its install commands, then each of its
Python examples, run by the environment they made, in a folder laid out as the repository."""

import os
import re
import subprocess
import sys

import trcx
from conftest import SOURCE_DIR


def python_section():
    readme = (SOURCE_DIR / "README.md").read_text()
    start = readme.index("## Python: `import trcx`")
    return readme[start:readme.index("\n## ", start + 1)]


def blocks(section, language):
    return re.findall(rf"^```{language}\n(.*?)^```$", section, re.S | re.M)


def test_the_readme_python_section_runs_as_written(tmp_path):
    section = python_section()
    install, = blocks(section, "sh")
    examples = blocks(section, "python")
    assert len(examples) == 2

    (tmp_path / "examples").symlink_to(SOURCE_DIR / "examples")
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "default").symlink_to(os.environ["TRCX_BUILD_DIR"])
    cmake_dir = os.path.dirname(os.environ["CMAKE_COMMAND"])
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env["PATH"] = cmake_dir + os.pathsep + env["PATH"]
    # The module is built for the interpreter the tests run with; the README names Debian's.
    subprocess.run(["bash", "-euc", install.replace("/usr/bin/python3", sys.executable)],
                   cwd=tmp_path, env=env, check=True, capture_output=True)
    venv_python = tmp_path / ".venv" / "bin" / "python"
    where = subprocess.run([venv_python, "-c", "import trcx; print(trcx.__file__)"], env=env,
                           cwd="/", check=True, capture_output=True, text=True).stdout
    site = os.path.dirname(where.strip())
    assert site.startswith(str(tmp_path / ".venv" / "lib")), where
    assert os.path.exists(os.path.join(site, "trcx.pyi"))

    outputs = []
    for code in examples:
        run = subprocess.run([venv_python, "-c", code], cwd=tmp_path, env=env,
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        outputs.append(run.stdout)
    assert (tmp_path / "build" / "SCAN01.TXT").read_bytes() == \
        (SOURCE_DIR / "examples" / "SCAN01.TXT").read_bytes()
    image = (tmp_path / "build" / "scan01-python.png").read_bytes()
    assert image.startswith(b"\x89PNG\r\n\x1a\n") and len(image) > 20000
    # The archive's summary: a line per file and kind, and a line per spur.
    points = trcx.load(SOURCE_DIR / "examples" / "SCAN01.RES").points()
    for kind in ("FFT", "HF"):
        assert re.search(rf"{kind}\s+{(points['kind'] == kind).sum()}\s", outputs[1]), outputs[1]
    assert outputs[1].count(" True ") == points["spur"].sum() > 0, outputs[1]
