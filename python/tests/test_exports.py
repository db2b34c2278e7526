"""resdump hdf5, resdump mat and trcx.to_hdf, read back with h5py and scipy.io.loadmat: the
points resdump csv writes, bit for bit; the fields resdump info --json gives and the figures of
resdump catalog; damaged files named and counted, the rest exported; a file that is there kept
unless it may be replaced; the module's file the command's."""

import csv
import io
import json
import os
import shutil
import struct
import subprocess

import h5py
import numpy as np
import pytest
import scipy.io

import trcx
from conftest import EXAMPLE, ResBytes, run

pytestmark = pytest.mark.skipif(os.environ.get("RESDUMP_HDF5") != "1",
                                reason="this build has no HDF5")

GOOD = ["1996/A.RES", "1996/FULL.RES", "1997/B.RES"]
SUMMARY = "3 written, 0 unchanged, 0 kept, 3 failed, 0 skipped, 1 not a result file\n"


@pytest.fixture
def archive(tmp_path, full_path):
    """Three files that export, a title with a control character and bytes above 127 among
    them, and a file cut short, one the translation refuses and one that is an image."""
    root = tmp_path / "archive"
    titled = ResBytes(EXAMPLE.read_bytes())
    titled.set_title(b"PHASE \x82T\xe9\x07 NOISE")
    refused = ResBytes(EXAMPLE.read_bytes())
    refused.set_tag("FFT", 0, 0, float("nan"))
    files = {"1996/A.RES": EXAMPLE.read_bytes(), "1996/FULL.RES": full_path.read_bytes(),
             "1997/B.RES": bytes(titled), "1997/CUT.RES": EXAMPLE.read_bytes()[:3000],
             "1997/NAN.RES": bytes(refused), "1997/IMAGE.RES": b"\x89PNG\r\n\x1a\n" + bytes(64)}
    for name, data in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_bytes(data)
    return root


def export(command, archive, out, *options):
    r = run("RESDUMP", command, archive, "-o", out, "--jobs", "2", *options, check=False)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def failures(archive):
    return "".join(f"{archive}/1997/{name}: {why}\n" for name, why in [
        ("CUT.RES", "FFT trace block cut short at byte 111: 4812 bytes needed, 2889 there"),
        ("IMAGE.RES", "not a result file (a PNG image)"),
        ("NAN.RES", "trcxlate refuses FFT segment 0: its bin tags are not numbers")])


def csv_points(archive):
    """Each file's rows of resdump csv, by its path."""
    rows = {}
    table = run("RESDUMP", "csv", archive, check=False).stdout.decode()
    for r in csv.DictReader(io.StringIO(table)):
        rows.setdefault(r["file"], []).append(r)
    return rows


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def assert_points(rows, frequency, amplitude, spur, kind, segment, bin_):
    assert len(rows) == len(frequency) > 0
    np.testing.assert_array_equal(bits(frequency), bits([float(r["frequency_hz"]) for r in rows]))
    np.testing.assert_array_equal(bits(amplitude), bits([float(r["amplitude"]) for r in rows]))
    assert [bool(s) for s in spur] == [r["spur"] == "1" for r in rows]
    assert list(kind) == [r["kind"] for r in rows]
    assert [int(s) for s in segment] == [int(r["segment"]) for r in rows]
    assert [int(b) for b in bin_] == [int(r["bin"]) for r in rows]


def catalogue(archive, tmp_path):
    """resdump catalog's CSV row of each file, by its path."""
    out = tmp_path / "catalogue.csv"
    run("RESDUMP", "catalog", archive, "-o", out, check=False)
    return {r["path"]: r for r in csv.DictReader(out.open(newline=""))}


# The header's fields as the export names them, from resdump info --json.
def header_of(info):
    r = info["ranges"]
    return {"path": info["file"], "title": info["title"], "carrier_hz": info["carrier"],
            "start": info["start"], "stop": info["stop"], "sha256": info["sha256"],
            "ranges": [r["ff1"], r["ff2"], r["rf1"], r["rf2"]],
            "rfa_bins_used": info["rfa_bins_used"], "lines": info["trcxlate"]["lines"],
            "notes": info["notes"]}


def text(value):
    return value.decode() if isinstance(value, bytes) else str(value)


def test_hdf5_holds_csv_points_info_fields_and_catalogue_figures(archive, tmp_path):
    out = tmp_path / "archive.h5"
    assert export("hdf5", archive, out) == (1, SUMMARY, failures(archive))
    points = csv_points(archive)
    infos = {i["file"]: i for i in json.loads(run("RESDUMP", "info", "--json", archive,
                                                  check=False).stdout)}
    rows = catalogue(archive, tmp_path)
    with h5py.File(out, "r") as f:
        assert sorted(f) == ["1996", "1997"]
        groups = []
        f.visititems(lambda name, o: groups.append(name) if "path" in o.attrs else None)
        assert groups == GOOD
        assert dict(f.attrs) == {"tool": "resdump hdf5", "version": trcx.__version__,
                                 "options": "--title-encoding cp437"}
        for place in GOOD:
            g, path = f[place], f"{archive}/{place}"
            assert h5py.check_enum_dtype(g["kind"].dtype) == {"FFT": 0, "HF": 1}
            assert g["spur"].dtype == np.bool_
            names = {v: k for k, v in h5py.check_enum_dtype(g["kind"].dtype).items()}
            assert_points(points[path], g["frequency_hz"][()], g["amplitude"][()],
                          g["spur"][()], [names[k] for k in g["kind"][()]], g["segment"][()],
                          g["bin"][()])
            if len(points[path]) > 4096:
                assert g["amplitude"].chunks and g["amplitude"].compression == "gzip"
            for name, value in header_of(infos[path]).items():
                got = g.attrs[name]
                if name == "notes":
                    got = [text(n) for n in got]
                elif isinstance(value, list):
                    got = got.tolist()
                assert got == value, (place, name)
            m = trcx.load(path)
            assert bytes(g.attrs["title_bytes"]) == m.title_bytes
            assert [text(d) for d in g.attrs["devices"]] == [d.name for d in m.devices.values()]
            np.testing.assert_array_equal(g.attrs["mstate"], m.mstate)
            np.testing.assert_array_equal(g.attrs["fft_tags"], m.fft_tags)
            np.testing.assert_array_equal(g.attrs["caltones"],
                                          m.caltones.ravel()[:m.caltones_count])
            # Every figure of the catalogue's row the header does not give; none where the
            # catalogue has none.
            for column, cell in rows[path].items():
                if column in ("path", "title", "carrier_hz", "start", "stop", "sha256",
                              "duplicate_of"):
                    continue
                if cell == "":
                    # NULL, or a text that is empty (gap_list of a curve without gaps).
                    assert g.attrs.get(column, "") == "", (place, column)
                elif isinstance(g.attrs[column], str):
                    assert g.attrs[column] == cell, (place, column)
                else:
                    assert bits(g.attrs[column]) == bits(float(cell)), (place, column)
        assert "spot_100mhz" not in f["1996/A.RES"].attrs
        assert f["1997/B.RES"].attrs["title"] == "PHASE éTΘ\\x07 NOISE"


def test_mat_holds_the_same_fields_for_matlab(archive, tmp_path):
    out = tmp_path / "archive.mat"
    assert export("mat", archive, out) == (1, SUMMARY, failures(archive))
    h5 = tmp_path / "archive.h5"
    export("hdf5", archive, h5)
    points = csv_points(archive)
    mat = scipy.io.loadmat(out)
    assert sorted(k for k in mat if not k.startswith("__")) == ["made_by", "measurements"]
    made = mat["made_by"][0, 0]
    assert [made[n][0] for n in ("tool", "version", "options")] == [
        "resdump mat", trcx.__version__, "--title-encoding cp437"]
    elements = mat["measurements"]
    assert elements.shape == (1, 3)
    with h5py.File(h5, "r") as f:
        for n, place in enumerate(GOOD):
            e, g, path = elements[0, n], f[place], f"{archive}/{place}"
            assert e["place"][0] == place
            for column in ("frequency_hz", "amplitude", "spur", "segment", "bin"):
                assert e[column].shape == (len(points[path]), 1)
            assert e["spur"].dtype == np.uint8 and e["segment"].dtype == np.int32
            assert_points(points[path], e["frequency_hz"][:, 0], e["amplitude"][:, 0],
                          e["spur"][:, 0], [k.rstrip() for k in e["kind"]], e["segment"][:, 0],
                          e["bin"][:, 0])
            for name in elements.dtype.names[7:]:
                if name not in g.attrs:
                    assert e[name].size == 0, (place, name)
                    continue
                want = g.attrs[name]
                if isinstance(want, str):
                    assert e[name].dtype.kind == "U", (place, name)
                    assert (e[name][0] if e[name].size else "") == want, (place, name)
                elif name in ("notes", "devices"):
                    assert [c[0] for c in e[name][:, 0]] == [text(x) for x in want]
                else:
                    got = e[name] if np.ndim(want) == 2 else e[name].ravel()
                    np.testing.assert_array_equal(got, want, err_msg=f"{place} {name}")


OCTAVE = shutil.which("octave-cli")


@pytest.mark.skipif(OCTAVE is None, reason="no Octave here")
def test_octave_loads_every_point_of_the_mat_file(archive, tmp_path):
    out = tmp_path / "archive.mat"
    export("mat", archive, out)
    script = ("load('%s'); for k = 1:numel(measurements), m = measurements(k); "
              "printf('%%s %%d %%d\\n', m.place, numel(m.frequency_hz), sum(m.spur)); "
              "disp(num2hex([m.frequency_hz; m.amplitude])); end" % out)
    said = subprocess.run([OCTAVE, "--no-gui", "--quiet", "--norc", "--eval", script],
                          check=True, capture_output=True, text=True, timeout=120).stdout
    lines = said.splitlines()
    points = csv_points(archive)
    for place in GOOD:
        rows = points[f"{archive}/{place}"]
        head = lines.pop(0).split()
        assert head == [place, str(len(rows)), str(sum(r["spur"] == "1" for r in rows))]
        want = [float(r["frequency_hz"]) for r in rows] + [float(r["amplitude"]) for r in rows]
        got = [lines.pop(0) for _ in want]
        assert got == [struct.pack(">d", w).hex() for w in want], place
    assert lines == []


def contents(f):
    """Every group's attributes and every dataset's values and type, by name."""
    found = {}

    def take(name, o):
        values = o[()] if isinstance(o, h5py.Dataset) else None
        found[name] = ({k: np.asarray(v).tolist() for k, v in o.attrs.items()},
                       None if values is None else (values.dtype, values.tolist()))
    f.visititems(take)
    return found


def test_to_hdf_writes_the_commands_file(archive, tmp_path):
    command, module = tmp_path / "command.h5", tmp_path / "module.h5"
    export("hdf5", archive, command)
    assert trcx.to_hdf(trcx.load_many(trcx.find(archive)), module) == "written"
    with h5py.File(command, "r") as c, h5py.File(module, "r") as m:
        assert contents(m) == contents(c)
        assert dict(m.attrs) == {"tool": "trcx to_hdf", "version": trcx.__version__,
                                 "options": "title_encoding=cp437"}
    with pytest.raises(TypeError):
        trcx.to_hdf([str(EXAMPLE)], tmp_path / "no.h5")
    with pytest.raises(ValueError, match="filename"):
        trcx.to_hdf([trcx.loads(EXAMPLE.read_bytes())], tmp_path / "no.h5")
    # One file under two spellings of its name: one place.
    twice = [trcx.load(archive / "1996/A.RES"),
             trcx.loads(EXAMPLE.read_bytes(), filename=str(archive / "1997/../1996/A.RES"))]
    with pytest.raises(ValueError, match="its group A.RES is another file's"):
        trcx.to_hdf(twice, tmp_path / "no.h5")
    with pytest.raises(ValueError, match="input file"):
        trcx.to_hdf([trcx.load(archive / "1996/A.RES")], archive / "1996/A.RES")
    assert not (tmp_path / "no.h5").exists()


@pytest.mark.parametrize("command", ["hdf5", "mat"])
def test_a_file_there_is_kept_unless_overwrite(archive, tmp_path, command):
    out = tmp_path / "out" / "archive.x"
    out.parent.mkdir()
    out.write_bytes(b"old")
    folder = archive / "1996"
    assert export(command, folder, out) == (
        1, "0 written, 0 unchanged, 2 kept, 0 failed, 0 skipped\n",
        f"resdump: kept {out}: it exists and differs; --overwrite replaces it\n")
    assert out.read_bytes() == b"old"
    assert export(command, folder, out, "--overwrite") == (
        0, "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n", "")
    made = out.read_bytes()
    assert made != b"old"
    assert export(command, folder, out) == (
        0, "0 written, 2 unchanged, 0 kept, 0 failed, 0 skipped\n", "")
    assert out.read_bytes() == made
    assert os.listdir(out.parent) == ["archive.x"]


def test_to_hdf_keeps_a_file_there_unless_overwrite(archive, tmp_path):
    out = tmp_path / "archive.h5"
    out.write_bytes(b"old")
    given = trcx.load_many(trcx.find(archive / "1996"))
    with pytest.raises(FileExistsError):
        trcx.to_hdf(given, out)
    assert out.read_bytes() == b"old"
    assert trcx.to_hdf(given, out, overwrite=True) == "replaced"
    assert trcx.to_hdf(given, out) == "unchanged"
    assert sorted(os.listdir(tmp_path)) == ["archive", "archive.h5"]
