"""Loading and translating from a thread pool give what a serial loop gives; the points a file
makes when first asked for are made once, whichever threads ask."""

import concurrent.futures
import threading

import numpy as np
import pytest

import trcx
from conftest import EXAMPLE, ResBytes


@pytest.fixture
def paths(tmp_path):
    made = []
    for i in range(200):
        data = ResBytes(EXAMPLE.read_bytes())
        data.set_title(f"FILE {i}".encode())
        for bin in range(16, 401, 7):  # a different trace in each file, spurs included
            data.set_word(0, bin, (i * 37 + bin * 11) % 30000 - 15000)
        path = tmp_path / f"F{i:03}.RES"
        path.write_bytes(data)
        made.append(path)
    return made


def test_a_thread_pool_over_200_files_gives_what_a_serial_loop_gives(paths):
    def work(path):
        m = trcx.load(path)
        return m.title, m.points(), trcx.translate(path), trcx.check(path)

    serial = [work(p) for p in paths]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(work, paths))

    assert len({points.tobytes() for _, points, _, _ in serial}) == 200
    for (title, points, text, verdict), expected in zip(parallel, serial):
        assert title == expected[0]
        np.testing.assert_array_equal(points, expected[1])
        assert text == expected[2]
        assert verdict == expected[3] == "ok"


def test_threads_asking_for_the_same_files_points_at_once_share_one_array(paths):
    loaded = trcx.load_many(paths)
    expected = [trcx.load(p).points() for p in paths]
    start = threading.Barrier(8)

    def ask(k):
        start.wait()
        if k == 0:
            return trcx.to_dataframe(loaded, jobs=2)
        order = loaded if k % 2 else loaded[::-1]
        return {id(m): m.points() if k % 3 else m.segments[1].amplitude for m in order}

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        frame, *asked = pool.map(ask, range(8))
    for m, want in zip(loaded, expected):
        got = [a[id(m)] for a in asked]
        first = m.segments[1]
        for a in got:
            in_first = (want["kind"] == first.kind) & (want["segment"] == first.index)
            np.testing.assert_array_equal(
                a, want if a.dtype == trcx.POINT_DTYPE else want["amplitude"][in_first])
            assert np.shares_memory(a, got[0])
    assert len(frame) == sum(len(p) for p in expected)
    np.testing.assert_array_equal(frame["amplitude"], np.concatenate(expected)["amplitude"])
