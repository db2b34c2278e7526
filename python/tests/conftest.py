"""Fixtures for the trcx module's tests: the programs built beside it, the bundled example, the
full-size file, and result files altered field by field from the example's bytes."""

import os
import pathlib
import struct
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ["TRCX_SOURCE_DIR"])
EXAMPLE = SOURCE_DIR / "examples" / "SCAN01.RES"


def run(program, *args, check=True):
    """Runs one of the built programs (named by its environment variable) and returns it."""
    return subprocess.run([os.environ[program], *map(str, args)], capture_output=True,
                          check=check)


@pytest.fixture(scope="session")
def full_path(tmp_path_factory):
    """The full-size file: every FFT and HF segment, 16025 points."""
    path = tmp_path_factory.mktemp("full") / "FULL.RES"
    run("MAKE_EXAMPLE", path, "--full")
    return path


class ResBytes(bytearray):
    """A result file's bytes, with the fixed layout's offsets to change fields in place."""

    STARTTIME, STOPTIME, CARRIER, GTITLE, RANGES, FFT_BLOCK = 0, 7, 14, 22, 103, 111

    def ranges(self):
        return struct.unpack_from("<4h", self, self.RANGES)

    def hf_block(self):
        ff1, ff2, _, _ = self.ranges()
        return self.FFT_BLOCK + (ff2 - ff1 + 1) * 802 if ff1 >= 0 and ff2 >= 0 else self.FFT_BLOCK

    def fft_tags(self):
        _, _, rf1, rf2 = self.ranges()
        return self.hf_block() + ((rf2 - rf1 + 1) * 2002 if rf1 >= 0 and rf2 >= 0 else 0)

    def hf_tags(self):
        return self.fft_tags() + 480

    def rfa_bins_used(self):
        return self.hf_tags() + 400

    def devices(self):
        return self.rfa_bins_used() + 2 + 400

    def caltones(self):
        return self.devices() + 4 * 13

    def set_time(self, which, yr, mo, day, hr, minute, sec):
        struct.pack_into("<h5b", self, which, yr, mo, day, hr, minute, sec)

    def set_title(self, title):
        self[self.GTITLE:self.GTITLE + 81] = title.ljust(81, b"\0")[:81]

    def set_tag(self, kind, segment, column, value):
        start, width = (self.fft_tags(), 4) if kind == "FFT" else (self.hf_tags(), 5)
        struct.pack_into("<d", self, start + 8 * (segment * width + column), value)

    def set_word(self, segment, bin, word):
        """One FFT trace word; segment counts from the file's first FFT row."""
        struct.pack_into("<h", self, self.FFT_BLOCK + 802 * segment + 2 * bin, word)


@pytest.fixture
def example():
    """The bundled example's bytes, to be changed."""
    return ResBytes(EXAMPLE.read_bytes())


def result_file(fft_rows, fft_tags, carrier=1e7, title=b"POWER LAW", fft_range=None):
    """A result file's bytes with FFT segments 0 up to len(fft_rows) - 1 and no HF segment:
    each row's 401 words, and its tags (first bin, last bin, start Hz, last Hz). fft_range
    gives the stored range instead (a negative bound stores no rows: give none)."""
    data = bytearray()
    for _ in range(2):
        data += struct.pack("<h5b", 1996, 3, 14, 9, 27, 5)
    data += struct.pack("<d", carrier) + title.ljust(81, b"\0")[:81]
    data += struct.pack("<4h", *(fft_range or (0, len(fft_rows) - 1)), -1, -1)
    for words in fft_rows:
        data += struct.pack("<401h", *words)
    tags = [list(t) for t in fft_tags] + [[1e300, 0, 0, 0]] * (15 - len(fft_tags))
    data += struct.pack("<60d", *(v for row in tags for v in row))
    data += struct.pack("<50d", *([1e300, 0, 0, 0, 0] * 10))
    data += struct.pack("<h", 1000) + bytes(8 * 50)
    data += b"".join(name.ljust(12, b"\0") + ctrl
                     for name, ctrl in ((b"UUT", b"U"), (b"REF", b"R"), (b"EXT", b"E"),
                                        (b"CNV", b"C")))
    return bytes(data + bytes(8 * 12))


def word(level_db, spur=False):
    """The amplitude word of a level, rounded to the 0.02 dB the words hold."""
    hundredths = round(level_db * 50)
    return hundredths + 15001 if spur else hundredths - 15001
