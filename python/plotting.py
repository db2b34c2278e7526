# Plots on matplotlib Axes: Measurement.plot and plot_envelope. Run in the trcx module's
# namespace when it is imported (the module holds this text), so a docstring here would become
# the module's; matplotlib is imported only when a plot is drawn.

import math as _math
import re as _re
import warnings as _warnings

import numpy as _np

_FREQUENCY_LABEL = "Offset frequency (Hz)"
_LEVEL_LABEL = "Phase noise L(f) (dBc/Hz)"


def _matplotlib(what):
    """matplotlib, imported for `what`; ImportError saying how to install it."""
    try:
        import matplotlib
        import matplotlib.pyplot  # noqa: F401 (ax=None makes a figure with it)
    except ImportError as e:
        import sys
        raise ImportError(
            f"{what} needs matplotlib, which {sys.executable} does not find (Debian's "
            "python3-matplotlib serves /usr/bin/python3)", name="matplotlib") from e
    return matplotlib


def _axes(ax, what):
    plt = _matplotlib(what).pyplot
    if ax is None:
        _, ax = plt.subplots(figsize=(10, 5.5))
    return ax


def _log_axes(ax):
    ax.set_xscale("log")
    ax.set_xlabel(_FREQUENCY_LABEL)
    ax.set_ylabel(_LEVEL_LABEL)
    ax.grid(True, which="major", linewidth=0.5, color="#c8c8c8")
    ax.grid(True, which="minor", linewidth=0.3, color="#e8e8e8")


def _file_name(filename):
    if filename is None:
        return None
    import os
    return os.path.basename(os.fsdecode(filename))


def _curve(points):
    """Frequencies and levels of the points above 0 Hz in the order the translation prints
    them, a NaN between two segments so that no line joins them (across a gap of the curve
    above all), and how many points at 0 Hz or below were left out."""
    above = points["frequency_hz"] > 0
    kept = points[above]
    x, y = kept["frequency_hz"], kept["amplitude"]
    if len(kept) == 0:
        return x.astype(float), y.astype(float), int((~above).sum())
    kind, segment = kept["kind"], kept["segment"]
    starts = _np.flatnonzero((kind[1:] != kind[:-1]) | (segment[1:] != segment[:-1])) + 1
    return (_np.insert(x, starts, _np.nan), _np.insert(y, starts, _np.nan),
            int((~above).sum()))


def _plot_measurement(self, ax=None, **kwargs):
    """plot(self, ax=None, **kwargs) -> matplotlib.axes.Axes

The file's L(f) curve on logarithmic offset axes, as resdump plot draws it: the points the
translation prints, each segment a stroke of its own, so that no line bridges a gap of the
curve; the spurs marked by circles in the line's colour. Points at 0 Hz or below cannot lie on
the axis: they are left out with a warning. The axes are labelled "Offset frequency (Hz)" and
"Phase noise L(f) (dBc/Hz)", and titled with the file's title (its name where it has none)
unless they have a title already.

ax: the matplotlib Axes to draw on; None makes a figure of its own. kwargs go to the line
(Axes.plot): color, linewidth, label (the file's name by default) and so on. Returns the Axes.

Raises SegmentRefused when the translation refuses the file, ImportError when matplotlib is
not installed."""
    ax = _axes(ax, "Measurement.plot")
    x, y, left_out = _curve(self.points())
    if left_out:
        _warnings.warn(f"{_file_name(self.filename) or 'the file'}: {left_out} "
                       f"point{'s' if left_out != 1 else ''} at 0 Hz or below left out of the "
                       "logarithmic frequency axis", stacklevel=2)
    name = _file_name(self.filename)
    if name is not None:
        kwargs.setdefault("label", name)
    kwargs.setdefault("linewidth", 0.8)
    (line,) = ax.plot(x, y, **kwargs)
    points = self.points()
    spurs = points[points["spur"] & (points["frequency_hz"] > 0)]
    ax.plot(spurs["frequency_hz"], spurs["amplitude"], linestyle="none", marker="o",
            markersize=8, markerfacecolor="none", markeredgecolor=line.get_color(),
            label="_spurs")
    _log_axes(ax)
    if not ax.get_title():
        ax.set_title(self.title.strip() or name or "")
    return ax


_PERCENTILE = _re.compile(r"p(\d+(?:\.\d+)?)")


def _percentiles(frame):
    """The lowest and highest percentile columns (p5, p95, ...) by the numbers in their names,
    and the median's."""
    found = {}
    for column in frame.columns:
        match = _PERCENTILE.fullmatch(str(column))
        if match:
            found[float(match.group(1))] = column
    if 50 not in found:
        raise ValueError("plot_envelope needs the median, a column p50")
    if len(found) < 2:
        raise ValueError("plot_envelope needs a percentile column besides p50 for the spread")
    return found[min(found)], found[max(found)], found[50]


def _level_at(group, column, offset_hz):
    """The group's `column` at `offset_hz`: its row there, else read between the rows about it
    on the logarithmic axis (NaN outside them)."""
    f = group["offset_hz"].to_numpy(dtype=float)
    v = group[column].to_numpy(dtype=float)
    exact = _np.flatnonzero(f == offset_hz)
    if exact.size:
        return float(v[exact[0]])
    if not (f.size and f[0] <= offset_hz <= f[-1]) or offset_hz <= 0:
        return _math.nan
    return float(_np.interp(_np.log10(offset_hz), _np.log10(f), v))


def plot_envelope(frame, ax=None, outliers=None):
    """plot_envelope(frame, ax=None, outliers=None) -> matplotlib.axes.Axes

The envelope of groups of files on logarithmic offset axes: for each group of `frame` (a
DataFrame with columns group, carrier_hz, offset_hz, files and percentile columns p<number>,
such as trcx.envelope gives), its median p50 as a line, named with the most files any of its
offsets had, and the spread between its lowest and highest percentile columns shaded in the
line's colour; a NaN leaves its offset empty, never bridged. `outliers`, a DataFrame with
columns file, group, offset_hz and excess_db, marks each outlier with a triangle on its group's
highest percentile at its offset, labelled with the file's name and its excess in dB.

ax: the matplotlib Axes to draw on; None makes a figure of its own. Returns the Axes.

Raises ValueError for a frame without p50 and another percentile column, or an outlier of a
group the frame does not hold; ImportError when matplotlib is not installed."""
    ax = _axes(ax, "plot_envelope")
    low, high, median = _percentiles(frame)
    groups = {}
    for key, group in frame.groupby("group", sort=False):
        group = group.sort_values("offset_hz")
        groups[key] = group
        f = group["offset_hz"].to_numpy(dtype=float)
        lo, hi = group[low].to_numpy(dtype=float), group[high].to_numpy(dtype=float)
        most = int(group["files"].max()) if "files" in group else None
        (line,) = ax.plot(f, group[median].to_numpy(dtype=float), linewidth=1.2,
                          label=f"{key}: median" + (f" of {most} files" if most else ""))
        ax.fill_between(f, lo, hi, where=_np.isfinite(lo) & _np.isfinite(hi),
                        interpolate=False, color=line.get_color(), alpha=0.25, linewidth=0,
                        label=f"{key}: {low} to {high}")
    if outliers is not None:
        for row in outliers.itertuples(index=False):
            if row.group not in groups:
                raise ValueError(f"outlier {row.file!r} is of group {row.group!r}, which the "
                                 "envelope does not hold")
            y = _level_at(groups[row.group], high, float(row.offset_hz))
            ax.plot([row.offset_hz], [y], linestyle="none", marker="v", markersize=7,
                    color="black", label="_outlier")
            ax.annotate(f"{_file_name(row.file)} +{row.excess_db:.1f} dB", (row.offset_hz, y),
                        xytext=(0, 7), textcoords="offset points", ha="center",
                        fontsize="small")
    _log_axes(ax)
    return ax


Measurement.plot = _plot_measurement  # noqa: F821 (the module's class)
del _plot_measurement
