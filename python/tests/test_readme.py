"""The README's Python, and docs/python.md as a new user follows it: its shell commands (the module from the build
folder, then installed into a virtual environment), then each of its Python examples, run by
the environment they made, in a folder laid out as the repository. Blocks fenced `bash` (a job
for a batch system) are shown, not run."""

import importlib.util
import os
import re
import subprocess
import sys

import trcx
from conftest import EXAMPLE, SOURCE_DIR, ResBytes


def blocks(text, language):
    return re.findall(rf"^```{language}\n(.*?)^```$", text, re.S | re.M)


def test_the_readme_python_runs_as_written():
    readme = (SOURCE_DIR / "README.md").read_text()
    one_file, spread = blocks(readme, "python")
    points = len(trcx.load(SOURCE_DIR / "examples" / "SCAN01.RES").points())
    for code in (one_file, spread):
        if "import distributed" in code and importlib.util.find_spec("distributed") is None:
            continue  # CI installs python3-distributed
        run = subprocess.run([sys.executable, "-c", code], cwd=SOURCE_DIR, capture_output=True,
                             text=True, timeout=120)
        assert run.returncode == 0, run.stderr
        assert run.stdout.splitlines()[-1] == f"{points} points"
        if code is one_file:
            assert run.stdout.startswith(
                "PHASE NOISE  10 MHZ OCXO  S/N 4417 10000000.0 1996-03-14 09:27:05\n")


def test_the_python_guide_runs_as_written(tmp_path, full_path):
    guide = (SOURCE_DIR / "docs" / "python.md").read_text()
    from_build, install = blocks(guide, "sh")
    examples = blocks(guide, "python")
    assert len(examples) == 6

    (tmp_path / "examples").symlink_to(SOURCE_DIR / "examples")
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "default").symlink_to(os.environ["TRCX_BUILD_DIR"])
    cmake_dir = os.path.dirname(os.environ["CMAKE_COMMAND"])
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env["PATH"] = cmake_dir + os.pathsep + env["PATH"]
    # The module is built for the interpreter the tests run with; the guide names Debian's.
    shell = {}
    for name, commands in (("from build", from_build), ("install", install)):
        shell[name] = subprocess.run(
            ["bash", "-euc", commands.replace("/usr/bin/python3", sys.executable)],
            cwd=tmp_path, env=env, check=True, capture_output=True, text=True).stdout
    assert shell["from build"] == trcx.__version__ + "\n"
    venv_python = tmp_path / ".venv" / "bin" / "python"
    where = subprocess.run([venv_python, "-c", "import trcx; print(trcx.__file__)"], env=env,
                           cwd="/", check=True, capture_output=True, text=True).stdout
    site = os.path.dirname(where.strip())
    assert site.startswith(str(tmp_path / ".venv" / "lib")), where
    assert os.path.exists(os.path.join(site, "trcx.pyi"))
    assert os.path.exists(os.path.join(site, "trcx.py"))

    outputs = []
    for code in examples:
        if "import distributed" in code and importlib.util.find_spec("distributed") is None:
            outputs.append(None)  # CI installs python3-distributed; the pickling tests say so
            continue
        run = subprocess.run([venv_python, "-c", code], cwd=tmp_path, env=env,
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 0, run.stderr
        outputs.append(run.stdout)
    tour, text, archives, figures, spread, scan = outputs

    assert (tmp_path / "build" / "SCAN01.TXT").read_bytes() == \
        (SOURCE_DIR / "examples" / "SCAN01.TXT").read_bytes()
    assert tour.splitlines()[-1] == "ok"
    assert text.splitlines() == ["PR\u00dcFLING \u00d6L 25\u00b0C", "PR\\x9aFLING \\x99L 25\u00f8C"]
    assert "No such file or directory: 'examples/MISSING.RES'" in archives
    m = trcx.load(SOURCE_DIR / "examples" / "SCAN01.RES")
    assert str(m.spot_noise()) in figures
    if spread is not None:
        assert f"examples/SCAN01.RES   {m.spot_noise(1e3):.5f}\n" in spread
        # The same on an archive of every layout: both tables, FFT alone, HF alone (no 1 kHz),
        # and the full example, whose 1 kHz lies in a gap.
        layouts = tmp_path / "layouts"
        layouts.mkdir()
        example = ResBytes(EXAMPLE.read_bytes())
        fft_only, hf_only = ResBytes(example), ResBytes(example)
        for segment in range(3):
            fft_only.set_tag("HF", segment, 0, 1e300)
        for segment in range(6):
            hf_only.set_tag("FFT", segment, 0, 1e300)
        for name, data in (("BOTH", example), ("FFT", fft_only), ("HF", hf_only)):
            (layouts / f"{name}.RES").write_bytes(data)
        (layouts / "GAPS.RES").write_bytes(full_path.read_bytes())
        code = examples[4].replace('trcx.find("examples")', 'trcx.find("layouts")')
        run = subprocess.run([venv_python, "-c", code], cwd=tmp_path, env=env,
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 0, run.stderr
        assert re.search(r"layouts/GAPS.RES +NaN\n", run.stdout), run.stdout
        assert re.search(r"layouts/HF.RES +NaN\n", run.stdout), run.stdout
        assert re.search(rf"layouts/FFT.RES +{m.spot_noise(1e3):.5f}\n", run.stdout), run.stdout
    image = (tmp_path / "build" / "scan01-python.png").read_bytes()
    assert image.startswith(b"\x89PNG\r\n\x1a\n") and len(image) > 20000
    # The archive's summary: a line per file and kind, and a line per spur.
    points = m.points()
    for kind in ("FFT", "HF"):
        assert re.search(rf"{kind}\s+{(points['kind'] == kind).sum()}\s", scan), scan
    assert scan.count(" True") == points["spur"].sum() > 0, scan
