"""Measurement.plot and plot_envelope on matplotlib's Agg backend: the lines' data against the
points and the envelope's columns they were drawn from, the gaps left empty, the spur and outlier
marks where they belong; and trcx imported without matplotlib."""

import math
import os
import subprocess
import sys
import warnings

import matplotlib
import numpy as np
import pandas as pd
import pytest

import trcx
from conftest import EXAMPLE, result_file, word

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (after the backend is chosen)


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def gap_file():
    """FFT segment 0 at 10, 20 and 30 Hz, a spur at 20 Hz; segment 1 at 1000, 1010 and 1020 Hz,
    a spur at 1020 Hz: nothing measured from 30 Hz to 1 kHz."""
    low = [word(-100), word(-90, spur=True), word(-120)] + [0] * 398
    high = [word(-140), word(-145), word(-130, spur=True)] + [0] * 398
    return trcx.loads(result_file([low, high], [(0, 2, 10.0, 4010.0), (0, 2, 1000.0, 5000.0)]),
                      "archive/GAP.RES")


def curve_line(ax):
    """The line the curve is drawn as: the one labelled and not a mark."""
    lines = [line for line in ax.lines if not line.get_label().startswith("_")]
    assert len(lines) == 1, [line.get_label() for line in ax.lines]
    return lines[0]


def spur_marks(ax):
    marks = [line for line in ax.lines if line.get_label() == "_spurs"]
    assert len(marks) == 1
    return marks[0]


def test_the_line_is_the_points_with_each_segment_a_stroke_of_its_own():
    m = gap_file()
    assert m.gaps == [(30.0, 1000.0)]
    ax = m.plot()
    assert isinstance(ax, matplotlib.axes.Axes)
    x, y = curve_line(ax).get_data()
    nan = math.nan
    np.testing.assert_array_equal(x, [10, 20, 30, nan, 1000, 1010, 1020])
    np.testing.assert_array_equal(y, [-100, -90, -120, nan, -140, -145, -130])
    # No stroke spans the gap: the points either side of it are split by a NaN.
    for low, high in m.gaps:
        before = int(np.flatnonzero(x == low)[0])
        assert math.isnan(x[before + 1]) and x[before + 2] == high
    marks = spur_marks(ax)
    np.testing.assert_array_equal(marks.get_xdata(), [20, 1020])
    np.testing.assert_array_equal(marks.get_ydata(), [-90, -130])
    assert marks.get_marker() == "o" and marks.get_linestyle() == "None"
    assert marks.get_markeredgecolor() == curve_line(ax).get_color()
    assert ax.get_xscale() == "log"
    assert ax.get_xlabel() == "Offset frequency (Hz)"
    assert ax.get_ylabel() == "Phase noise L(f) (dBc/Hz)"
    assert ax.get_title() == "POWER LAW"
    assert curve_line(ax).get_label() == "GAP.RES"


def test_the_example_draws_every_point_it_prints():
    m = trcx.load(EXAMPLE)
    ax = m.plot()
    x, y = curve_line(ax).get_data()
    points = m.points()
    drawn = ~np.isnan(x)
    np.testing.assert_array_equal(x[drawn], points["frequency_hz"][points["frequency_hz"] > 0])
    np.testing.assert_array_equal(y[drawn], points["amplitude"][points["frequency_hz"] > 0])
    # A break between each two printed segments, none inside one.
    printed = sum(s.state == "printed" for s in m.segments)
    assert (~drawn).sum() == printed - 1
    np.testing.assert_array_equal(spur_marks(ax).get_xdata(),
                                  points["frequency_hz"][points["spur"]])
    assert ax.get_title() == m.title.strip()


def test_kwargs_reach_the_line_and_the_axes_given_are_drawn_on():
    fig, ax = plt.subplots()
    ax.set_title("kept")
    returned = gap_file().plot(ax=ax, color="red", linewidth=3, label="mine", linestyle="--")
    assert returned is ax
    line = curve_line(ax)
    assert line.get_color() == "red" and line.get_linewidth() == 3
    assert line.get_label() == "mine" and line.get_linestyle() == "--"
    assert spur_marks(ax).get_markeredgecolor() == "red"
    assert ax.get_title() == "kept"
    # A second file on the same axes: a line of its own in the next colour.
    trcx.load(EXAMPLE).plot(ax=ax)
    labelled = [line for line in ax.lines if not line.get_label().startswith("_")]
    assert [line.get_label() for line in labelled] == ["mine", "SCAN01.RES"]
    assert labelled[1].get_color() != "red"


def test_points_at_0_hz_are_left_out_and_said_to_be():
    words = [word(-80), word(-100), word(-110)] + [0] * 398
    m = trcx.loads(result_file([words], [(0, 2, 0.0, 4000.0)]), "ZERO.RES")
    with pytest.warns(UserWarning, match="ZERO.RES: 1 point at 0 Hz or below left out"):
        ax = m.plot()
    np.testing.assert_array_equal(curve_line(ax).get_xdata(), [10, 20])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        gap_file().plot()


def envelope_frame():
    """Two groups, percentiles p10, p25, p50 and p90 in that order of columns; group B's spread
    missing at 100 Hz, where fewer files than it needs measured it."""
    return pd.DataFrame({
        "group": ["A", "A", "A", "B", "B", "B"],
        "carrier_hz": [1e7] * 3 + [1e9] * 3,
        "offset_hz": [1000.0, 10.0, 100.0, 10.0, 100.0, 1000.0],
        "files": [3, 3, 3, 2, 1, 2],
        "p25": [-148, -108, -128, -98, math.nan, -138],
        "p10": [-150, -110, -130, -100, math.nan, -140],
        "p50": [-145, -105, -125, -95, -115, -135],
        "p90": [-140, -100, -120, -90, math.nan, -130],
    })


def spread_vertices(collection):
    return np.concatenate([path.vertices for path in collection.get_paths()])


def test_the_envelope_draws_each_groups_median_and_spread():
    ax = trcx.plot_envelope(envelope_frame())
    assert isinstance(ax, matplotlib.axes.Axes)
    medians = [line for line in ax.lines if ": median" in line.get_label()]
    # Named with the most files any offset of the group had.
    assert [line.get_label() for line in medians] == ["A: median of 3 files",
                                                      "B: median of 2 files"]
    np.testing.assert_array_equal(medians[0].get_xdata(), [10, 100, 1000])
    np.testing.assert_array_equal(medians[0].get_ydata(), [-105, -125, -145])
    np.testing.assert_array_equal(medians[1].get_ydata(), [-95, -115, -135])
    spreads = ax.collections
    assert [c.get_label() for c in spreads] == ["A: p10 to p90", "B: p10 to p90"]
    # Between the lowest and highest percentiles by name, never p25.
    a = spread_vertices(spreads[0])
    for f, low, high in ((10, -110, -100), (100, -130, -120), (1000, -150, -140)):
        at = a[a[:, 0] == f][:, 1]
        assert at.min() == low and at.max() == high, f
    # B's spread is empty at 100 Hz: drawn only at the offsets that hold both edges.
    b = spread_vertices(spreads[1])
    assert not (b[:, 0] == 100).any()
    assert not np.isnan(b).any()
    for line, spread in zip(medians, spreads):
        assert matplotlib.colors.same_color(spread.get_facecolor()[0][:3], line.get_color())
    assert ax.get_xscale() == "log"
    assert ax.get_xlabel() == "Offset frequency (Hz)"
    assert ax.get_ylabel() == "Phase noise L(f) (dBc/Hz)"


def test_outliers_are_marked_on_their_groups_highest_percentile():
    outliers = pd.DataFrame({"file": ["archive/X1.RES", "archive/Y7.RES"], "group": ["A", "B"],
                             "offset_hz": [100.0, 1000.0], "excess_db": [4.25, 12.0]})
    fig, ax = plt.subplots()
    assert trcx.plot_envelope(envelope_frame(), ax=ax, outliers=outliers) is ax
    marks = [line for line in ax.lines if line.get_label() == "_outlier"]
    assert [(m.get_xdata()[0], m.get_ydata()[0]) for m in marks] == [(100, -120), (1000, -130)]
    texts = [t for t in ax.texts]
    assert [t.get_text() for t in texts] == ["X1.RES +4.2 dB", "Y7.RES +12.0 dB"]
    assert [t.xy for t in texts] == [(100, -120), (1000, -130)]
    unknown = outliers.assign(group=["A", "C"])
    with pytest.raises(ValueError, match="group 'C'"):
        trcx.plot_envelope(envelope_frame(), outliers=unknown)


def test_an_envelope_needs_a_median_and_a_spread():
    with pytest.raises(ValueError, match="p50"):
        trcx.plot_envelope(envelope_frame().drop(columns="p50"))
    with pytest.raises(ValueError, match="besides p50"):
        trcx.plot_envelope(envelope_frame()[["group", "carrier_hz", "offset_hz", "files", "p50"]])


def test_the_figures_save_as_png(tmp_path):
    fig, (left, right) = plt.subplots(1, 2, figsize=(14, 5))
    trcx.load(EXAMPLE).plot(ax=left)
    gap_file().plot(ax=left)
    left.legend()
    trcx.plot_envelope(envelope_frame(), ax=right, outliers=pd.DataFrame(
        {"file": ["X1.RES"], "group": ["A"], "offset_hz": [100.0], "excess_db": [4.25]}))
    right.legend()
    out = tmp_path / "plots.png"
    fig.savefig(out, dpi=80)
    assert out.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


def test_the_plots_say_what_they_draw():
    assert trcx.Measurement.plot.__doc__.startswith("plot(self, ax=None, **kwargs) -> ")
    assert trcx.plot_envelope.__doc__.startswith("plot_envelope(frame, ax=None, outliers=None)")
    assert "gap" in trcx.Measurement.plot.__doc__ and "p50" in trcx.plot_envelope.__doc__


def run_python(code):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env={**os.environ, "PYTHONPATH": os.path.dirname(trcx.__file__)})


def test_importing_trcx_leaves_matplotlib_unimported():
    run = run_python("import sys, trcx; "
                     "print('matplotlib' in sys.modules, 'pandas' in sys.modules)")
    assert run.returncode == 0, run.stderr
    assert run.stdout == "False False\n"


def test_without_matplotlib_a_plot_says_what_to_install():
    # None in sys.modules makes an import fail as a missing module does.
    run = run_python(f"""
import sys
sys.modules["matplotlib"] = None
import trcx
m = trcx.load({str(EXAMPLE)!r})
for call in (m.plot, lambda: trcx.plot_envelope(None)):
    try:
        call()
    except ImportError as e:
        print(e)
""")
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 2, run.stdout
    assert lines[0].startswith("Measurement.plot needs matplotlib, which ")
    assert lines[1].startswith("plot_envelope needs matplotlib, which ")
    assert all("python3-matplotlib" in line for line in lines)
