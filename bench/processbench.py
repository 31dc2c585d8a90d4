#!/usr/bin/env python3
"""The panes' engines in processes of their own: figures for CPU, memory, start-up, and what a killed
engine costs the window and the other panes. Prints one table.

Side by side in one run, in alternation, pinned to the same cores:
  - the program's way, four engines in four sandboxed processes (fourplayers_processbench);
  - the same four engines in the window's own process (fourplayers_processbench_inprocess), as before;
  - the engine's floor: four `mpv --vo=null --ao=null` playing the clip in real time, showing nothing;
  - for memory, the same four mpv processes, their PSS summed;
  - start-up: the program's start (fourplayers_startup_probe) beside a bare Qt window of its size,
    and when its four engines are made and take calls.

Needs an X server (run it under scripts/with-x11.sh). The clip is made once with ffmpeg.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def make_clip(media_dir, seconds):
    path = os.path.join(media_dir, f"p1080_{seconds}.mp4")
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=s=1920x1080:r=30:d={seconds},noise=alls=12:allf=t",
                        "-f", "lavfi", "-i", f"sine=f=440:d={seconds}", "-c:v", "libx264", "-preset", "fast",
                        "-b:v", "6M", "-c:a", "aac", "-shortest", path], check=True)
    return path


def pinned(command, cores):
    return (["taskset", "-c", cores] if cores else []) + command


def result_of(stdout):
    for line in stdout.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[7:])
    return None


def run_bench(bench, clip, seconds, cores, in_process=False, kill_at=None):
    command = [bench + ("_inprocess" if in_process else ""), "--seconds", str(seconds)]
    if kill_at:
        command += ["--kill-at", str(kill_at)]
    done = subprocess.run(pinned(command + [clip], cores), capture_output=True, text=True, timeout=seconds + 60)
    report = result_of(done.stdout)
    if not report:
        raise RuntimeError(f"{' '.join(command)} failed: {done.stderr[-2000:]}")
    return report


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_mpv_floor(clip, seconds, cores):
    """Four mpv showing nothing, from 2 s in for `seconds` as the bench counts: CPU per second, PSS."""
    command = ["mpv", "--no-config", "--vo=null", "--ao=null", "--really-quiet", f"--length={seconds + 2}", clip]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    procs = [subprocess.Popen(pinned(command, cores)) for _ in range(4)]
    time.sleep(2 + seconds / 2)
    pss = sum(pss_kib(p.pid) for p in procs)
    for p in procs:
        p.wait(timeout=seconds + 60)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return {"cpu": cpu / (seconds + 2), "pss_mib": pss / 1024.0}


def run_startup(probe, bare, cores):
    def timed(command):
        begun = time.monotonic_ns()
        done = subprocess.run(pinned(command, cores), capture_output=True, text=True, timeout=60)
        report = result_of(done.stdout)
        if not report:
            raise RuntimeError(f"{command[0]} failed: {done.stderr[-2000:]}")
        return begun, report

    begun, report = timed([probe])
    program = (report["first_paint_ns"] - begun) / 1e6
    ready = (report["engines_ready_ns"] - report["first_paint_ns"]) / 1e6
    begun, shown = timed([bare, str(report["width"]), str(report["height"])])
    return program, ready, (shown["first_paint_ns"] - begun) / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--cores", default="7,8", help="taskset cores for the two-core case")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "fourplayers_processbench")
    probe = os.path.join(args.build, "app", "fourplayers_startup_probe")
    bare = os.path.join(args.build, "bench", "fourplayers_bench_bare")
    media = os.path.join(tempfile.gettempdir(), "fourplayers-processbench")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media, args.seconds + 5)

    rows = {}
    for cores, name in ((args.cores, "2 cores"), (None, "all cores")):
        runs = {"processes": [], "in process": [], "mpv": []}
        for round_ in range(args.rounds):
            log(f"{name}: round {round_ + 1}")
            runs["processes"].append(run_bench(bench, clip, args.seconds, cores))
            runs["in process"].append(run_bench(bench, clip, args.seconds, cores, in_process=True))
            runs["mpv"].append(run_mpv_floor(clip, args.seconds, cores))
        rows[name] = runs

    kills = [run_bench(bench, clip, args.seconds, args.cores, kill_at=5) for _ in range(args.rounds)]
    # Start-ups are short and move with every passing load: more of them, the first left out.
    startups = [run_startup(probe, bare, args.cores) for _ in range(max(8, args.rounds) + 1)][1:]

    med = statistics.median
    print("| figure | processes | in process | engine floor / four mpv | ratio |")
    print("|---|---|---|---|---|")
    for name, runs in rows.items():
        p = med(r["cpu"] for r in runs["processes"])
        i = med(r["cpu"] for r in runs["in process"])
        f = med(r["cpu"] for r in runs["mpv"])
        print(f"| CPU, 4 x 1080p30, {name} (cores busy) | {p:.2f} | {i:.2f} | {f:.2f} | {p / f:.2f} x floor, {p / i:.2f} x in process |")
        p = med(r["pss_mib"] for r in runs["processes"])
        i = med(r["pss_mib"] for r in runs["in process"])
        f = med(r["pss_mib"] for r in runs["mpv"])
        print(f"| PSS, 4 x 1080p30, {name} (MiB) | {p:.0f} | {i:.0f} | {f:.0f} | {p / f:.2f} x four mpv, {p / i:.2f} x in process |")
        if name == "2 cores":
            for who in ("window", "engines"):
                kinds = {k: med(r[f"pss_{who}"][k] for r in runs["processes"])
                         for k in ("anonymous", "files_written", "files_shared", "shared_memory")}
                print(f"| PSS of the {'window' if who == 'window' else 'four engines, summed'}, {name} (MiB): "
                      f"anonymous / libraries' written pages / their shared pages / shared memory | "
                      f"{kinds['anonymous']:.1f} / {kinds['files_written']:.1f} / {kinds['files_shared']:.1f} / "
                      f"{kinds['shared_memory']:.1f} | | | |")
        fps = [min(r["frames_per_second"]) for r in runs["processes"]]
        print(f"| frames shown per pane a second, fewest, {name} | {med(fps):.1f} | "
              f"{med(min(r['frames_per_second']) for r in runs['in process']):.1f} | | |")
    program = med(s[0] for s in startups)
    ready = med(s[1] for s in startups)
    bare_ms = med(s[2] for s in startups)
    print(f"| start-up to the first paint (ms) | {program:.0f} | | bare Qt window {bare_ms:.0f} | {program / bare_ms:.2f} x bare |")
    print(f"| four engines ready after the first paint (ms) | {ready:.0f} | | | |")
    stall = med(k["longest_stall_after_kill_ms"] for k in kills)
    calm = med(k["longest_stall_before_kill_ms"] for k in kills)
    print(f"| window's longest stall in the 2 s after pane 2's engine is killed / the 2 s before (ms) | "
          f"{stall:.1f} / {calm:.1f} | | | |")
    before = [sum(k["frames_2s_before_kill"][i] for i in (0, 2, 3)) for k in kills]
    after = [sum(k["frames_2s_after_kill"][i] for i in (0, 2, 3)) for k in kills]
    print(f"| frames the three others showed, 2 s before the kill / 2 s after | {med(before):.0f} / {med(after):.0f} | | | |")
    print(f"| pane 2 after the kill | {kills[-1]['pane2_says']!r} | | | |")


if __name__ == "__main__":
    main()
