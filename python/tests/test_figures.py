"""The phase-noise figures on files whose points lie on a power law, against the integrals worked
out by hand: L(f) = L0 - 10 n log10(f / 1 Hz) integrates to 10^(L0/10) f^(1-n) / (1-n)."""

import math

import numpy as np
import pytest

import trcx
from conftest import result_file, word

CARRIER = 1e7


def law_file(slope_db_per_decade, spur_bin=None, carrier=CARRIER, **changes):
    """One FFT segment, bins 1..400 at 1 Hz to 400 Hz, on L(f) = -100 + slope log10(f)."""
    words = [word(-100 + slope_db_per_decade * math.log10(b)) if b else 0 for b in range(401)]
    if spur_bin is not None:
        words[spur_bin] = word(-60, spur=True)
    tags = changes.get("tags", (1, 400, 0.0, 400.0))
    return trcx.loads(result_file([words], [tags], carrier=carrier))


def integral(slope, f1, f2, weight=0):
    """The integral of f^weight 10^(L(f)/10) from f1 to f2 for L as law_file's."""
    power = slope / 10 + weight
    scale = 10 ** (-100 / 10)
    if power == -1:
        return scale * math.log(f2 / f1)
    return scale * (f2 ** (power + 1) - f1 ** (power + 1)) / (power + 1)


@pytest.mark.parametrize("slope,tolerance_db", [(0, 1e-12), (-10, 0.01), (-20, 0.01),
                                                 (-30, 0.01)])
def test_integrated_noise_is_the_power_laws_integral(slope, tolerance_db):
    # Levels are stored to 0.02 dB: off the law by up to 0.01 dB, except where it is exact.
    m = law_file(slope)
    for f1, f2 in ((None, None), (10.0, 100.0), (2.5, 397.25)):
        band = m.integrated(f1, f2)
        lo, hi = f1 or 1.0, f2 or 400.0
        assert (band.from_hz, band.to_hz) == (lo, hi)
        noise = integral(slope, lo, hi)
        assert band.dbc == pytest.approx(10 * math.log10(noise), abs=tolerance_db)
        rad = math.sqrt(2 * noise)
        relative = 10 ** (tolerance_db / 20) - 1 + 1e-12
        assert band.radians == pytest.approx(rad, rel=relative)
        assert band.degrees == pytest.approx(math.degrees(band.radians), rel=1e-12)
        assert band.jitter_s == pytest.approx(rad / (2 * math.pi * CARRIER), rel=relative)
        assert band.residual_fm_hz == pytest.approx(
            math.sqrt(2 * integral(slope, lo, hi, weight=2)), rel=relative)
        assert band.spurs_in_band == 0 and band.total_jitter_s == band.jitter_s
        assert band.refused == {}


def test_spot_noise_reads_the_curve():
    m = law_file(-20)
    assert m.spot_noise() == {1.0: -100.0, 10.0: -120.0, 100.0: -140.0}
    assert m.spot_noise(10) == -120.0
    # Between two points, straight on log-f and dB axes.
    lo, hi = m.spot_noise([3.0, 4.0]).values()
    between = m.spot_noise(3.5)
    expected = lo + (hi - lo) * math.log10(3.5 / 3) / math.log10(4 / 3)
    assert between == pytest.approx(expected, abs=1e-12)
    with pytest.raises(trcx.FigureRefused, match="beyond the noise curve") as caught:
        m.spot_noise(1000.0)
    assert caught.value.reason.startswith("the offset or band reaches beyond")
    with pytest.raises(trcx.FigureRefused, match="not a finite number"):
        m.spot_noise(math.nan)
    for not_hz in ([True], [b"10"]):
        with pytest.raises(TypeError, match="numbers in Hz or texts"):
            m.spot_noise(not_hz)
    with pytest.raises(ValueError, match="'20m' is no frequency"):
        m.spot_noise("20m")
    # Frequencies as resdump takes them: "10", "0.1k", "100Hz".
    assert m.spot_noise(["10", "0.1k", "100Hz"]) == {10.0: -120.0, 100.0: -140.0}
    assert m.integrated("10", "0.1k") == m.integrated(10, 100)


def test_a_spur_is_listed_apart_and_adds_its_jitter():
    m = law_file(0, spur_bin=50)
    spurs = m.spurs()
    assert list(spurs.columns) == ["frequency_hz", "dbc", "kind", "segment", "bin", "jitter_s"]
    assert spurs[["frequency_hz", "dbc", "segment", "bin"]].values.tolist() == \
        [[50.0, -60.0, 0, 50]]
    assert spurs["kind"].astype(str).tolist() == ["FFT"]
    spur_jitter = math.sqrt(2 * 10 ** (-6)) / (2 * math.pi * CARRIER)
    assert spurs["jitter_s"][0] == pytest.approx(spur_jitter, rel=1e-12)
    band = m.integrated()
    # The curve passes over the spur's bin: the flat law integrates as if it were not there.
    assert band.dbc == pytest.approx(-100 + 10 * math.log10(399), abs=1e-12)
    assert band.spurs_in_band == 1
    assert band.total_jitter_s == pytest.approx(math.hypot(band.jitter_s, spur_jitter),
                                                rel=1e-12)
    assert m.integrated(60, 400).spurs_in_band == 0


def test_mask_check_from_pairs_text_and_a_file(tmp_path):
    m = law_file(0, spur_bin=50)
    (tmp_path / "MASK.CSV").write_text("offset_hz,dbc\r\n1,-90\r\n\r\n400, -90\r\n")
    for mask in ([(1, -90), (400, -90)], np.array([[1.0, -90.0], [400.0, -90.0]]),
                 "offset_hz,dbc\n1,-90\n400,-90\n", tmp_path / "MASK.CSV",
                 str(tmp_path / "MASK.CSV")):
        check = m.mask_check(mask)
        assert (check.passed, check.from_hz, check.to_hz) == (True, 1.0, 400.0)
        assert (check.worst_margin_db, check.worst_offset_hz) == (10.0, 1.0)
        assert len(check.spurs) == 1 and not check.spurs_passed
        assert check.spurs[0] == trcx.SpurMargin(50.0, -60.0, "FFT", 0, 50, -30.0, False)
    falling = m.mask_check([(1, -90), (400, -110)])
    assert not falling.passed and falling.worst_offset_hz == 400.0
    assert falling.worst_margin_db == pytest.approx(-10.0, abs=1e-9)
    narrow = m.mask_check([(100, -99), (1000, -99)])
    assert (narrow.from_hz, narrow.to_hz, narrow.spurs) == (100.0, 400.0, [])
    with pytest.raises(ValueError, match="line 3"):
        m.mask_check("offset_hz,dbc\n1,-90\n-5,-90\n")
    with pytest.raises(trcx.FigureRefused, match="share no range"):
        m.mask_check([(1000, -90), (2000, -90)])
    with pytest.raises(FileNotFoundError):
        m.mask_check(tmp_path / "NONE.CSV")


def test_refusals():
    no_carrier = law_file(-20, carrier=0.0)
    band = no_carrier.integrated()
    assert band.dbc == law_file(-20).integrated().dbc and band.radians is not None
    assert band.jitter_s is None and band.total_jitter_s is None
    assert band.refused["jitter_s"] == "the carrier frequency is not a finite number above 0 Hz"
    assert no_carrier.spurs()["jitter_s"].isna().all()
    m = law_file(-20)
    with pytest.raises(trcx.FigureRefused, match="lower edge is not below"):
        m.integrated(100, 10)
    with pytest.raises(trcx.FigureRefused, match="beyond"):
        m.integrated(0.5)
    refused = law_file(-20, tags=(math.nan, 400, 0.0, 400.0))
    for figure in (refused.spot_noise, refused.integrated, refused.spurs,
                   lambda: refused.mask_check([(1, 0), (2, 0)])):
        with pytest.raises(trcx.FigureRefused, match="translation is refused"):
            figure()
    one_point = law_file(-20, tags=(7, 7, 0.0, 400.0))
    with pytest.raises(trcx.FigureRefused, match="fewer than two points") as caught:
        one_point.spot_noise()
    assert caught.value.filename is None


def gap_file(slope=0.0):
    """FFT segment 0 at 1 Hz to 400 Hz in steps of 1 Hz, segment 1 at 4 kHz to 8 kHz in steps
    of 10 Hz, on L(f) = -100 + slope log10(f): nothing measured from 400 Hz to 4 kHz."""
    low = [word(-100 + slope * math.log10(b)) if b else 0 for b in range(401)]
    high = [word(-100 + slope * math.log10(4000 + 10 * b)) for b in range(401)]
    return trcx.loads(result_file([low, high], [(1, 400, 0.0, 400.0), (0, 400, 4000.0, 8000.0)]))


def test_a_gap_is_named_and_bridged_only_when_asked():
    m = gap_file()
    assert m.gaps == [(400.0, 4000.0)]
    assert law_file(0).gaps == []
    with pytest.raises(trcx.FigureRefused, match="gap in the noise curve, 400 Hz to 4 kHz") as e:
        m.integrated()
    assert "gap" in e.value.reason
    # Bridged: the power law between 400 Hz and 4 kHz, here the flat -100 dBc/Hz itself.
    band = m.integrated(bridge_gaps=True)
    assert band.bridged == [(400.0, 4000.0)]
    assert band.dbc == pytest.approx(10 * math.log10(1e-10 * (8000 - 1)), abs=1e-12)
    assert m.integrated(10, 300).bridged == []
    sloped = gap_file(-20).integrated(2, 6000, bridge_gaps=True)
    assert sloped.dbc == pytest.approx(10 * math.log10(integral(-20, 2, 6000)), abs=0.01)

    with pytest.raises(trcx.FigureRefused, match="lies in a gap"):
        m.spot_noise(1000)
    assert m.spot_noise() == {1.0: -100.0, 10.0: -100.0, 100.0: -100.0}  # 1 kHz: in the gap
    spots = m.spot_noise([0.5, 100, 1000, 5000], errors="coerce")
    assert list(spots) == [0.5, 100, 1000, 5000]
    assert math.isnan(spots[0.5]) and math.isnan(spots[1000])
    assert spots[100] == spots[5000] == -100.0
    assert math.isnan(m.spot_noise(1000, errors="coerce"))
    with pytest.raises(ValueError, match="'raise' or 'coerce'"):
        m.spot_noise(errors="ignore")
