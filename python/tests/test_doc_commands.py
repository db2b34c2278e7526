"""The shell commands the README, docs/*.md and the manual pages show, run as a reader runs them:
each by bash on its own, one after the other, in a folder laid out as the docs assume (an
`archive/` of year folders holding a file cut short and a translation the DOS program left,
`examples/SCAN01.RES`, the limit line `docs/scan01-mask.csv`), with the built programs first on
the PATH. Where a doc shows what a command prints, the command must print that, standard output
and standard error as a terminal shows them together, a line `...` standing for any lines; every
command must exit as the archive says (0, or 1 where the damaged file fails the run) and leave
the files it names.

What counts as a command:
- in Markdown, each line of a block fenced `sh`; each `$ ` line of an unlabelled block, the lines
  below it up to the next `$ ` being what it prints (no line: it prints nothing); and an inline
  `resdump ...` or `trcxlate ...` with arguments, unless a placeholder (an upper-case word such
  as ARCHIVE, or `...`) makes it a synopsis;
- in a manual page, each line of the EXAMPLES block, and each command of a line-broken run of
  them (`*resdump ...*++`).
Blocks fenced `python` are test_readme.py's. Blocks fenced `bash` (a batch job) are shown, not
run, as there; indented blocks are synopses; unlabelled blocks without a prompt are text (a
diagram, an excerpt of output). NOT_RUN names every command left out and why.
"""

import difflib
import os
import re
import shlex
import shutil
import sqlite3
import struct
import subprocess

import pytest
from conftest import EXAMPLE, SOURCE_DIR, run

DOCS = ["README.md", *sorted(f"docs/{p.name}" for p in (SOURCE_DIR / "docs").glob("*.md")),
        "man/resdump.1.scd", "man/trcxlate.1.scd"]

NOT_RUN = {
    "./quickstart.sh": "installs Debian packages with apt-get (sudo) and builds the programs again",
    "cmake --workflow --preset test": "builds and runs the whole suite again, this test among it",
    "apt-get install g++-mingw-w64-x86-64-posix wine wine64": "installs packages",
    "cmake --workflow --preset windows": "the Windows build of the whole project, under Wine",
    ".ci/cross windows": "the Windows build of the whole project, then compared with this one",
    "PYTHONPATH=build/default/python /usr/bin/python3 -c 'import trcx; print(trcx.__version__)'":
        "test_readme.py runs it and compares what it prints",
    "/usr/bin/python3 -m venv --system-site-packages --without-pip .venv":
        "test_readme.py makes the environment and runs the guide's examples in it",
    "cmake --install build/default --component python --prefix .venv":
        "test_readme.py installs the module and checks where it went",
}

# The archive holds one file that cannot be translated, as the README's check finds: a run that
# has to translate it fails (resdump(1): exit status 1 when any file failed).
FAILS_FOR_THE_CUT_FILE = {
    "resdump translate archive -o translations",
    "resdump verify archive --translations translations",
    "resdump csv archive -o all.csv",
    "resdump envelope archive --by folder --per-decade 3 --outliers 3",
    "resdump hdf5 archive -o archive.h5",
    "resdump mat archive -o archive.mat",
}
# The README's lot holds a unit made high in one decade: a run that names it fails, as an
# outlier fails resdump envelope.
FAILS_FOR_THE_OUTLIER = {"resdump envelope lot --per-decade 1 --outliers 3"}

SUBCOMMANDS = {"info", "check", "csv", "json", "translate", "verify", "plot", "analyze", "catalog",
               "envelope", "report", "hdf5", "mat"}
PLACEHOLDER = re.compile(r"\.\.\.|(?<![\w.])[A-Z][A-Z_]{2,}(?![\w.])")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)
YEARS = (1994, 1995, 1996, 1997)
DEFAULT_IMAGE = (1200, 750)  # plot.md: --size is 1200x750 by default


class Command:
    def __init__(self, doc, text, shown=None):
        self.doc, self.text, self.shown = doc, text, shown  # shown: the lines it prints, or None

    def __repr__(self):
        return f"{self.doc}: {self.text}"


def without_comment(line):
    """The line up to a `#` that starts a shell comment (outside quotes, after a blank)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip()
    return line.rstrip()


def complete(command):
    if command.endswith("\\"):
        return False
    try:
        shlex.split(command, comments=True)
        return True
    except ValueError:  # a quote still open: the command goes on on the next line
        return False


def transcript(doc, body):
    lines = body.splitlines()
    assert lines[0].startswith("$ "), f"{doc}: a block of `$ ` commands starts with output"
    commands, i = [], 0
    while i < len(lines):
        text = lines[i][2:]
        i += 1
        while not complete(text):
            text += "\n" + lines[i]
            i += 1
        shown = []
        while i < len(lines) and not lines[i].startswith("$ "):
            shown.append(lines[i])
            i += 1
        commands.append(Command(doc, without_comment(text), shown))
    return commands


def markdown_commands(doc, text):
    found = []
    for m in FENCE.finditer(text):
        language, body = m.groups()
        if language == "sh":
            for line in re.sub(r"\\\n", "", body).splitlines():
                if without_comment(line):
                    found.append((m.start(), Command(doc, without_comment(line))))
        elif language == "" and re.search(r"^\$ ", body, re.M):
            found += [(m.start(), c) for c in transcript(doc, body)]
    prose = FENCE.sub(lambda m: " " * len(m.group()), text)
    for m in re.finditer(r"`([^`]+)`", prose):
        words = m.group(1).split()
        if (words[0] in ("resdump", "trcxlate") and len(words) > 1
                and not (len(words) == 2 and words[1] in SUBCOMMANDS)
                and not PLACEHOLDER.search(m.group(1))):
            found.append((m.start(), Command(doc, " ".join(words))))
    return [c for _, c in sorted(found, key=lambda f: f[0])]


def manual_commands(doc, text):
    found = []
    examples = re.search(r"^# EXAMPLES\n(.*?)(?=^# |\Z)", text, re.S | re.M)
    for m in FENCE.finditer(examples.group(1) if examples else ""):
        found += [(examples.start(1) + m.start(), Command(doc, line))
                  for line in m.group(2).splitlines() if line.strip()]
    for m in re.finditer(r"^\t*(?:\*[^*\n]+\*\+\+\n\t*)+\*[^*\n]+\*$", text, re.M):
        found += [(m.start(), Command(doc, c)) for c in re.findall(r"\*([^*\n]+)\*", m.group())]
    return [c for _, c in sorted(found, key=lambda f: f[0])]


def doc_commands(doc):
    text = (SOURCE_DIR / doc).read_text()
    return manual_commands(doc, text) if doc.endswith(".scd") else markdown_commands(doc, text)


ALL = {doc: doc_commands(doc) for doc in DOCS}
RUN = {doc: [c for c in commands if c.text not in NOT_RUN] for doc, commands in ALL.items()}


def lay_out(folder, files_per_year):
    """The folder the docs assume. The README's archive has 2008 files (its counts are theirs):
    year folders of the generated example, each file with a serial number of its own in its
    title, archive/1996/SCAN01.RES with the CR LF translation the DOS program left beside it,
    archive/1997/COPY.RES, a copy of it, and archive/1997/CUT.RES, one cut short at 2000 bytes,
    inside its FFT trace block."""
    (folder / "examples").mkdir()
    shutil.copyfile(EXAMPLE, folder / "examples" / "SCAN01.RES")
    (folder / "docs").mkdir()
    shutil.copyfile(SOURCE_DIR / "docs" / "scan01-mask.csv", folder / "docs" / "scan01-mask.csv")
    archive = folder / "archive"
    for year in YEARS:
        (archive / str(year)).mkdir(parents=True)
    generated = archive / "1996" / "SCAN01.RES"
    run("MAKE_EXAMPLE", generated)
    data = generated.read_bytes()
    (archive / "1996" / "SCAN01.TXT").write_bytes(
        (SOURCE_DIR / "examples" / "SCAN01.TXT").read_bytes().replace(b"\n", b"\r\n"))
    (archive / "1997" / "CUT.RES").write_bytes(data[:2000])
    (archive / "1997" / "COPY.RES").write_bytes(data)
    for year in YEARS:
        made = len(list((archive / str(year)).glob("*.RES")))
        for n in range(files_per_year - made):
            serial = f"S/N {(year - YEARS[0]) * 1000 + n:04d}".encode()
            (archive / str(year) / f"M{n:04d}.RES").write_bytes(data.replace(b"S/N 4417", serial))


def results(folder, under="archive"):
    return sorted(p.relative_to(folder).as_posix() for p in (folder / under).rglob("*.RES"))


def png_size(path):
    data = path.read_bytes()
    return struct.unpack(">II", data[16:24]) if data.startswith(b"\x89PNG\r\n\x1a\n") else None


def afterwards(command, folder, output):
    """What the files a command names, or what it printed, must be where the doc shows no
    output (or beyond what it shows): problems, as lines."""
    problems = []
    words = shlex.split(command, comments=True)
    named = []
    if words[0] == "resdump" and "-o" in words:
        named.append(words[words.index("-o") + 1])
    if words[0] == "trcxlate" and len(words) > 2:
        named.append(words[2])
    for name in named:
        path = folder / name
        if not path.exists():
            problems.append(f"it wrote no {name}")
        elif name.endswith(".png") and "--size" not in words and png_size(path) != DEFAULT_IMAGE:
            problems.append(f"{name} is no PNG image of {DEFAULT_IMAGE} pixels")
        elif words[0] == "trcxlate" and words[1] == "examples/SCAN01.RES" and \
                path.read_bytes() != (SOURCE_DIR / "examples" / "SCAN01.TXT").read_bytes():
            problems.append(f"{name} is not the example's committed translation")

    files = results(folder)
    one_year = [f for f in files if f.startswith("archive/1996/")]
    if command == "resdump translate archive -o translations":
        if (folder / "translations/1996/SCAN01.TXT").read_bytes() != \
                (SOURCE_DIR / "examples" / "SCAN01.TXT").read_bytes():
            problems.append("translations/1996/SCAN01.TXT is not the example's translation")
        if (folder / "translations/1997/CUT.TXT").exists():
            problems.append("the file cut short has a translation")
    if command == "resdump verify archive --translations translations":
        # Every file the line before translated has its translation found, and it is today's.
        summary = f"{len(files)} files: {len(files) - 1} ok, 0 differ, 0 without translation, " \
                  "1 failed, 0 skipped"
        if summary not in output:
            problems.append(f"no summary {summary!r}")
    if command == "resdump verify archive/1996 --translations translations/1996":
        summary = f"{len(one_year)} files: {len(one_year)} ok, 0 differ, " \
                  "0 without translation, 0 failed, 0 skipped"
        if summary not in output:
            problems.append(f"no summary {summary!r}")
    if command == "resdump csv archive -o all.csv":
        # One table, each file's rows those the file alone gives, after its name.
        alone = run("RESDUMP", "csv", folder / "examples" / "SCAN01.RES").stdout.decode()
        header, *rows = alone.splitlines()
        with open(folder / "all.csv") as table:
            lines = table.read().splitlines()
        if lines[0] != "file," + header:
            problems.append(f"all.csv begins {lines[0]!r}, not 'file,{header}'")
        mine = [line.split(",", 1)[1] for line in lines
                if line.startswith("archive/1996/SCAN01.RES,")]
        if mine != rows:
            problems.append("archive/1996/SCAN01.RES's rows in all.csv are not the example's")
    if command.startswith("resdump catalog archive -o archive.sqlite"):
        with sqlite3.connect(folder / "archive.sqlite") as db:
            paths = [p for (p,) in db.execute("select path from files order by rowid")]
        if sorted(paths) != files:
            problems.append("the catalogue's files are not the archive's")
    if command.startswith("sqlite3 archive.sqlite") and "rms_jitter_s > 1e-12" in command:
        # Every file that can be translated is the example, whose jitter over 12 kHz to 20 MHz
        # is 1.01 ps (the README's analyze line): every one of them is over 1 ps.
        rows = [line.rpartition("|")[::2] for line in output.splitlines()]
        if sorted(path for path, _ in rows) != [f for f in files if not f.endswith("CUT.RES")] \
                or not all(re.fullmatch(r"[0-9.e+-]+", j) and float(j) > 1e-12 for _, j in rows):
            problems.append("the query does not list each translated file over 1 ps")
    if command == "resdump hdf5 archive -o archive.h5":
        import h5py
        with h5py.File(folder / "archive.h5", "r") as f:
            paths = []
            f.visititems(lambda name, o: paths.append(o.attrs["path"]) if "path" in o.attrs
                         else None)
        if sorted(paths) != [p for p in files if not p.endswith("CUT.RES")]:
            problems.append("archive.h5's groups are not the archive's files but the cut one")
    if command == "resdump --version":
        version = re.search(r"project\(trcxlate VERSION (\S+)",
                            (SOURCE_DIR / "CMakeLists.txt").read_text()).group(1)
        if output != f"resdump {version}\n":
            problems.append(f"it does not print the project version {version}")
    return problems


def matches(shown, output):
    pattern = "".join(r"(?:[^\n]*\n)*?" if line.strip() == "..." else re.escape(line) + r"\n"
                      for line in shown)
    return re.fullmatch(pattern, output) is not None


def not_runnable(command):
    """Why the command cannot run in this build or on this machine, or None."""
    first = command.split()[0]
    if first == "sqlite3" and shutil.which("sqlite3") is None:
        return "sqlite3 is not installed (Debian's sqlite3)"
    if first == "sqlite3" and os.environ.get("RESDUMP_SQLITE") != "1":
        return "resdump is built without SQLite (-DTRCX_SQLITE=OFF)"
    if command.startswith("resdump plot") and os.environ.get("RESDUMP_PLOT") != "1":
        return "resdump is built without plot (-DTRCX_PLOT=OFF)"
    if command.startswith("resdump hdf5") and os.environ.get("RESDUMP_HDF5") != "1":
        return "resdump is built without HDF5 (-DTRCX_HDF5=OFF)"
    if command.startswith("resdump mat") and os.environ.get("RESDUMP_MAT") != "1":
        return "resdump is built without matio (-DTRCX_MATIO=OFF)"
    if command.startswith("resdump catalog") and ".sqlite" in command and \
            os.environ.get("RESDUMP_SQLITE") != "1":
        return "resdump is built without SQLite (-DTRCX_SQLITE=OFF)"
    return None


def shown_briefly(text, lines=20):
    cut = text.splitlines()
    more = f"\n      ... and {len(cut) - lines} lines more" if len(cut) > lines else ""
    return "\n".join("      " + line for line in cut[:lines]) + more


def run_commands(commands, folder):
    env = dict(os.environ)
    env["PATH"] = os.environ["TRCX_BUILD_DIR"] + os.pathsep + env["PATH"]
    failures, left_out = [], []
    for command in commands:
        reason = not_runnable(command.text)
        if reason:
            left_out.append(f"{command}: {reason}")
            continue
        done = subprocess.run(["bash", "-c", command.text], cwd=folder, env=env, timeout=120,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = done.stdout.decode(errors="backslashreplace")
        expected = 1 if command.text in FAILS_FOR_THE_CUT_FILE | FAILS_FOR_THE_OUTLIER else 0
        problems = []
        if done.returncode != expected:
            problems.append(f"it exited with {done.returncode}, not {expected}")
        printed = "it printed:\n" + shown_briefly(output)
        if command.shown is not None and not matches(command.shown, output):
            diff = difflib.unified_diff(command.shown, output.splitlines(), "as the doc shows",
                                        "as printed", lineterm="", n=1)
            printed = "it printed what the doc does not show:\n" + shown_briefly("\n".join(diff))
        try:
            problems += afterwards(command.text, folder, output)
        except (OSError, IndexError, sqlite3.Error) as e:  # a file it should have written
            problems.append(f"what it wrote cannot be read: {e}")
        if problems or not printed.startswith("it printed:"):
            failures.append(f"{command}\n  " + "\n  ".join(problems + [printed]))
    return failures, left_out


@pytest.mark.parametrize("doc", [doc for doc, commands in RUN.items() if commands])
def test_the_docs_commands_run_as_shown(doc, tmp_path):
    lay_out(tmp_path, 502 if doc == "README.md" else 3)
    try:
        failures, left_out = run_commands(RUN[doc], tmp_path)
    finally:
        shutil.rmtree(tmp_path)  # the README's archive translated is some hundred megabytes
    if failures:
        pytest.fail("\n\n".join(failures), pytrace=False)
    if left_out:
        pytest.skip("not run: " + "; ".join(left_out))


def test_what_is_left_out_is_shown_somewhere():
    shown = {c.text for commands in ALL.values() for c in commands}
    assert set(NOT_RUN) - shown == set()
    # The docs every reader starts from have commands this test runs.
    assert RUN["README.md"] and RUN["man/resdump.1.scd"] and RUN["docs/plot.md"]


def test_the_trcxlate_manual_shows_what_trcxlate_prints(tmp_path):
    """trcxlate(1) has no EXAMPLES: its blocks are what a run prints and an excerpt of the
    example's translation (its header, then lines in the translation's order)."""
    progress, excerpt = FENCE.findall((SOURCE_DIR / "man" / "trcxlate.1.scd").read_text())
    done = run("TRCXLATE", EXAMPLE, tmp_path / "SCAN01.TXT")
    assert done.stdout.decode() == progress[1]
    translation = (tmp_path / "SCAN01.TXT").read_text().splitlines()
    shown = excerpt[1].splitlines()
    assert translation[:6] == shown[:6]
    rest = iter(translation[6:])  # each line found after the one before it
    assert all(line in rest for line in shown[6:]), "not the translation's lines, in its order"


@pytest.mark.skipif(os.environ.get("RESDUMP_PLOT") != "1", reason="resdump is built without plot")
def test_the_plot_guide_quotes_its_legends(tmp_path):
    """The legends docs/plot.md quotes are those of the example's images it shows, drawn as SVG
    to read their text."""
    guide = " ".join((SOURCE_DIR / "docs" / "plot.md").read_text().split())
    for quote, options in (
            ("integrated 1 Hz to 40 MHz: -83.9 dBc, 0.00517° rms, 1.44 ps rms jitter",
             ["--annotate"]),
            ("mask fails, worst margin -4.7 dB at 10.1 Hz, 4 spurs above it",
             ["--annotate", "--mask", SOURCE_DIR / "docs" / "scan01-mask.csv"])):
        assert f"`{quote}`" in guide
        image = tmp_path / "legend.svg"
        run("RESDUMP", "plot", EXAMPLE, *options, "-o", image, "--overwrite")
        assert quote in image.read_text(), (quote, options)
