"""A population view: envelope() gives the numbers resdump envelope --csv writes for the same
files, and outliers() names the files its --outliers names."""

import io
import json
import shutil

import numpy as np
import pandas as pd
import pytest

import trcx
from conftest import run


@pytest.fixture
def lots(tmp_path):
    """Two lots of one model in two folders, the seventh unit of the first (its highest) made high from 1 kHz to
    10 kHz, a copy of one of its files under another name, and a file that cannot be loaded."""
    root = tmp_path / "lots"
    run("MAKE_EXAMPLE", root / "a", "--lot", 12, "--seed", 3, "--outlier", 7)
    run("MAKE_EXAMPLE", root / "b", "--lot", 5, "--seed", 4)
    shutil.copyfile(root / "a" / "UNIT0001.RES", root / "b" / "COPY.RES")
    (root / "b" / "BROKEN.RES").write_bytes(b"no result file")
    return root


def resdump_csv(*args):
    r = run("RESDUMP", "envelope", "--csv", "-q", *args, check=False)
    frame = pd.read_csv(io.BytesIO(r.stdout), float_precision="round_trip",
                        dtype={"group": object})
    return frame, r.returncode


@pytest.mark.parametrize("by, percentiles, per_decade", [
    ("carrier", (5, 50, 95), 10),
    ("folder", (2.5, 50, 97.5), 3),
    ("title=LOT (\\d+)", (0, 25, 100), 1),
])
def test_the_frame_is_the_commands_csv(lots, by, percentiles, per_decade):
    measurements = trcx.load_many(trcx.find(str(lots)))
    frame = trcx.envelope(measurements, by=by, percentiles=percentiles, per_decade=per_decade)
    names = ["p" + format(p, "g") for p in percentiles]
    assert list(frame.columns) == ["group", "carrier_hz", "offset_hz", "files", *names]
    csv, status = resdump_csv(str(lots), "--by", by, "--percentiles",
                              ",".join(format(p, "g") for p in percentiles),
                              "--per-decade", str(per_decade))
    assert status == 1  # BROKEN.RES
    pd.testing.assert_frame_equal(frame, csv, check_exact=True)


def test_the_copy_counts_once(lots):
    measurements = [m for m in trcx.load_many(trcx.find(str(lots / "a")))]
    once = trcx.envelope(measurements)
    twice = trcx.envelope(measurements + measurements[:4])
    pd.testing.assert_frame_equal(once, twice, check_exact=True)
    assert (once["files"] == 12).all()


def test_the_high_unit_is_the_outlier_the_command_names(lots):
    measurements = trcx.load_many(trcx.find(str(lots)))
    found = trcx.outliers(measurements, 2, by="folder")
    assert list(found.columns) == ["file", "group", "offset_hz", "excess_db"]
    assert list(found["file"]) == [str(lots / "a" / "UNIT0007.RES")]
    assert 1e3 <= found["offset_hz"][0] < 1e4
    r = run("RESDUMP", "envelope", str(lots), "--by", "folder", "--outliers", "2", "--json",
            check=False)
    named = json.loads(r.stdout)["outliers"]
    assert [o["file"] for o in named] == list(found["file"])
    assert [o["group"] for o in named] == list(found["group"])
    assert np.array_equal([o["offset_hz"] for o in named], found["offset_hz"])
    assert np.array_equal([o["excess_db"] for o in named], found["excess_db"])
    assert trcx.outliers(trcx.load_many(trcx.find(str(lots / "b"))), 2).empty


def test_arguments_are_checked(lots):
    measurements = trcx.load_many(trcx.find(str(lots / "b")))
    with pytest.raises(ValueError, match="carrier, folder or title"):
        trcx.envelope(measurements, by="colour")
    with pytest.raises(ValueError, match="given twice"):
        trcx.envelope(measurements, percentiles=(50, 50))
    with pytest.raises(ValueError, match="from 0 to 100"):
        trcx.envelope(measurements, percentiles=(101,))
    with pytest.raises(ValueError, match="not a regular expression"):
        trcx.outliers(measurements, 3, by="title=(")
