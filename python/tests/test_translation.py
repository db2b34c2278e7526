"""translate and translate_file against trcxlate's own output."""

import os
import stat

import pytest

import trcx
from conftest import EXAMPLE, run


def trcxlate_output(path, tmp_path):
    out = tmp_path / "BY_TRCXLATE.TXT"
    run("TRCXLATE", path, out)
    return out.read_bytes()


@pytest.mark.parametrize("which", ["example", "full"])
def test_translate_gives_the_bytes_trcxlate_writes(which, full_path, tmp_path):
    path = EXAMPLE if which == "example" else full_path
    expected = trcxlate_output(path, tmp_path)
    assert trcx.translate(path) == expected

    output = tmp_path / "OUT.TXT"
    output.write_bytes(b"an older translation")
    assert trcx.translate_file(path, output) is None
    assert output.read_bytes() == expected
    trcx.translate_file(path, output, crlf=True)
    assert output.read_bytes() == expected.replace(b"\n", b"\r\n")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["BY_TRCXLATE.TXT", "OUT.TXT"]


@pytest.mark.parametrize("output_name", [
    lambda d: d / "SCAN01.RES",
    lambda d: d / "." / "SCAN01.RES",
    lambda d: os.fsencode(d / "SCAN01.RES"),
    lambda d: d / "LINK.RES",
])
def test_the_output_may_not_be_the_input(output_name, tmp_path):
    result = tmp_path / "SCAN01.RES"
    result.write_bytes(EXAMPLE.read_bytes())
    os.link(result, tmp_path / "LINK.RES")
    with pytest.raises(ValueError, match="is the input file"):
        trcx.translate_file(result, output_name(tmp_path))
    assert result.read_bytes() == EXAMPLE.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["LINK.RES", "SCAN01.RES"]


def test_a_device_is_written_in_place_not_replaced():
    trcx.translate_file(EXAMPLE, os.devnull)
    assert stat.S_ISCHR(os.stat(os.devnull).st_mode)