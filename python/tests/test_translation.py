"""translate and translate_file against trcxlate's own output."""

import concurrent.futures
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
    assert trcx.translate_file(path, output) == "written"
    assert output.read_bytes() == expected
    assert trcx.translate_file(path, output, crlf=True, overwrite=True) == "replaced"
    assert output.read_bytes() == expected.replace(b"\n", b"\r\n")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["BY_TRCXLATE.TXT", "OUT.TXT"]


def test_an_existing_file_is_kept_unless_overwrite(tmp_path):
    output = tmp_path / "OUT.TXT"
    output.write_bytes(b"an older translation")
    with pytest.raises(FileExistsError) as caught:
        trcx.translate_file(EXAMPLE, output)
    assert caught.value.filename == output
    assert "overwrite=True" in str(caught.value)
    assert output.read_bytes() == b"an older translation"
    assert trcx.translate_file(EXAMPLE, output, overwrite=True) == "replaced"
    written = os.stat(output)
    assert trcx.translate_file(EXAMPLE, output) == "unchanged"
    assert trcx.translate_file(EXAMPLE, output, overwrite=True) == "unchanged"
    assert os.stat(output).st_mtime_ns == written.st_mtime_ns
    assert os.stat(output).st_ino == written.st_ino


def test_threads_writing_neighbouring_names_each_get_their_own(tmp_path):
    """A.RES and A.part-0.RES, translated to A.TXT and A.part-0.TXT at the same time."""
    names = ["A", "A.part-0", "A.part-1", "B"]
    for i, name in enumerate(names):
        data = bytearray(EXAMPLE.read_bytes())
        data[22:22 + 8] = f"FILE {i:03}".encode()
        (tmp_path / f"{name}.RES").write_bytes(data)
    expected = {name: trcx.translate(tmp_path / f"{name}.RES") for name in names}
    for _ in range(20):
        for name in names:
            (tmp_path / f"{name}.TXT").unlink(missing_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            done = list(pool.map(lambda n: trcx.translate_file(tmp_path / f"{n}.RES",
                                                               tmp_path / f"{n}.TXT"), names))
        assert done == ["written"] * len(names)
        for name in names:
            assert (tmp_path / f"{name}.TXT").read_bytes() == expected[name]
    assert len(list(tmp_path.iterdir())) == 2 * len(names)


def test_threads_writing_one_name_never_both_succeed_with_different_bytes(tmp_path):
    first, second = tmp_path / "FIRST.RES", tmp_path / "SECOND.RES"
    first.write_bytes(EXAMPLE.read_bytes())
    data = bytearray(EXAMPLE.read_bytes())
    data[22:22 + 6] = b"SECOND"
    second.write_bytes(data)
    for _ in range(20):
        output = tmp_path / "OUT.TXT"
        output.unlink(missing_ok=True)

        def attempt(path):
            try:
                return trcx.translate_file(path, output)
            except FileExistsError:
                return "kept"

        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            done = list(pool.map(attempt, [first, second]))
        assert sorted(done) == ["kept", "written"]
        winner = first if done[0] == "written" else second
        assert output.read_bytes() == trcx.translate(winner)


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


def test_only_regular_files_are_written_or_read(tmp_path):
    """A device or a pipe is neither replaced nor written nor waited on."""
    fifo = tmp_path / "FIFO"
    os.mkfifo(fifo)
    for output in (os.devnull, fifo):
        with pytest.raises(ValueError, match="is not a regular file") as caught:
            trcx.translate_file(EXAMPLE, output)
        assert caught.value.filename == output
    assert stat.S_ISCHR(os.stat(os.devnull).st_mode)
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)
    for call in (trcx.load, trcx.translate, lambda p: trcx.translate_file(p, tmp_path / "OUT")):
        with pytest.raises(ValueError, match=r"FIFO: not a regular file \(a FIFO\)"):
            call(fifo)
    assert trcx.check(fifo) == "not a regular file (a FIFO)"
    assert not (tmp_path / "OUT").exists()