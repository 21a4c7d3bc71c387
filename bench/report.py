#!/usr/bin/env python3
"""Writes the benchmark's measurements into docs/performance.md, between its
`<!-- bench:begin -->` and `<!-- bench:end -->` markers; the text around them stays.

    report.py MICRO_JSON DESKTOP_JSON DOC
    report.py --desks DESKTOP_JSON...   # start-up on each desk (desktop_bench.py --start-only),
                                        # a Markdown table on standard output
    report.py --desks-side-by-side DESKTOP_JSON...   # the same, one row per desk and the
                                        # runs (releases) side by side
"""

from __future__ import annotations

import datetime as dt
import json
import os
import platform
import re
import statistics
import subprocess
import sys

BEGIN, END = "<!-- bench:begin -->", "<!-- bench:end -->"


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_gib = int(f.readline().split()[1]) / 1024 / 1024
    distro = "?"
    if os.path.exists("/etc/os-release"):
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    distro = line.split("=", 1)[1].strip().strip('"')

    def version(package):
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True).stdout
        return out or "?"
    return (f"{cpu}, {os.cpu_count()} cores, {mem_gib:.1f} GiB; {distro}, Linux "
            f"{platform.release()}; Qt {version('libqt6core6')}, x11-apps (xclock) "
            f"{version('x11-apps')}, gnome-clocks {version('gnome-clocks')}, Wine "
            f"{version('wine64')}, Xvfb {version('xvfb')}, openbox {version('openbox')}")


def med(values):
    return statistics.median(values) if values else float("nan")


def ratio_row(label, tindrel, xclock, unit, target=None, absolute=None, fmt="{:.0f}"):
    """A table row; `target` is a ratio to xclock, `absolute` (limit, text) a bound of its own."""
    r = tindrel / xclock if xclock else float("nan")
    verdicts = []
    if target is not None:
        verdicts.append(f"≤ {target} × xclock: " + ("met" if r <= target else "not met"))
    if absolute is not None:
        limit, text = absolute
        verdicts.append(f"{text}: " + ("met" if tindrel <= limit else "not met"))
    return (f"| {label} | {fmt.format(tindrel)} {unit} | {fmt.format(xclock)} {unit} | "
            f"{r:.2f} | {'; '.join(verdicts)} |")


def desktop_tables(d):
    run = d["running"]
    t, x = run["Tindrel"], run["xclock"]
    s = d["settings"]

    def mem(rows, key):
        return med([r[key] for r in rows]) / 1024

    def phase(rows, key):
        return med([r[key] for r in rows])

    lines = [
        f"Medians of {len(d['start_ms']['Tindrel'])} starts and {s['runs']} runs of each, "
        f"Tindrel and xclock alternating, in one Xvfb with openbox and a session bus; "
        f"memory after {s['settle']:.0f} s, CPU time and wakeups over {s['span']:.0f} s.",
        "",
        "| measure | Tindrel | xclock | ratio | target |",
        "|---|---|---|---|---|",
        ratio_row("start until the window is mapped", med(d["start_ms"]["Tindrel"]),
                  med(d["start_ms"]["xclock"]), "ms", 1.2),
        ratio_row("RSS after 10 s", mem(t["memory"], "rss"), mem(x["memory"], "rss"), "MiB",
                  fmt="{:.1f}"),
        ratio_row("PSS after 10 s", mem(t["memory"], "pss"), mem(x["memory"], "pss"), "MiB",
                  absolute=(15, "≤ 15 MiB"), fmt="{:.1f}"),
        ratio_row("PSS of anonymous memory (heap, stacks) after 10 s",
                  mem(t["memory"], "pss_anon"), mem(x["memory"], "pss_anon"), "MiB",
                  fmt="{:.1f}"),
        ratio_row("private memory (USS) after 10 s", mem(t["memory"], "uss"),
                  mem(x["memory"], "uss"), "MiB", fmt="{:.1f}"),
        ratio_row("CPU time per minute, shown", phase(t["shown"], "cpu_ms_per_min"),
                  phase(x["shown"], "cpu_ms_per_min"), "ms", 1.2, fmt="{:.1f}"),
        ratio_row("CPU time per minute, minimised", phase(t["minimised"], "cpu_ms_per_min"),
                  phase(x["minimised"], "cpu_ms_per_min"), "ms", 1.2, fmt="{:.1f}"),
        ratio_row("wakeups per second, shown", phase(t["shown"], "wakeups_per_s"),
                  phase(x["shown"], "wakeups_per_s"), "/s", absolute=(1.5, "≤ 1.5/s"),
                  fmt="{:.2f}"),
        ratio_row("wakeups per second, minimised", phase(t["minimised"], "wakeups_per_s"),
                  phase(x["minimised"], "wakeups_per_s"), "/s", absolute=(1.5, "≤ 1.5/s"),
                  fmt="{:.2f}"),
        "",
        "Every start, in ms: Tindrel " + ", ".join(f"{v:.0f}" for v in d["start_ms"]["Tindrel"])
        + "; xclock " + ", ".join(f"{v:.0f}" for v in d["start_ms"]["xclock"]) + ".",
        "",
        "Tindrel's wakeups per thread (median of the runs, voluntary context switches a second):",
        "",
        "| thread | shown | minimised |",
        "|---|---|---|",
    ]
    names = sorted({n for r in t["shown"] + t["minimised"] for n in r["threads"]})
    for n in names:
        lines.append(f"| {n} | {med([r['threads'].get(n, 0) for r in t['shown']]):.2f} | "
                     f"{med([r['threads'].get(n, 0) for r in t['minimised']]):.2f} |")
    lines += [
        "",
        f"Tindrel alone under other environments ({s['variant_starts']} starts each, then "
        f"{s['variant_span']:.0f} s shown and {s['variant_span']:.0f} s minimised):",
        "",
        "| environment | start ms | wakeups/s shown | minimised | CPU ms/min shown | minimised "
        "| PSS MiB | threads |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for v in d["variants"]:
        per = ", ".join(f"{k} {v['minimised']['threads'][k]:.1f}"
                        for k in sorted(v["minimised"]["threads"]))
        lines.append(
            f"| {v['variant']} | {v['start_ms']:.0f} | {v['shown']['wakeups_per_s']:.2f} | "
            f"{v['minimised']['wakeups_per_s']:.2f} | {v['shown']['cpu_ms_per_min']:.1f} | "
            f"{v['minimised']['cpu_ms_per_min']:.1f} | {v['memory']['pss'] / 1024:.1f} | "
            f"{', '.join(sorted(set(v['thread_names'])))} (minimised: {per}) |")
    return lines


def programs_table(d):
    """Every clock of the run as a row: Tindrel, xclock, the bare Qt window, GNOME Clocks."""
    run = d["running"]
    lines = [
        "The same measures for each clock of the run, medians (the bare Qt window is a "
        "QMainWindow with a menu bar and one label set every second by a plain QTimer, "
        "bench/qt_floor.cpp; GNOME Clocks is started with GTK_USE_PORTAL=0):",
        "",
        "| clock | start ms | PSS MiB | USS MiB | CPU ms/min shown | minimised "
        "| wakeups/s shown | minimised |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for name in d["start_ms"]:
        if name not in run:  # measured for its start-up only
            lines.append(f"| {name} | {med(d['start_ms'][name]):.0f} | | | | | | |")
            continue
        r = run[name]
        lines.append(
            f"| {name} | {med(d['start_ms'][name]):.0f} "
            f"| {med([m['pss'] for m in r['memory']]) / 1024:.1f} "
            f"| {med([m['uss'] for m in r['memory']]) / 1024:.1f} "
            f"| {med([x['cpu_ms_per_min'] for x in r['shown']]):.1f} "
            f"| {med([x['cpu_ms_per_min'] for x in r['minimised']]):.1f} "
            f"| {med([x['wakeups_per_s'] for x in r['shown']]):.2f} "
            f"| {med([x['wakeups_per_s'] for x in r['minimised']]):.2f} |")
    floor = d["start_ms"].get("bare Qt window")
    if floor:
        ratio = med(d["start_ms"]["Tindrel"]) / med(floor)
        lines += ["", f"Start-up against the bare Qt window: {ratio:.2f} × (target ≤ 1.15: "
                      f"{'met' if ratio <= 1.15 else 'not met'}). Every start, in ms: " + "; ".join(
                          f"{name} " + ", ".join(f"{v:.0f}" for v in values)
                          for name, values in d["start_ms"].items()) + "."]
    return lines


# Median targets of the tick phase, in ms after the second begins.
PHASE_TARGETS = {"Tindrel (Linux)": 20, "Tindrel.exe (64-bit Wine)": 35}


def phase_table(phase, span):
    span_text = f"{span / 60:.0f} min" if span >= 60 else f"{span:.0f} s"
    lines = [
        f"Tick phase: each clock minimised, all at once, {span_text} idle and then "
        f"{span_text} with a busy loop on each core; every title change stamped as "
        "`xprop -spy` reports it (which adds a few ms of its own), against the second the "
        "title names. xclock and GNOME Clocks show their time only in their pixels, so they "
        "have no row here.",
        "",
        "| clock | load | titles | median ms | p95 ms | max ms | skipped | repeated "
        "| not in their second | target |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for load in ("idle", "busy"):
        for name, p in phase[load].items():
            if "median_ms" not in p:
                lines.append(f"| {name} | {load} | {p['titles']} | | | | | | | no titles read |")
                continue
            verdicts = []
            if name in PHASE_TARGETS:
                limit = PHASE_TARGETS[name]
                verdicts.append(f"median ≤ {limit} ms: " + ("met" if p["median_ms"] <= limit else "not met"))
                verdicts.append("each second once: " + (
                    "met" if p["skipped"] == p["repeated"] == p["wrong_second"] == 0 else "not met"))
            lines.append(
                f"| {name} | {load} | {p['titles']} | {p['median_ms']:.1f} | {p['p95_ms']:.1f} "
                f"| {p['max_ms']:.1f} | {p['skipped']} | {p['repeated']} | {p['wrong_second']} "
                f"| {'; '.join(verdicts)} |")
    return lines


def micro_table(m):
    lines = ["| microbenchmark | ns per call (CPU) | target |", "|---|---|---|"]
    for b in m["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        ns = b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
        target = ""
        if b["name"].startswith("ComputeReadout"):
            target = "< 2000 ns: " + ("met" if ns < 2000 else "not met")
        lines.append(f"| {b['name']} | {ns:.0f} | {target} |")
    return lines


def desks_table(runs):
    """One row per desk and build of the clock of each --start-only run (Tindrel, then the
    builds of --start-also): its start-up against the bare Qt window's in the same rounds,
    the ratio, both programs' memory, and how far the clock's window moved after it was
    shown."""
    lines = [
        "| release | desk | window manager | build | Tindrel ms | bare Qt ms | ratio "
        "| Tindrel USS MiB | bare Qt USS MiB | moved px | starts | load before, after |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for d in runs:
        release = d.get("release", "?")
        for row in d["desks"]:
            q = row["start_ms"].get("bare Qt window", [])
            run = row["running"]

            def uss(name):
                rows = run.get(name, {}).get("memory", [])
                return f"{med([m['uss'] for m in rows]) / 1024:.2f}" if rows else ""
            for build, t in row["start_ms"].items():
                if build == "bare Qt window":
                    continue
                moved = [m for m in row["moved_px"][build] if m is not None]
                moved_text = f"{max(moved)}" if moved else ""
                ratio = f"{med(t) / med(q):.2f}" if q else ""
                lines.append(
                    f"| {release} | {row['name']} | {row['window_manager']} {row['version'] or ''} "
                    f"| {build} | {med(t):.0f} | {med(q):.0f} | {ratio} | {uss(build)} "
                    f"| {uss('bare Qt window')} | {moved_text} | {len(t)} "
                    f"| {row['load_before'][0]:.2f}, {row['load_after'][0]:.2f} |")
    return lines


def desks_side_by_side(runs, build="Tindrel"):
    """One row per desk, one group of columns per release: the clock's start-up against the
    bare Qt window's, the ratio, both programs' USS and how far the clock's window moved."""
    releases = [d.get("release", "?") for d in runs]
    head = "| desk | window manager |" + "".join(
        f" {r}: clock ms | bare Qt ms | ratio | clock USS MiB | bare Qt USS MiB | moved px |"
        for r in releases)
    lines = [head, "|---|---|" + "---|" * 6 * len(runs)]
    names = []
    for d in runs:
        names += [row["name"] for row in d["desks"] if row["name"] not in names]
    for name in names:
        cells, wms = [], []
        for d in runs:
            row = next((r for r in d["desks"] if r["name"] == name), None)
            if row is None or build not in row["start_ms"]:
                cells.append(" | | | | | |")
                continue
            t, q = row["start_ms"][build], row["start_ms"].get("bare Qt window", [])
            run = row["running"]

            def uss(program):
                rows = run.get(program, {}).get("memory", [])
                return f"{med([m['uss'] for m in rows]) / 1024:.2f}" if rows else ""
            moved = [m for m in row["moved_px"][build] if m is not None]
            wms.append(f"{row['window_manager']} {row['version'] or ''}".strip())
            cells.append(f" {med(t):.0f} | {med(q):.0f} | {med(t) / med(q):.2f} | {uss(build)} "
                         f"| {uss('bare Qt window')} | {max(moved) if moved else ''} |")
        lines.append(f"| {name} | {' / '.join(dict.fromkeys(wms))} |" + "".join(cells))
    return lines


def main():
    tables = {"--desks": desks_table, "--desks-side-by-side": desks_side_by_side}
    if sys.argv[1:2] and sys.argv[1] in tables:
        runs = []
        for path in sys.argv[2:]:
            with open(path) as f:
                runs.append(json.load(f))
        print("\n".join(tables[sys.argv[1]](runs)))
        return 0
    micro_path, desktop_path, doc = sys.argv[1:4]
    with open(micro_path) as f:
        micro = json.load(f)
    with open(desktop_path) as f:
        desk = json.load(f)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    body = [
        BEGIN,
        f"Measured {dt.datetime.now():%Y-%m-%d %H:%M} on: {machine()}. "
        f"Load average at the end: {load} (the machine was shared).",
        "",
        *desktop_tables(desk),
        "",
        *programs_table(desk),
        "",
        *phase_table(desk["phase"], desk["settings"]["phase_span"]),
        "",
        "Microbenchmarks (Google Benchmark, Release build; the refresh on "
        "QT_QPA_PLATFORM=offscreen):",
        "",
        *micro_table(micro),
        END,
    ]
    text = open(doc).read() if os.path.exists(doc) else f"# Performance\n\n{BEGIN}\n{END}\n"
    if BEGIN not in text:
        text += f"\n{BEGIN}\n{END}\n"
    text = re.sub(re.escape(BEGIN) + ".*?" + re.escape(END), lambda _: "\n".join(body), text,
                  flags=re.S)
    with open(doc, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
