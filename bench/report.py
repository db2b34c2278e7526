"""Prints the benchmark figures and the ratios the performance goals are stated in.

usage: report.py BENCH_JSON ARCHIVE_JSON PYTHON_JSON TRCXLATE WORK_DIR
       report.py --python PYTHON_JSON (the module's rows alone)
"""
import json
import os
import statistics
import subprocess
import sys
import time


def medians(path):
    with open(path) as f:
        data = json.load(f)
    return {b["run_name"]: b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


def lines_per_second(path, name):
    """Per second of wall time, as the times beside it are: Google Benchmark counts items per
    second of CPU time."""
    with open(path) as f:
        data = json.load(f)
    return next(b["items_per_second"] * b["cpu_time"] / b["real_time"]
                for b in data["benchmarks"]
                if b["run_name"] == name and b.get("aggregate_name") == "median")


def wall_ms(command, runs=51):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e3


def main():
    if sys.argv[1] == "--python":
        python_rows(sys.argv[2])
        return
    bench, archive, python_bench, trcxlate, work = sys.argv[1:6]
    t = medians(bench)
    print("| figure | ours | reference | ratio | goal |")
    print("|---|---|---|---|---|")
    for field in ("%6.3f", "%11.3f", "%15.3f", "%5.2f"):
        ours = t[f"format/{field}/ours"]
        printf = t[f"format/{field}/snprintf"]
        to_chars = t[f"format/{field}/to_chars"]
        print(f"| `{field}` ns/value vs snprintf | {ours:.1f} | {printf:.1f} | "
              f"{ours / printf:.2f} | <= 1 |")
        print(f"| `{field}` ns/value vs to_chars | {ours:.1f} | {to_chars:.1f} | "
              f"{ours / to_chars:.2f} | <= 1.5 |")
    if "frequency/long_double" in t:
        ours, ld = t["frequency/extended"], t["frequency/long_double"]
        print(f"| frequency ns vs x87 long double | {ours:.1f} | {ld:.1f} | {ours / ld:.1f} | |")
    ours, floor = t["translation/full_file"], t["translation/fwrite_floor"]
    rate = lines_per_second(bench, "translation/full_file")
    print(f"| translation of the full file, us (lines/s) vs one fwrite | {ours / 1e3:.0f} "
          f"({rate / 1e6:.1f} M) | {floor / 1e3:.0f} | {ours / floor:.2f} | <= 3 |")
    ours, floor = t["translation/reused_buffer"], t["translation/memcpy_floor"]
    print(f"| translation of the full file into a reused buffer vs memcpy of its text, us | "
          f"{ours / 1e3:.0f} | {floor / 1e3:.1f} | {ours / floor:.1f} | <= 15 |")

    full_res = os.path.join(work, "FULL.RES")
    full_txt = os.path.join(work, "FULL.TXT")
    copy_txt = os.path.join(work, "COPY.TXT")
    process = wall_ms([trcxlate, full_res, full_txt])
    copy = wall_ms(["cp", full_txt, copy_txt])
    print(f"| trcxlate on the full file vs cp of its output, ms (median of 51) | {process:.2f} | "
          f"{copy:.2f} | {process / copy:.2f} | <= 2 |")

    a = medians(archive)
    cores = os.cpu_count()

    def archive_ms(name, folders):
        return a[f"archive/{name}/{folders}/iterations:5/real_time"] / 1e6

    for folders, layout in ((1, "1 folder of 1000"), (10, "10 folders of 100")):
        ours = archive_ms("resdump_translate", folders)
        goal = "<= 1.5" if folders == 1 else "<= 1.8"
        rows = (("the parallel write floor", "write_floor", goal),
                ("cp -r of the translations", "cp_r", "<= 0.4"),
                (f"xargs -P{cores} trcxlate", "xargs_trcxlate", "<= 0.25"))
        for what, name, goal in rows:
            ref = archive_ms(name, folders)
            print(f"| resdump translate, {layout} full-size files, vs {what}, ms | {ours:.0f} | "
                  f"{ref:.0f} | {ours / ref:.2f} | {goal} |")
        floor = archive_ms("write_floor", folders)
        for what, name in (("unnamed files linked into place (O_TMPFILE, linkat)",
                            "write_floor_unnamed"),
                           ("files renamed into place", "write_floor_renamed")):
            whole = archive_ms(name, folders)
            print(f"| the write floor, {layout}, each file whole or not at all: {what}, vs "
                  f"plain writes, ms | {whole:.0f} | {floor:.0f} | {whole / floor:.2f} | |")
        rerun, cp = archive_ms("rerun_unchanged", folders), archive_ms("cp_r", folders)
        print(f"| resdump translate over unchanged outputs, {layout}, vs cp -r, ms | {rerun:.0f} | "
              f"{cp:.0f} | {rerun / cp:.2f} | <= 1 |")
        for sub, goal in (("csv", "<= 4"), ("json", "<= 2.5")):
            export = archive_ms(f"resdump_{sub}", folders)
            print(f"| resdump {sub} -o FOLDER/, {layout}, vs resdump translate, ms | "
                  f"{export:.0f} | {ours:.0f} | {export / ours:.2f} | {goal} |")
        json_ms, json_floor = archive_ms("resdump_json", folders), archive_ms("json_floor", folders)
        print(f"| resdump json -o FOLDER/, {layout}, vs the parallel write floor of as many "
              f"bytes, ms | {json_ms:.0f} | {json_floor:.0f} | {json_ms / json_floor:.2f} | |")
        one = archive_ms("resdump_csv_one", folders)
        one_writer = archive_ms("one_file_floor", folders)
        print(f"| resdump csv -o all.csv, {layout}, vs resdump translate, ms | {one:.0f} | "
              f"{ours:.0f} | {one / ours:.2f} | <= 2 |")
        print(f"| resdump csv -o all.csv, {layout}, vs its bytes written by one thread, ms | "
              f"{one:.0f} | {one_writer:.0f} | {one / one_writer:.2f} | |")
        analyze = archive_ms("resdump_analyze", folders)
        print(f"| resdump analyze, {layout}, vs resdump translate, ms | {analyze:.0f} | "
              f"{ours:.0f} | {analyze / ours:.2f} | <= 1.2 |")
        catalog = archive_ms("resdump_catalog", folders)
        print(f"| resdump catalog, {layout}, vs resdump translate, ms | {catalog:.0f} | "
              f"{ours:.0f} | {catalog / ours:.2f} | <= 1.5 |")
        report = archive_ms("resdump_report", folders)
        print(f"| resdump report, {layout}, vs resdump catalog, ms | {report:.0f} | "
              f"{catalog:.0f} | {report / catalog:.2f} | <= 3 |")
    catalog = a["archive_10000/resdump_catalog/iterations:3/real_time"] / 1e6
    translate = a["archive_10000/resdump_translate/iterations:3/real_time"] / 1e6
    print(f"| resdump catalog of 10000 full-size files vs resdump translate of them, ms | "
          f"{catalog:.0f} | {translate:.0f} | {catalog / translate:.2f} | <= 2 |")
    envelope = a["archive_10000_distinct/resdump_envelope/iterations:3/real_time"] / 1e6
    catalog = a["archive_10000_distinct/resdump_catalog/iterations:3/real_time"] / 1e6
    print(f"| resdump envelope of 10000 full-size files that differ, by folder, vs resdump "
          f"catalog of them, ms | {envelope:.0f} | {catalog:.0f} | {envelope / catalog:.2f} | "
          f"<= 1.5 |")
    report = a["archive_10000_distinct/resdump_report/iterations:3/real_time"] / 1e6
    print(f"| resdump report of 10000 full-size files that differ vs resdump catalog of them, "
          f"ms | {report:.0f} | {catalog:.0f} | {report / catalog:.2f} | <= 3 |")
    with open(archive) as f:
        peak = next(b for b in json.load(f)["benchmarks"]
                    if b["run_name"].startswith("archive/peak_memory"))
    print(f"| resdump translate peak memory, 1000 files vs 100, MiB | "
          f"{peak['peak_MiB_1000_files']:.1f} | {peak['peak_MiB_100_files']:.1f} | "
          f"{peak['peak_MiB_1000_files'] / peak['peak_MiB_100_files']:.2f} | |")

    python_rows(python_bench)


def median_counters(path, name):
    with open(path) as f:
        data = json.load(f)
    return next(b for b in data["benchmarks"]
                if b["run_name"] == name and b.get("aggregate_name") == "median")


def python_rows(python_bench):
    p = medians(python_bench)
    ours = p["python/load_points"]
    for reference, what, goal in (("cpp_point_at", "the C++ loop over `point_at`", " <= 2 "),
                                  ("cpp_load_point_at", "C++ open, load and loop", " ")):
        cpp = p["python/" + reference]
        print(f"| `trcx.load` + `points()` of the full file vs {what}, us | {ours / 1e3:.0f} | "
              f"{cpp / 1e3:.0f} | {ours / cpp:.2f} |{goal}|")
    serial = p["python/archive_serial"]
    for threads in (2, 4, 8):
        pool = p[f"python/archive_threads/{threads}/real_time"]
        print(f"| 200 full files loaded by {threads} threads vs a serial loop, ms | "
              f"{pool / 1e6:.1f} | {serial / 1e6:.1f} | {pool / serial:.2f} | |")
    csv = p["python/resdump_csv/iterations:3/real_time"]
    for name, where, goal in (
            ("archive_dataframe/iterations:3/real_time", "run again in one process", "<= 3"),
            ("archive_dataframe_fresh_process/iterations:3/manual_time",
             "once in a fresh process", "<= 1.5")):
        frame = p["python/" + name]
        print(f"| `to_dataframe(load_many(find(ARCHIVE)))` of 1000 full-size files, {where}, "
              f"vs `resdump csv ARCHIVE -o all.csv`, ms | {frame / 1e6:.0f} | {csv / 1e6:.0f} | "
              f"{frame / csv:.2f} | {goal} |")
    memory = median_counters(python_bench,
                             "python/archive_dataframe_peak_memory/iterations:1/real_time")
    peak, budget = memory["peak_MB"], memory["frame_MB"] + 150
    print(f"| peak RSS of that fresh process vs the frame's `memory_usage(deep=True)` + 150 MB, "
          f"MB | {peak:.0f} | {budget:.0f} | {peak / budget:.2f} | <= 1.5 |")

if __name__ == "__main__":
    main()
