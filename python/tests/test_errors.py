"""Each error a file can give, as the exception a Python user expects, with the same words
resdump check uses for it."""

import errno
import math
import pathlib
import pickle
import re
import struct

import pytest

import trcx
from conftest import EXAMPLE, ResBytes, run


def check_line(path):
    """What resdump check says of one file, without the line end."""
    return run("RESDUMP", "check", path, check=False).stdout.decode().rstrip("\n")


def cut_shorts():
    """(field, where the field starts, its size, bytes of it kept) for fields of the example."""
    e = ResBytes(EXAMPLE.read_bytes())
    return [("Starttime", 0, 7, 5),
            ("Gtitle", 22, 81, 78),
            ("ff1", 103, 2, 1),
            ("FFT trace block", 111, 6 * 802, 1000),
            ("HF trace block", e.hf_block(), 3 * 2002, 10),
            ("Fft_tags", e.fft_tags(), 480, 50),
            ("Rfa_bins_used", e.rfa_bins_used(), 2, 0),
            ("MRef", e.devices() + 13, 13, 5)]


@pytest.mark.parametrize("field,offset,needed,found", cut_shorts())
def test_a_file_cut_short(field, offset, needed, found, example, tmp_path):
    path = tmp_path / "CUT.RES"
    path.write_bytes(example[:offset + found])
    for load in (trcx.load, trcx.translate):
        with pytest.raises(trcx.LoadError) as caught:
            load(path)
        e = caught.value
        assert isinstance(e, ValueError)
        assert (e.field, e.offset, e.needed, e.found) == (field, offset, needed, found)
        assert e.filename == path
        assert str(e) == check_line(path)
    assert trcx.check(path) == check_line(path).split(": ", 1)[1]

    with pytest.raises(trcx.LoadError) as caught:
        trcx.loads(bytes(example[:offset + found]))
    assert (caught.value.field, caught.value.offset) == (field, offset)
    assert caught.value.filename is None
    assert str(caught.value) == check_line(path).split(": ", 1)[1]
    again = pickle.loads(pickle.dumps(caught.value))
    assert (again.field, again.offset, again.needed, again.found) == (field, offset, needed, found)


def test_a_translation_given_as_a_result_file_is_named_for_what_it_is(tmp_path):
    path = tmp_path / "SCAN01.RES"
    path.write_bytes((EXAMPLE.parent / "SCAN01.TXT").read_bytes())
    words = "this is a translation (text), not a result file"
    assert check_line(path) == f"{path}: {words}"
    assert trcx.check(path) == words
    for load in (trcx.load, trcx.translate, lambda p: trcx.loads(p.read_bytes())):
        with pytest.raises(trcx.NotAResultFile, match=re.escape(words)) as caught:
            load(path)
        assert isinstance(caught.value, trcx.LoadError)
        assert (caught.value.kind, caught.value.field) == ("translation", None)


@pytest.mark.parametrize("first,kind,words", [
    (b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", "png", "a PNG image"),
    (b"PK\x03\x04\x14\0\0\0\x08\0", "zip", "a ZIP archive"),
    (b"Messung vom 14.3.\r\n\x1a", "text", "text"),
])
def test_other_kinds_of_file_are_named_for_what_they_are(first, kind, words, tmp_path):
    path = tmp_path / "OTHER.RES"
    path.write_bytes(first + bytes(200) if kind != "text" else first)
    with pytest.raises(trcx.NotAResultFile) as caught:
        trcx.load(path)
    assert caught.value.kind == kind
    assert str(caught.value) == f"{path}: not a result file ({words})"
    again = pickle.loads(pickle.dumps(caught.value))
    assert (type(again), again.kind) == (trcx.NotAResultFile, kind)


def test_a_damaged_result_file_is_no_other_kind(example):
    with pytest.raises(trcx.LoadError) as caught:
        trcx.loads(bytes(example[:50]))
    assert not isinstance(caught.value, trcx.NotAResultFile)
    assert str(caught.value) == "Gtitle cut short at byte 22: 81 bytes needed, 28 there"


@pytest.mark.parametrize("index,value,field", [(0, 20, "FFT range"), (1, 15, "FFT range"),
                                               (3, 10, "HF range"), (2, 4, "HF range")])
def test_ranges_that_do_not_fit_the_tables(index, value, field, example, tmp_path):
    struct.pack_into("<h", example, example.RANGES + 2 * index, value)
    path = tmp_path / "RANGE.RES"
    path.write_bytes(example)
    with pytest.raises(trcx.LoadError) as caught:
        trcx.load(path)
    e = caught.value
    assert (e.field, e.offset, e.needed, e.found) == (field, None, None, None)
    assert str(e) == check_line(path)
    assert "does not fit the table" in str(e)


def refusals():
    """(change to the example, kind, index, reason)"""
    def nan_bin_tag(e):
        e.set_tag("FFT", 3, 1, math.nan)

    def bins_past_the_row(e):
        e.set_tag("HF", 2, 1, 1001.0)

    def no_hf_bins(e):
        struct.pack_into("<h", e, e.rfa_bins_used(), 0)

    def frequency_overflows(e):
        struct.pack_into("<h", e, e.rfa_bins_used(), 1)
        e.set_tag("HF", 0, 3, 1e306)

    return [(nan_bin_tag, "FFT", 3, "its bin tags are not numbers"),
            (bins_past_the_row, "HF", 2, "it selects bins outside 0..1000"),
            (no_hf_bins, "HF", 0, "its frequency step is not a finite number"),
            (frequency_overflows, "HF", 0, "a frequency is not a finite number")]


@pytest.mark.parametrize("change,kind,index,reason", refusals())
def test_a_file_the_translation_refuses(change, kind, index, reason, example, tmp_path):
    change(example)
    path = tmp_path / "REFUSED.RES"
    path.write_bytes(example)
    output = tmp_path / "REFUSED.TXT"
    m = trcx.load(path)
    assert [(s.state, s.reason) for s in m.segments if (s.kind, s.index) == (kind, index)] == \
        [("refused", reason)]
    for attempt in (m.points, m.to_dataframe, lambda: trcx.translate(path),
                    lambda: trcx.translate_file(path, output)):
        with pytest.raises(trcx.SegmentRefused) as caught:
            attempt()
        e = caught.value
        assert isinstance(e, ValueError)
        assert (e.kind, e.index, e.reason, e.filename) == (kind, index, reason, path)
        assert str(e) == f"{path}: {kind} segment {index}: {reason}"
    assert not output.exists()
    assert trcx.check(path) == check_line(path).split(": ", 1)[1]
    assert trcx.check(path) == f"trcxlate refuses {kind} segment {index}: {reason}"
    assert run("TRCXLATE", path, output, check=False).returncode == 1


def test_check_of_a_good_file_says_ok():
    assert trcx.check(EXAMPLE) == "ok" == check_line(EXAMPLE).split(": ", 1)[1]


@pytest.mark.parametrize("call", [trcx.load, trcx.translate, trcx.check,
                                  lambda p: trcx.translate_file(p, p.parent / "OUT.TXT")])
@pytest.mark.parametrize("name,error,number", [("MISSING.RES", FileNotFoundError, errno.ENOENT),
                                               ("", IsADirectoryError, errno.EISDIR)])
def test_a_file_that_cannot_be_read_is_an_os_error(call, name, error, number, tmp_path):
    path = tmp_path / name
    with pytest.raises(error) as caught:
        call(path)
    assert caught.value.errno == number
    assert caught.value.filename == path
    assert not (tmp_path / "OUT.TXT").exists()


@pytest.mark.parametrize("make_output,error,number", [
    (lambda d: d / "missing" / "OUT.TXT", FileNotFoundError, errno.ENOENT),
    (lambda d: d, IsADirectoryError, errno.EISDIR),
])
def test_an_output_that_cannot_be_written_is_an_os_error(make_output, error, number, tmp_path):
    output = make_output(tmp_path)
    with pytest.raises(error) as caught:
        trcx.translate_file(EXAMPLE, output)
    assert caught.value.errno == number
    assert caught.value.filename == output
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_paths_are_taken_as_open_takes_them(tmp_path):
    expected = trcx.load(EXAMPLE).points()
    for given in (str(EXAMPLE), EXAMPLE, bytes(EXAMPLE)):
        m = trcx.load(given)
        assert m.filename == given
        assert (m.points() == expected).all()
    with pytest.raises(TypeError):
        trcx.load(3)
    with pytest.raises(ValueError, match="null"):
        trcx.load(str(EXAMPLE) + "\0")
    with pytest.raises(FileNotFoundError) as caught:
        trcx.load(pathlib.PurePath("no/such/dir/X.RES"))
    assert caught.value.filename == pathlib.PurePath("no/such/dir/X.RES")
