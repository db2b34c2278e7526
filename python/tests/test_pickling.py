"""A Measurement pickles as its file's bytes and name: it comes back whole in another process,
so an archive's analysis can be spread over worker processes and machines."""

import concurrent.futures
import os
import pickle
import struct
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import trcx
from conftest import EXAMPLE, ResBytes


def analyse(m):
    """One file's share of an archive's analysis: its points with its name and a figure."""
    return m.to_dataframe().assign(file=os.fsdecode(m.filename),
                                   spot_1kHz=m.spot_noise(1e3, errors="coerce"))


@pytest.fixture
def measurements(tmp_path, full_path):
    paths = [EXAMPLE, full_path]
    for i in range(4):
        data = ResBytes(EXAMPLE.read_bytes())
        data.set_title(f"PR\x9aFLING {i}".encode("latin-1"))
        data.set_time(data.STOPTIME, 1996, 3, 14, 10 + i, 59, 59)
        # The file's last double, a calibration level: a pickle one byte short loses it.
        struct.pack_into("<d", data, data.caltones() + 8 * 11, -60.5 - i)
        for bin in range(16, 401, 5):
            data.set_word(0, bin, (i * 41 + bin * 13) % 30000 - 15000)
        paths.append(tmp_path / f"F{i}.RES")
        paths[-1].write_bytes(data)
    return trcx.load_many(paths, errors="raise")


def fields(obj):
    """Every property of a Measurement or Segment by name: all that a pickle must bring back."""
    cls = type(obj)
    return {name: getattr(obj, name) for name in dir(cls)
            if isinstance(getattr(cls, name), property)}


def same(a, b):
    assert type(a) is type(b)
    got, want = fields(a), fields(b)
    assert got and got.keys() == want.keys()
    for name, value in got.items():
        if name == "segments":
            for s, t in zip(value, want[name], strict=True):
                same(s, t)
        elif isinstance(value, np.ndarray):
            np.testing.assert_array_equal(value, want[name], err_msg=name, strict=True)
        else:
            assert value == want[name], name
    if isinstance(a, trcx.Measurement):
        np.testing.assert_array_equal(a.points(), b.points(), strict=True)


def test_a_pickle_holds_the_files_bytes(measurements):
    m = measurements[1]
    again = pickle.loads(pickle.dumps(m))
    same(again, m)
    latin = trcx.load(m.filename, title_encoding="latin-1")
    assert pickle.loads(pickle.dumps(latin)).title_encoding == "latin-1"
    assert pickle.loads(pickle.dumps(trcx.find(EXAMPLE.parent))).skipped == []


def test_every_protocol_and_no_pickle_without_the_file(measurements):
    m = measurements[1]
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        same(pickle.loads(pickle.dumps(m, protocol=protocol)), m)
    # A Measurement or Segment whose state never arrives is never made.
    crafted = [b"\x80\x04ctrcx\nMeasurement\n)\x81.", b"\x80\x04ctrcx\nSegment\n)\x81.",
               b"\x80\x02ctrcx\nMeasurement\nq\x00)\x81q\x01}b."]
    for data in crafted:
        with pytest.raises(TypeError, match="is made by"):
            pickle.loads(data)
    for cls in (trcx.Measurement, trcx.Segment):
        with pytest.raises(TypeError, match="not by __new__"):
            cls.__new__(cls)


def test_the_functions_pickle_by_name():
    for f in (trcx.load, trcx.loads, trcx.load_many, trcx.translate, trcx.catalog, trcx.find):
        assert pickle.loads(pickle.dumps(f)) is f
    assert trcx.load.__name__ == "load" and trcx.load.__doc__.startswith("load(")
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        texts = list(pool.map(trcx.translate, [EXAMPLE, EXAMPLE]))
        titles = [m.title for m in pool.map(trcx.load, [EXAMPLE])]
    assert texts == [trcx.translate(EXAMPLE)] * 2
    assert titles == [trcx.load(EXAMPLE).title]


def test_a_pickle_comes_back_whole_in_another_process(measurements):
    # The other process loads the pickle and sends back what it made of it, pickled again.
    code = ("import pickle, sys\n"
            "m = pickle.load(sys.stdin.buffer)\n"
            "pickle.dump((m, m.points(), m.title, m.spot_noise()), sys.stdout.buffer)\n")
    for m in measurements[:3]:
        run = subprocess.run([sys.executable, "-c", code], input=pickle.dumps(m),
                             capture_output=True, check=True, env=os.environ)
        back, points, title, spot = pickle.loads(run.stdout)
        same(back, m)
        np.testing.assert_array_equal(points, m.points())
        assert (title, spot) == (m.title, m.spot_noise())


def test_a_process_pool_computes_what_a_serial_loop_does(measurements):
    serial = pd.concat([analyse(m) for m in measurements], ignore_index=True)
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        spread = pd.concat(pool.map(analyse, measurements), ignore_index=True)
    pd.testing.assert_frame_equal(spread, serial)
    assert serial["file"].nunique() == 6


def test_a_dask_cluster_of_two_worker_processes_computes_what_a_serial_loop_does(measurements):
    distributed = pytest.importorskip(
        "distributed", reason="dask.distributed is not installed (Debian: python3-distributed)")
    serial = pd.concat([analyse(m) for m in measurements], ignore_index=True)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, host="127.0.0.1") as cluster, \
            distributed.Client(cluster) as client:
        # The function travels by value (cloudpickle), the Measurements as their files' bytes.
        futures = client.map(lambda m: analyse(m), measurements)
        frames = client.gather(futures)
        workers = client.run(os.getpid)
    pd.testing.assert_frame_equal(pd.concat(frames, ignore_index=True), serial)
    assert len(set(workers.values())) == 2 and os.getpid() not in workers.values()
