"""Writes src/core/portable_math_tables.hpp: the constants and tables portable_math.cpp reduces
its arguments with, each rounded from 60 significant digits by mpmath.

usage: python3 tools/portable_math_tables.py > src/core/portable_math_tables.hpp
"""
import mpmath

mpmath.mp.dps = 60
N = 128  # table entries, for logarithms and exponentials alike



def rounded(x, bits):
    """x rounded to `bits` significant bits, as an mpf."""
    with mpmath.workprec(bits):
        return +mpmath.mpf(x)


def split(x, bits=53):
    """x as a rounded head of `bits` bits and a double tail."""
    head = rounded(x, bits)
    return float(head), float(rounded(x - head, 53))


def hexs(values):
    return ", ".join(float.hex(v) for v in values)


def main():
    ln2 = mpmath.log(2)
    out = []
    out.append("// Written by tools/portable_math_tables.py; the values of portable_math.cpp's "
               "reductions.")
    out.append("#pragma once")
    out.append("")
    out.append("namespace trcx::portable_tables {")
    out.append("")
    # ln 2 = head + tail, the head of 42 bits: k * head is exact for every exponent k of a double.
    head, tail = split(ln2, 42)
    out.append("// ln 2 as a head of 42 bits (times any exponent of a double, exact) and a tail.")
    out.append(f"inline constexpr double ln2_head = {float.hex(head)};")
    out.append(f"inline constexpr double ln2_tail = {float.hex(tail)};")
    # ln 2 / N in three parts, the first two of 35 bits: k * part exact for |k| < 2^18.
    step = ln2 / N
    p1 = rounded(step, 35)
    p2 = rounded(step - p1, 35)
    p3 = rounded(step - p1 - p2, 53)
    out.append(f"// ln 2 / {N} in three parts, the first two of 35 bits (times any |k| < 2^18, "
               "exact).")
    out.append(f"inline constexpr double step_1 = {float.hex(float(p1))};")
    out.append(f"inline constexpr double step_2 = {float.hex(float(p2))};")
    out.append(f"inline constexpr double step_3 = {float.hex(float(p3))};")
    out.append(f"inline constexpr double steps_per_ln = {float.hex(float(N / ln2))}; "
               f"// {N} / ln 2, rounded")
    for name, value, what in (("db_to_ln", mpmath.log(10) / 10, "ln 10 / 10"),
                              ("ln_to_db", 10 / mpmath.log(10), "10 / ln 10")):
        h, t = split(value)
        out.append(f"inline constexpr double {name}_head = {float.hex(h)}; // {what}")
        out.append(f"inline constexpr double {name}_tail = {float.hex(t)};")
    out.append("")
    out.append(f"// For m in [1 + j / {N}, 1 + (j + 1) / {N}): the double nearest the reciprocal "
               "of the middle,")
    out.append("// and minus its logarithm as a head and a tail, ln m = ln(m * reciprocal) + that.")
    out.append(f"inline constexpr double reciprocal[{N}] = {{")
    recips = [float(1 / (1 + (mpmath.mpf(j) + 0.5) / N)) for j in range(N)]
    for i in range(0, N, 4):
        out.append("    " + hexs(recips[i:i + 4]) + ",")
    out.append("};")
    out.append(f"inline constexpr double minus_log_reciprocal[{N}][2] = {{")
    for r in recips:
        h, t = split(-mpmath.log(mpmath.mpf(r)))
        out.append(f"    {{{float.hex(h)}, {float.hex(t)}}},")
    out.append("};")
    out.append("")
    out.append(f"// 2^(j / {N}) as a head and a tail.")
    out.append(f"inline constexpr double power_of_two[{N}][2] = {{")
    for j in range(N):
        h, t = split(mpmath.power(2, mpmath.mpf(j) / N))
        out.append(f"    {{{float.hex(h)}, {float.hex(t)}}},")
    out.append("};")
    out.append("")
    out.append("} // namespace trcx::portable_tables")
    print("\n".join(out))


if __name__ == "__main__":
    main()
