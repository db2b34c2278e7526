"""An archive in one call: find() walks as resdump walks, load_many() loads on threads of its own
with failures as values, to_dataframe() gives the points resdump csv writes, catalog() a row per
file."""

import csv
import hashlib
import io
import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import trcx
from conftest import EXAMPLE, ResBytes, result_file, run


def resdump_walk(*names):
    """The files resdump check finds under names, in its order, and the lines of its walk."""
    r = run("RESDUMP", "check", "-q", "--jobs", "1", *names, check=False)
    files = [line.split(": ", 1)[0] for line in r.stdout.decode().splitlines()
             if ": note: " not in line]
    skipped = [line.removeprefix("resdump: ") for line in r.stderr.decode().splitlines()]
    return files, skipped, r.returncode


@pytest.fixture
def archive(tmp_path, full_path):
    """A tree with result files in any letter case, other files, a folder named like a result
    file, a loop, a second way into a folder, a link to nothing, a FIFO, and a folder whose path
    is too long to reach."""
    root = tmp_path / "archive"
    cut = ResBytes(EXAMPLE.read_bytes())[:3000]
    files = {"1994/01/A.RES": EXAMPLE.read_bytes(), "1994/01/b.res": full_path.read_bytes(),
             "1994/01/C.Res": EXAMPLE.read_bytes(), "1994/01/notes.txt": b"not a result",
             "1994/02/CUT.RES": bytes(cut), "1994/B.RES": EXAMPLE.read_bytes(),
             "1995/FOLDER.RES/D.RES": full_path.read_bytes(), "1995/E.RES": EXAMPLE.read_bytes()}
    for name, data in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_bytes(data)
    (root / "1994/01/up").symlink_to("..")
    (root / "1995/again").symlink_to("../1994/02")
    (root / "1994/GONE.RES").symlink_to("nowhere.RES")
    os.mkfifo(root / "1995/PIPE.RES")
    deep = os.open(root / "1995", os.O_RDONLY)
    for _ in range(20):  # 20 folders of 250 bytes: more than a path may hold
        os.mkdir("d" * 250, dir_fd=deep)
        inner = os.open("d" * 250, os.O_RDONLY, dir_fd=deep)
        os.close(deep)
        deep = inner
    os.close(deep)
    return root


def test_find_walks_as_resdump_walks(archive):
    for names in ([archive], [archive / "1995", archive / "1994"], [archive / "1994/B.RES"]):
        found = trcx.find(names if len(names) > 1 else names[0])
        files, skipped, status = resdump_walk(*names)
        assert isinstance(found, list) and all(isinstance(p, str) for p in found)
        assert list(found) == files
        assert found.skipped == skipped
        assert found.complete == (status == 0 or names == [archive / "1994/B.RES"])
    whole = trcx.find(archive)
    assert len(whole) == 7 and not whole.complete
    assert [os.path.basename(p) for p in whole[:4]] == ["A.RES", "C.Res", "b.res", "CUT.RES"]
    assert any("a link back to a folder above it" in line for line in whole.skipped)
    assert f"{archive}/1995/again: a link to {archive}/1994/02, walked there" in whole.skipped
    assert any("its path is too long to reach" in line for line in whole.skipped)


def test_find_takes_a_folder_where_it_is_not_through_a_link(archive):
    """1995/again leads to 1994/02: walked first, it would give 1994/02's file its own path."""
    for names in ([archive / "1995", archive / "1994"], [archive / "1994", archive / "1995"]):
        found = trcx.find(names)
        assert str(archive / "1994/02/CUT.RES") in found
        assert not any("/again/" in path for path in found)
        assert f"{archive}/1995/again: a link to {archive}/1994/02, walked there" in found.skipped
    alone = trcx.find(archive / "1995")
    assert str(archive / "1995/again/CUT.RES") in alone
    assert not any("/again" in line for line in alone.skipped)


def test_find_reports_an_unreadable_folder_as_a_line(archive):
    if os.geteuid() == 0:
        pytest.skip("permissions bind everybody but root (the long path above is read by none)")
    (archive / "1994/02").chmod(0)
    try:
        found = trcx.find(archive / "1994")
        assert found.skipped == resdump_walk(archive / "1994")[1]
        assert any(line.startswith("cannot read folder") for line in found.skipped)
    finally:
        (archive / "1994/02").chmod(0o755)


def test_load_many_keeps_a_damaged_file_in_its_place(tmp_path):
    cut = tmp_path / "CUT.RES"
    cut.write_bytes(EXAMPLE.read_bytes()[:3000])
    missing = tmp_path / "MISSING.RES"
    os.mkfifo(tmp_path / "PIPE.RES")
    paths = [EXAMPLE, cut, EXAMPLE, missing, tmp_path / "PIPE.RES", tmp_path]
    expected = trcx.load(EXAMPLE).points()
    for jobs in (1, 4, None):
        got = trcx.load_many(paths, jobs)
        assert [type(r) for r in got] == [trcx.Measurement, trcx.LoadError, trcx.Measurement,
                                         FileNotFoundError, ValueError, IsADirectoryError]
        assert [r.filename for r in got] == paths
        np.testing.assert_array_equal(got[2].points(), expected)
        with pytest.raises(trcx.LoadError) as raised:
            trcx.load(cut)
        assert got[1].field == "FFT trace block" and str(got[1]) == str(raised.value)
        assert "not a regular file (a FIFO)" in str(got[4])
    with pytest.raises(trcx.LoadError) as caught:
        trcx.load_many(paths, errors="raise")
    assert caught.value.filename == cut
    with pytest.raises(TypeError):
        trcx.load_many(str(EXAMPLE))
    with pytest.raises(ValueError):
        trcx.load_many(paths, 0)


def test_to_dataframe_of_an_archive_is_what_resdump_csv_writes(archive):
    frame = trcx.to_dataframe(trcx.load_many(trcx.find(archive)))
    rows = list(csv.DictReader(io.StringIO(run("RESDUMP", "csv", archive, check=False)
                                           .stdout.decode())))
    assert len(frame) == len(rows) > 16025
    assert list(frame.columns) == ["file", "kind", "segment", "bin", "frequency_hz",
                                   "amplitude", "spur"]
    assert frame["file"].astype(str).tolist() == [r["file"] for r in rows]
    assert frame["kind"].astype(str).tolist() == [r["kind"] for r in rows]
    assert frame["segment"].tolist() == [int(r["segment"]) for r in rows]
    assert frame["bin"].tolist() == [int(r["bin"]) for r in rows]
    assert frame["spur"].tolist() == [r["spur"] == "1" for r in rows]
    for column in ("frequency_hz", "amplitude"):
        np.testing.assert_array_equal(
            frame[column].to_numpy().view(np.uint64),
            np.array([float(r[column]) for r in rows]).view(np.uint64))


def frame_file_by_file(given):
    """What to_dataframe(given) is, made from each file's own frame: the rows of the files that
    are translated, in order, a categorical file column before them, named in order of first
    appearance (NaN without a name), and the dtypes concatenating them gives."""
    frames, names = [], []
    for m in given:
        if not isinstance(m, trcx.Measurement):
            continue
        try:
            part = m.to_dataframe()
        except trcx.SegmentRefused:
            continue
        name = None if m.filename is None else os.fsdecode(m.filename)
        if name is not None and name not in names:
            names.append(name)
        frames.append(part.assign(file=name))
    whole = pd.concat(frames or [trcx.load(EXAMPLE).to_dataframe().assign(file=None).iloc[:0]],
                      ignore_index=True)
    whole.insert(0, "file", pd.Categorical(whole.pop("file"), categories=names))
    return whole


# A file whose first segment is empty and second unused, so that its printed rows start after
# segments of none; and one that prints nothing at all.
GAPPED = result_file([[100 * b - 15001 for b in range(401)]] * 3,
                     [(5, 2, 0.0, 25.0), (1e300, 0, 0, 0), (3, 9, 1e3, 2e3)])
PRINTS_NOTHING = result_file([[0] * 401] * 2, [(5, 2, 0.0, 25.0), (1e300, 0, 0, 0)])


def many_names(count):
    """A small file under `count` names: pandas holds the file codes in a wider integer from
    127 names on."""
    return [trcx.loads(GAPPED, filename=f"F{n}.RES") for n in range(count)]


@pytest.mark.parametrize("case", ["mixed", "unnamed", "named and unnamed", "gapped", "nothing",
                                  "no files", "failures only", "same file twice", "archive",
                                  "126 names", "127 names", "128 names"])
def test_to_dataframe_is_each_files_frame_concatenated(case, full_path, request):
    refused = ResBytes(EXAMPLE.read_bytes())
    refused.set_tag("FFT", 2, 0, float("nan"))
    given = {
        "mixed": lambda: [trcx.load(full_path), trcx.loads(bytes(refused), "NAN.RES"),
                          OSError(2, "gone", "X.RES"), trcx.load(EXAMPLE), trcx.load(full_path)],
        "unnamed": lambda: [trcx.loads(EXAMPLE.read_bytes())],
        "named and unnamed": lambda: [trcx.loads(full_path.read_bytes()), trcx.load(EXAMPLE),
                                      trcx.loads(EXAMPLE.read_bytes(), filename=b"B\xe9.RES"),
                                      trcx.loads(full_path.read_bytes())],
        "gapped": lambda: [trcx.loads(GAPPED, "G.RES"), trcx.load(EXAMPLE),
                           trcx.loads(GAPPED, "H.RES")],
        "nothing": lambda: [trcx.loads(PRINTS_NOTHING, "N.RES"), trcx.load(EXAMPLE),
                            trcx.loads(PRINTS_NOTHING, "M.RES")],
        "no files": lambda: [],
        "failures only": lambda: [OSError(2, "gone", "X.RES"),
                                  trcx.loads(bytes(refused), "NAN.RES")],
        "same file twice": lambda: [trcx.load(EXAMPLE), trcx.load(full_path), trcx.load(EXAMPLE)],
        "archive": lambda: trcx.load_many(trcx.find(request.getfixturevalue("archive"))),
        "126 names": lambda: many_names(126),
        "127 names": lambda: many_names(127),
        "128 names": lambda: many_names(128),
    }[case]()
    for jobs in (1, 3, None):
        # Made before any file's own frame, then after: from the records alone, and beside
        # rows the files have made.
        frame = trcx.to_dataframe(given, jobs=jobs)
        expected = frame_file_by_file(given)
        pd.testing.assert_frame_equal(frame, expected)
        pd.testing.assert_frame_equal(trcx.to_dataframe(given, jobs=jobs), expected)
        assert frame["file"].cat.codes.dtype == expected["file"].cat.codes.dtype
        assert frame["kind"].cat.codes.dtype == expected["kind"].cat.codes.dtype


def test_to_dataframe_is_each_files_frame_in_order(tmp_path, full_path):
    refused = ResBytes(EXAMPLE.read_bytes())
    refused.set_tag("FFT", 2, 0, float("nan"))
    refused_path = tmp_path / "NAN.RES"
    refused_path.write_bytes(refused)
    given = [trcx.load(full_path), trcx.load(refused_path), OSError(2, "gone", "X.RES"),
             trcx.load(EXAMPLE), trcx.load(full_path)]
    frame = trcx.to_dataframe(given, jobs=3)
    assert list(frame["file"].cat.categories) == [str(full_path), str(EXAMPLE)]
    assert frame["file"].astype(str).tolist() == \
        [str(full_path)] * 16025 + [str(EXAMPLE)] * 4663 + [str(full_path)] * 16025
    with pytest.raises(trcx.SegmentRefused):
        trcx.to_dataframe(given, errors="raise")
    with pytest.raises(FileNotFoundError):
        trcx.to_dataframe(given[2:], errors="raise")
    unnamed = trcx.to_dataframe([trcx.loads(EXAMPLE.read_bytes())])
    assert unnamed["file"].isna().all() and len(unnamed) == 4663
    with pytest.raises(TypeError):
        trcx.to_dataframe([EXAMPLE])


def test_catalog_has_a_row_per_file(archive):
    image = archive / "PHOTO.RES"
    image.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(300))
    paths = list(trcx.find(archive)) + [str(archive / "MISSING.RES")]
    table = trcx.catalog(paths, jobs=3)
    assert table["path"].tolist() == paths
    # Each row says what resdump check says of the file, and holds what resdump catalog writes.
    lines = [line for line in
             run("RESDUMP", "check", "-q", *paths, check=False).stdout.decode().splitlines()
             if ": note: " not in line]
    assert all(line.startswith(p + ": ") for p, line in zip(paths, lines))
    verdicts = [line[len(p) + 2:] for p, line in zip(paths, lines)]
    assert [r if isinstance(r, str) else "ok" for r in table["refusal"]] == verdicts
    csv_out = archive.parent / "catalog.csv"
    run("RESDUMP", "catalog", "-q", *paths, "-o", csv_out, check=False)
    written = pd.read_csv(csv_out, float_precision="round_trip")
    assert list(written.columns)[:len(table.columns)] == list(table.columns)
    for column in table.columns:
        if column in ("sha256", "duplicate_of"):
            assert written[column].fillna("").tolist() == table[column].fillna("").tolist()
        if column in ("path", "title", "start", "stop", "translation", "refusal", "gap_list",
                      "not_result_file", "sha256", "duplicate_of"):
            continue
        assert written[column].astype("float64").equals(table[column].astype("float64")), column
    # A copy names the first path given with its bytes; the first, and what cannot be read whole,
    # name none.
    first_with, copies = {}, []
    for path in paths:
        data = pathlib.Path(path).read_bytes() if os.path.isfile(path) else None
        digest = hashlib.sha256(data).hexdigest() if data is not None else None
        copies.append(first_with.setdefault(digest, path) if digest else None)
    assert table["sha256"].tolist() == [
        hashlib.sha256(pathlib.Path(p).read_bytes()).hexdigest() if os.path.isfile(p) else None
        for p in paths]
    assert table["duplicate_of"].tolist() == [c if c != p else None for c, p in zip(copies, paths)]
    assert table["duplicate_of"].notna().sum() >= 3
    decades = {f"spot_{n}{u}": n * 1000 ** i
               for i, u in enumerate(("hz", "khz", "mhz")) for n in (1, 10, 100)}
    spot_columns = [c for c in table.columns if c.startswith("spot_")]
    assert spot_columns == list(decades)
    for path, row in zip(paths, table.itertuples(index=False)):
        if row.translation != "accepted":
            assert pd.isna(row.points) and pd.isna(row.jitter_s)
            continue
        m = trcx.load(path)
        points = m.points()
        assert row.size == os.path.getsize(path)
        assert (row.title, row.carrier_hz, row.start, row.stop) == \
            (m.title, m.carrier, m.start.isoformat(), m.stop.isoformat())
        assert (row.ff1, row.ff2, row.rf1, row.rf2) == tuple(m.ranges)
        assert row.segments_printed == sum(s.state == "printed" for s in m.segments)
        assert (row.points, row.spurs) == (len(points), len(m.spurs()))
        spot = m.spot_noise()
        assert {decades[c]: getattr(row, c) for c in spot_columns
                if not pd.isna(getattr(row, c))} == {f: v for f, v in spot.items() if f >= 1}
        assert row.gaps == len(m.gaps)
        if m.gaps:  # the whole curve crosses them: no figure unless asked to bridge
            assert pd.isna(row.jitter_s)
            with pytest.raises(trcx.FigureRefused, match="gap"):
                m.integrated()
        else:
            assert row.jitter_s == m.integrated().jitter_s
    missing = table.iloc[-1]
    assert missing["translation"] == "not loaded"
    assert missing["refusal"] == "cannot open: No such file or directory"
    assert pd.isna(missing["size"]) and missing["title"] is None
    assert missing["not_result_file"] is None
    photo = table[table["path"] == str(image)].iloc[0]
    assert (photo["translation"], photo["not_result_file"]) == ("not loaded", "png")
    assert photo["refusal"] == "not a result file (a PNG image)"
    assert written["not_result_file"].fillna("").tolist() == \
        ["png" if p == str(image) else "" for p in paths]


def test_catalog_takes_bands_spots_and_masks_as_the_command(full_path, tmp_path):
    paths = [str(EXAMPLE), str(full_path)]
    line = tmp_path / "ocxo.csv"
    line.write_text("1,-70\n1e7,-150\n")
    table = trcx.catalog(paths, bands=[("12k", 20e6), (10, "1M")], spots=["100k", 1e3],
                         masks={10e6: line})
    csv_out = tmp_path / "cat.csv"
    run("RESDUMP", "catalog", "-q", *paths, "-o", csv_out, "--band", "12k:20M", "--band",
        "10:1M", "--spot", "100k", "--spot", "1k", "--mask", f"10M={line}")
    written = pd.read_csv(csv_out, float_precision="round_trip", keep_default_na=False,
                          na_values=[""])
    assert list(written.columns) == list(table.columns)
    for column in table.columns:
        if table[column].dtype == object:
            if column.endswith("_refused"):
                assert written[column].fillna("").tolist() == table[column].fillna("").tolist()
            continue
        assert written[column].astype("float64").equals(table[column].astype("float64")), column
    example, full = table.iloc[0], table.iloc[1]
    assert example["gaps"] == 0 and example["gap_list"] == ""
    assert not math.isnan(example["band_12khz_20mhz_rms_jitter_s"])
    assert full["gaps"] == len(trcx.load(full_path).gaps)
    assert "gap" in full["band_12khz_20mhz_refused"] and full["band_12khz_20mhz_bridged"] == 0
    assert math.isnan(full["spot_at_1khz_dbc_hz"]) and "gap" in full["spot_at_1khz_refused"]
    assert (table["mask_pass"].notna()).all()
    assert table.attrs["made"]["bands"] == [(12e3, 20e6), (10.0, 1e6)]
    assert table.attrs["made"]["masks"] == {10e6: str(line)}

    bridged = trcx.catalog(paths, bands=[(12e3, 20e6)], bridge_gaps=True).iloc[1]
    assert bridged["band_12khz_20mhz_bridged"] > 0 and pd.isna(bridged["band_12khz_20mhz_refused"])
    other_carrier = trcx.catalog(paths, masks={1e9: line, None: [(1, -70), (1e8, -150)]})
    assert other_carrier["mask_pass"].notna().all()  # the line for every other carrier
    assert trcx.catalog(paths, masks={"1G": line})["mask_pass"].isna().all()
    with pytest.raises(ValueError, match="same to six digits"):
        trcx.catalog(paths, bands=[(12e3, 5e6), (12e3, 5000000.1)])
    with pytest.raises(ValueError, match="no frequency"):
        trcx.catalog(paths, spots=["12m"])


def test_iload_hands_out_each_file_in_order(full_path):
    paths = [str(EXAMPLE), "MISSING.RES", str(full_path)] * 20
    handed = list(trcx.iload(paths, jobs=3))
    assert [getattr(m, "filename", None) for m in handed] == paths
    assert all(isinstance(m, FileNotFoundError) for m in handed[1::3])
    assert [m.title for m in handed[::3]] == [trcx.load(EXAMPLE).title] * 20
    with pytest.raises(FileNotFoundError):
        list(trcx.iload(paths, errors="raise"))
    loading = trcx.iload(paths)
    assert next(loading).filename == str(EXAMPLE)
    loading.close()
    with pytest.warns(RuntimeWarning, match="no paths given"):
        assert trcx.load_many([]) == []
    found = trcx.find([EXAMPLE.parent, "archve"])
    assert list(found) == [str(EXAMPLE)] and not found.complete
    assert found.problems == ["archve: no such file or folder"]


ARCHIVE_SCALE = """
import os, resource, signal, sys, threading, time, trcx
paths = [sys.argv[1]] * int(sys.argv[2])
if sys.argv[3] == "iload":
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert sum(1 for m in trcx.iload(paths)) == len(paths)
    print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
else:
    threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    started = time.monotonic()
    try:
        trcx.load_many(paths, jobs=2)
    except KeyboardInterrupt:
        print(time.monotonic() - started)
"""


def test_an_archive_costs_the_memory_of_a_few_files_and_ctrl_c_is_heard(full_path):
    # 3,000 full-size files hold 200 MB at once, their records and bytes; iload keeps a few.
    grew_mb = subprocess.run([sys.executable, "-c", ARCHIVE_SCALE, full_path, "3000", "iload"],
                             check=True, capture_output=True, text=True).stdout
    assert int(grew_mb) < 50
    after = subprocess.run([sys.executable, "-c", ARCHIVE_SCALE, full_path, "1000000", "stop"],
                           check=True, capture_output=True, text=True, timeout=60).stdout
    assert 0.5 <= float(after) < 1.5
