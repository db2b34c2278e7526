"""A loaded file's fields and points against what resdump exports of the same file: its CSV and
JSON write every double so that it reads back to the same bits."""

import ast
import csv
import datetime
import gc
import hashlib
import io
import json
import math
import os
import pathlib
import re
import struct
import subprocess
import sys

import numpy as np
import pytest

import trcx
from conftest import EXAMPLE, ResBytes, result_file, run


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def json_double(value):
    return {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}.get(value, value)


def shown(text):
    """Text as the module shows stored text: each control character as \\xNN."""
    return re.sub(r"[\x00-\x1f\x7f-\x9f]", lambda c: f"\\x{ord(c.group()):02x}", text)


def csv_points(path):
    rows = list(csv.DictReader(io.StringIO(run("RESDUMP", "csv", path).stdout.decode())))
    assert rows, "resdump wrote no points"
    return rows


def extreme_file():
    """Every amplitude word across the rows, frequencies negative, -0, among the subnormals,
    with fifteen digits before the point and with ties at the third decimal."""
    rows = [[(s * 401 + b) * 7 % 65536 - 32768 for b in range(401)] for s in range(15)]
    tags = [(0, 400, 1.0 + s, 1.0 / 3.0) for s in range(15)]
    tags[0] = (0, 400, -1.2345678901234567e-300, 1.2345678901234567e-300)
    tags[1] = (0, 400, 0.0005, 0.001)
    tags[2] = (400, 400, -987654321.123456789, -987654321.0)
    tags[3] = (5, 2, 0.0, 25.0)
    tags[4] = (0, 400, -0.0, 999.9999999)
    tags[5] = (0, 1, 1e-320, 2e-320)
    tags[14] = (0, 400, 123456789012345.0, 123456789012345.4)
    return result_file(rows, tags, title=b"EXTREMES")


# Ranges with a negative bound store no rows; the segments from 0 up to the other bound print
# with zero words.
NO_ROWS = result_file([], [(0, 2, 0.0, 25.0), (0, 1, 1e3, 2e3)], fft_range=(-1, 1))


@pytest.mark.parametrize("which", ["example", "full", "extremes", "no rows"])
def test_points_are_the_doubles_resdump_exports(which, full_path, tmp_path):
    path = {"example": EXAMPLE, "full": full_path}.get(which)
    if path is None:
        path = tmp_path / "GIVEN.RES"
        path.write_bytes(extreme_file() if which == "extremes" else NO_ROWS)
    expected = csv_points(path)
    points = trcx.load(path).points()
    # Printed as the translation prints them, the points are its data lines.
    lines = trcx.translate(path).decode().splitlines()[6:]
    assert [f"{f:{6 if k == 'FFT' else 11}.3f}, {a:5.2f}" + (", ***SPUR***" if s else "")
            for k, f, a, s in zip(points["kind"], points["frequency_hz"], points["amplitude"],
                                  points["spur"])] == lines
    assert points.dtype == trcx.POINT_DTYPE
    assert len(points) == len(expected)
    assert list(points["kind"]) == [r["kind"] for r in expected]
    assert list(points["segment"]) == [int(r["segment"]) for r in expected]
    assert list(points["bin"]) == [int(r["bin"]) for r in expected]
    assert list(points["spur"]) == [r["spur"] == "1" for r in expected]
    np.testing.assert_array_equal(bits(points["frequency_hz"]),
                                  bits([float(r["frequency_hz"]) for r in expected]))
    np.testing.assert_array_equal(bits(points["amplitude"]),
                                  bits([float(r["amplitude"]) for r in expected]))


def altered_files():
    """The example, and variants whose fields take other paths through the reader."""
    plain = ResBytes(EXAMPLE.read_bytes())
    odd = ResBytes(plain)
    odd.set_title(b"R\xe9sum\xe9 \x01\nline   ")
    odd.set_time(odd.STARTTIME, 0, 13, 32, 25, 61, -1)
    struct.pack_into("<d", odd, odd.CARRIER, math.nan)
    odd.set_tag("FFT", 1, 0, 500.0)  # first bin above the last: empty
    odd.set_tag("FFT", 2, 0, math.nan)  # refused
    odd.set_tag("HF", 1, 2, math.inf)
    odd[odd.devices() + 12] = 0  # MUut's control character NUL
    short_caltones = ResBytes(plain[:plain.caltones() + 40])
    return {"example": plain, "odd": ResBytes(odd), "short caltones": short_caltones}


@pytest.mark.parametrize("name", list(altered_files()))
def test_fields_are_what_resdump_json_exports(name, tmp_path):
    data = altered_files()[name]
    path = tmp_path / "X.RES"
    path.write_bytes(data)
    expected = json.loads(run("RESDUMP", "json", path).stdout)
    m = trcx.load(path, title_encoding="latin-1")  # resdump json reads text as Latin-1

    assert m.title_bytes == bytes(data[22:103])
    assert m.title == shown(expected["title"].rstrip(" "))
    assert bits(m.carrier) == bits(json_double(expected["carrier"]))
    assert m.ranges == trcx.Ranges(**expected["ranges"])
    assert m.rfa_bins_used == expected["rfa_bins_used"]
    for array, key in ((m.fft_tags, "fft_tags"), (m.hf_tags, "hf_tags"),
                       (m.mstate, "mstate")):
        np.testing.assert_array_equal(
            bits(array), bits(np.vectorize(json_double)(np.array(expected[key], dtype=object))))
    held = expected.get("caltones", [])
    assert m.caltones_count == len(held)
    assert m.caltones.shape == (6, 2)
    np.testing.assert_array_equal(bits(m.caltones.ravel()), bits(held + [0.0] * (12 - len(held))))
    assert m.devices == {k: trcx.Device(shown(v["dev"]), v["ctrl"])
                         for k, v in expected["devices"].items()}
    for field, key in ((m.start, "starttime"), (m.stop, "stoptime")):
        t = expected[key]
        stored = (t["yr"], t["mo"], t["day"], t["hr"], t["min"], t["sec"])
        if isinstance(field, datetime.datetime):
            assert field == datetime.datetime(*stored)
        else:
            assert field == trcx.TimeDate(*stored)

    assert len(m.segments) == len(expected["segments"])
    words = {(kind, row["segment"]): row["words"]
             for kind in ("fft", "hf") for row in expected[f"{kind}_plot"]}
    for s, e in zip(m.segments, expected["segments"]):
        assert (s.kind, s.index, s.state, s.reason) == (e["kind"], e["segment"], e["state"],
                                                        e.get("reason"))
        if (s.kind.lower(), s.index) in words:
            assert list(s.words) == words[(s.kind.lower(), s.index)]
        assert s.words.dtype == np.int16 and len(s.words) == (401 if s.kind == "FFT" else 1001)
        points = e.get("points", [])
        assert len(s.frequency_hz) == len(s.amplitude) == len(s.spur) == len(points)
        if s.state != "printed":
            assert s.first_bin is s.last_bin is s.start_hz is s.step_hz is None
            continue
        assert (s.first_bin, s.last_bin) == (e["first_bin"], e["last_bin"])
        assert bits([s.start_hz, s.step_hz]).tolist() == bits([e["start_hz"],
                                                               e["step_hz"]]).tolist()
        np.testing.assert_array_equal(bits(s.frequency_hz),
                                      bits([p["frequency_hz"] for p in points]))
        np.testing.assert_array_equal(bits(s.amplitude), bits([p["amplitude"] for p in points]))
        assert list(s.spur) == [p["spur"] for p in points]


def test_the_altered_file_reads_as_intended():
    m = trcx.loads(altered_files()["odd"])
    assert m.title == "R\u0398sum\u0398 \\x01\\x0aline"  # 0xE9 is a theta in code page 437
    assert trcx.loads(altered_files()["odd"], title_encoding="latin-1").title == \
        "R\u00e9sum\u00e9 \\x01\\x0aline"
    assert m.devices["MUut"].control == "\x00"
    assert [s.state for s in m.segments if s.kind == "FFT"][:3] == ["printed", "empty", "refused"]
    assert m.segments[2].reason == "its bin tags are not numbers"
    assert any(s.state == "refused" and s.kind == "HF" for s in m.segments)
    with pytest.raises(trcx.SegmentRefused):
        m.points()


def test_sha256_is_the_digest_of_the_bytes_read(tmp_path):
    data = EXAMPLE.read_bytes()
    assert trcx.load(EXAMPLE).sha256 == hashlib.sha256(data).hexdigest()
    assert trcx.loads(data).sha256 == hashlib.sha256(data).hexdigest()
    extended = data + b"\0" * 100  # bytes after the last table: still the file's digest
    assert trcx.loads(extended).sha256 == hashlib.sha256(extended).hexdigest()
    # More than a result file can hold is not read whole, so it has no digest.
    (tmp_path / "HUGE.RES").write_bytes(data + b"\0" * (1 << 20))
    assert trcx.load(tmp_path / "HUGE.RES").sha256 is None


@pytest.mark.parametrize("fields", [
    (0, 1, 1, 0, 0, 0),        # year 0
    (1996, 13, 1, 0, 0, 0),    # month 13
    (1996, 2, 30, 0, 0, 0),    # 30 February
    (1995, 2, 29, 0, 0, 0),    # not a leap year
    (1996, 3, 14, 24, 0, 0),   # hour 24
    (1996, 3, 14, 9, 60, 0),
    (1996, 3, 14, 9, 27, -5),  # a negative second
    (-1996, 3, 14, 9, 27, 5),
])
def test_a_time_that_is_no_valid_date_gives_the_stored_fields(example, fields):
    example.set_time(example.STOPTIME, *fields)
    m = trcx.loads(example)
    assert m.stop == trcx.TimeDate(*fields)
    assert m.stop.month == fields[1]
    assert m.start == datetime.datetime(1996, 3, 14, 9, 27, 5)


def test_leap_day_and_the_last_second_are_dates(example):
    example.set_time(example.STARTTIME, 1996, 2, 29, 23, 59, 59)
    assert trcx.loads(example).start == datetime.datetime(1996, 2, 29, 23, 59, 59)


def test_segment_arrays_are_the_points_segment_by_segment(full_path):
    m = trcx.load(full_path)
    points = m.points()
    printed = [s for s in m.segments if s.state == "printed"]
    assert len(printed) == 25
    for column in ("frequency_hz", "amplitude", "spur"):
        np.testing.assert_array_equal(np.concatenate([getattr(s, column) for s in printed]),
                                      points[column])
    assert np.concatenate([np.arange(s.first_bin, s.last_bin + 1) for s in printed]).tolist() \
        == points["bin"].tolist()


def test_arrays_are_read_only_views_that_keep_the_record_alive():
    m = trcx.load(EXAMPLE)
    arrays = [m.points(), m.segments[0].frequency_hz, m.segments[0].words, m.mstate,
              m.caltones, m.fft_tags]
    copies = [a.copy() for a in arrays]
    for array in arrays:
        assert not array.flags.writeable
        with pytest.raises(ValueError):
            array[0] = 0
    del m
    gc.collect()
    others = [trcx.load(EXAMPLE) for _ in range(20)]  # to take the freed memory
    for array, copy in zip(arrays, copies):
        np.testing.assert_array_equal(array, copy)
    assert arrays[1][0] == 1.0 and others


def test_dataframe_holds_the_points(full_path):
    m = trcx.load(full_path)
    points = m.points()
    frame = m.to_dataframe()
    assert list(frame.columns) == list(trcx.POINT_DTYPE.names)
    assert list(frame["kind"].cat.categories) == ["FFT", "HF"]
    assert frame["kind"].astype(str).tolist() == points["kind"].tolist()
    for column in ("segment", "bin", "spur"):
        assert frame[column].tolist() == points[column].tolist()
    for column in ("frequency_hz", "amplitude"):
        np.testing.assert_array_equal(bits(frame[column].to_numpy()), bits(points[column]))


def test_dataframe_without_pandas_says_what_to_install(monkeypatch):
    m = trcx.load(EXAMPLE)
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="needs pandas.*python3-pandas.*points()"):
        m.to_dataframe()
    assert len(m.points()) == 4663


def test_loads_takes_any_bytes_like_object():
    data = EXAMPLE.read_bytes()
    expected = trcx.load(EXAMPLE).points()
    for given in (data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8)):
        m = trcx.loads(given)
        assert m.filename is None
        np.testing.assert_array_equal(m.points(), expected)


def test_documented():
    for thing in (trcx, trcx.load, trcx.loads, trcx.load_many, trcx.find, trcx.to_dataframe,
                  trcx.catalog, trcx.envelope, trcx.outliers, trcx.translate,
                  trcx.translate_file, trcx.check,
                  trcx.Measurement, trcx.Measurement.points, trcx.Measurement.to_dataframe,
                  trcx.Measurement.spot_noise, trcx.Measurement.integrated,
                  trcx.Measurement.spurs, trcx.Measurement.mask_check, trcx.Segment,
                  trcx.LoadError, trcx.SegmentRefused, trcx.FigureRefused, trcx.TimeDate,
                  trcx.Device, trcx.Ranges, trcx.Found, trcx.BandNoise, trcx.MaskCheck,
                  trcx.SpurMargin):
        assert thing.__doc__ and len(thing.__doc__) > 40, thing
    for cls in (trcx.Measurement, trcx.Segment):
        for name, member in vars(cls).items():
            if isinstance(member, property):
                assert member.__doc__, f"{cls.__name__}.{name}"
    assert trcx.load.__doc__.startswith("load(path: str | bytes | os.PathLike, *, title_encoding")


def test_the_type_stub_names_what_the_module_has():
    stub = ast.parse((pathlib.Path(trcx.__file__).parent / "trcx.pyi").read_text())
    declared = {}
    for node in stub.body:
        if isinstance(node, ast.ClassDef):
            declared[node.name] = {n.name if isinstance(n, ast.FunctionDef) else n.target.id
                                   for n in node.body
                                   if isinstance(n, (ast.FunctionDef, ast.AnnAssign))}
        elif isinstance(node, ast.FunctionDef):
            declared[node.name] = None
        elif isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_"):
            declared[node.target.id] = None
    public = {name for name in vars(trcx) if not name.startswith("_")}
    assert set(declared) == public
    for name, members in declared.items():
        thing = getattr(trcx, name)
        if members is None:
            continue
        if issubclass(thing, tuple):
            assert members == set(thing._fields), name
        else:
            assert members == {k for k in vars(thing) if not k.startswith("_")}, name


@pytest.mark.parametrize("stored,cp437,latin1", [
    (b"PR\x9aFLING \x99L 25\xf8C", "PR\u00dcFLING \u00d6L 25\u00b0C", "PR\\x9aFLING \\x99L 25\u00f8C"),
    (b"\x81ber \x84 \xe1", "\u00fcber \u00e4 \u00df", "\\x81ber \\x84 \u00e1"),
    (b"LINE 1\nLINE 2\r\x1b[2J\x7f", "LINE 1\\x0aLINE 2\\x0d\\x1b[2J\\x7f",
     "LINE 1\\x0aLINE 2\\x0d\\x1b[2J\\x7f"),
    (b"C:\\DATA\\", "C:\\DATA\\", "C:\\DATA\\"),
])
def test_titles_in_the_dos_code_page(example, stored, cp437, latin1):
    example.set_title(stored + b"   ")
    for m, shown in ((trcx.loads(example), cp437),
                     (trcx.loads(example, title_encoding="latin-1"), latin1),
                     (trcx.loads(example, None, "IBM437"), cp437)):
        assert m.title == shown
        assert m.title_bytes == (stored + b"   ").ljust(81, b"\0")
    with pytest.raises(ValueError, match="cp437"):
        trcx.loads(example, title_encoding="utf-8")


def test_device_names_in_the_dos_code_page(example):
    example[example.devices():example.devices() + 13] = b"PR\x9aF\n\xf8C\0\0\0\0\0\x8e"
    assert trcx.loads(example).devices["MUut"] == trcx.Device("PR\u00dcF\\x0a\u00b0C", "\u00c4")
    assert trcx.loads(example, title_encoding="latin-1").devices["MUut"] == \
        trcx.Device("PR\\x9aF\\x0a\u00f8C", "\x8e")


def test_load_and_load_many_take_the_encoding(tmp_path, example):
    example.set_title(b"25\xf8C")
    path = tmp_path / "T.RES"
    path.write_bytes(example)
    assert trcx.load(path).title == "25\u00b0C"
    assert trcx.load(path, title_encoding="latin1").title == "25\u00f8C"
    assert [m.title for m in trcx.load_many([path], title_encoding="latin-1")] == ["25\u00f8C"]
    assert trcx.catalog([path], title_encoding="latin-1")["title"].tolist() == ["25\u00f8C"]


def test_the_version_is_resdumps():
    assert run("RESDUMP", "--version").stdout.decode().split() == ["resdump", trcx.__version__]


def test_an_interpreter_it_was_not_built_for_is_told_which_it_was(tmp_path):
    # Another Python version passes over the extension, whose name carries the version it was
    # built for, and finds the module's stand-in beside it.
    built = pathlib.Path(trcx.__file__)
    assert built.suffix == ".so"
    (tmp_path / "trcx.py").write_bytes((built.parent / "trcx.py").read_bytes())
    run_elsewhere = subprocess.run([sys.executable, "-c", "import trcx"], cwd=tmp_path,
                                   capture_output=True, text=True,
                                   env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert run_elsewhere.returncode == 1
    # The tests run with the interpreter the module was built for.
    version = f"Python {sys.version_info.major}.{sys.version_info.minor}"
    assert f"ImportError: trcx was built for {sys.executable} ({version})" in run_elsewhere.stderr
    assert f"not for {sys.executable}" in run_elsewhere.stderr


def test_the_same_file_gives_the_same_bytes(full_path):
    """Every byte of a points array is set, the padding between its fields zero."""
    loads = [trcx.load(full_path).points() for _ in range(3)]
    assert loads[0].tobytes() == loads[1].tobytes() == loads[2].tobytes()
    dtype = trcx.POINT_DTYPE
    used = np.zeros(dtype.itemsize, bool)
    for field, (kind, offset) in dtype.fields.items():
        used[offset:offset + kind.itemsize] = True
    assert not used.all()  # the layout has padding, which this test is about
    raw = np.frombuffer(loads[0].tobytes(), np.uint8).reshape(-1, dtype.itemsize)
    assert not raw[:, ~used].any()
