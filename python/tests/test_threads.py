"""Loading and translating from a thread pool give what a serial loop gives."""

import concurrent.futures

import numpy as np

import trcx
from conftest import EXAMPLE, ResBytes


def test_a_thread_pool_over_200_files_gives_what_a_serial_loop_gives(tmp_path):
    paths = []
    for i in range(200):
        data = ResBytes(EXAMPLE.read_bytes())
        data.set_title(f"FILE {i}".encode())
        for bin in range(16, 401, 7):  # a different trace in each file, spurs included
            data.set_word(0, bin, (i * 37 + bin * 11) % 30000 - 15000)
        path = tmp_path / f"F{i:03}.RES"
        path.write_bytes(data)
        paths.append(path)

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
