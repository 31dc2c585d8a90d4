#!/usr/bin/env python3
"""Linked panes: four different frame-numbered clips of one length played together, linked and not,
in alternation in one run, so that the ratios hold on a shared machine. Prints one table.

For every frame number, how far apart in time the four panes first showed it (the worst and the
99th percentile over the run); linked, how far apart they show the new frame after a seek or a
frame step from one pane's keys; and CPU time per second of playback, linked over unlinked.

    python3 bench/linkbench.py --build build [--compare OTHER_BUILD]... [--seconds 45] [--rounds 1]
        [--cores 11-14] [--two-cores 11,12] [--ao null|pulse]

--compare runs another build's benchmark in the same rounds, in alternation, for a table of them
side by side (e.g. before and after a change; given more than once, each of them). A build given as
BUILD::NAME=VALUE[::NAME=VALUE] runs with those mpv options added to its engines (--option gives
them to every build), so that one build can be set beside itself with a setting tried. --ao pulse plays
the sound through a real sound server.

--moves knock,stall adds, after each linked run, and after a run of Open In All's panes (one clip in
all four, started together, unlinked), the moves that set the panes apart: a pane held at a third
of its speed for a second (about 0.7 s behind), and a stall of the whole process (--stall-ms). For
each: how soon every frame is shown on the four panes within a frame's time again, and the worst
spread from 0.3 s after the move on.
Needs an X server (run it under scripts/with-x11.sh, or with a sound server under
tests/desktop/desktop-session.sh none server); clips are made once with ffmpeg and kept.
"""

import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys

CLIP_SECONDS = 65  # 12 bits of frame number count to 4096 frames and start again; the benchmark counts on
SOURCES = [("a", "testsrc2", 440), ("b", "testsrc", 550), ("c", "rgbtestsrc", 660), ("d", "smptehdbars", 770)]
CASES = {"1080p30": ("1920x1080", 30), "720p60": ("1280x720", 60)}
BIT = "mod(floor(N/pow(2\\,X))\\,2)"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def clip(media, case, letter, source, tone, seconds=CLIP_SECONDS):
    size, fps = CASES[case]
    width, height = (int(v) for v in size.split("x"))
    length = "" if seconds == CLIP_SECONDS else f"-{seconds}s"
    path = os.path.join(media, f"{letter}{height}{length}.mp4")
    if os.path.exists(path):
        return path
    log(f"making {path}")
    bars = height // 4
    graph = (f"color=c=black:s=12x2:r={fps}:d={seconds},format=gbrp,"
             f"geq=r=255*{BIT}:g=255*{BIT}:b=255*(1-{BIT}),scale={width}:{bars}:flags=neighbor,setsar=1,"
             f"format=yuv420p[bars];"
             f"{source}=s={width}x{height - bars}:r={fps}:d={seconds},format=yuv420p,setsar=1[c];"
             f"[bars][c]vstack=inputs=2,format=yuv420p[v];sine=f={tone}:r=48000:d={seconds}[a]")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-filter_complex", graph, "-map", "[v]", "-map", "[a]",
                    "-c:v", "libx264", "-preset", "veryfast", "-g", str(2 * fps), "-c:a", "aac", "-ac", "2",
                    "-shortest", path + ".part.mp4"], check=True)
    os.replace(path + ".part.mp4", path)
    return path


def run(binary, cores, linked, seconds, events, clips, ao, moves="", stall_ms=700, joint=False, options=()):
    command = ["nice", "-n", "10", "taskset", "-c", cores, binary, "--seconds", str(seconds), "--ao", ao]
    for option in options:
        command += ["--option", option]
    if linked:
        command += ["--linked", "--events", str(events)]
    if joint:
        command += ["--joint"]
    if moves:
        command += ["--moves", moves, "--stall-ms", str(stall_ms)]
    out = subprocess.run(command + clips, capture_output=True, text=True, timeout=seconds + 180)
    for line in out.stdout.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[len("RESULT "):])
    raise RuntimeError(f"no result from {command}: {out.stderr[-2000:]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--compare", action="append", default=[],
                        help="another build, run in the same rounds; may be given more than once")
    parser.add_argument("--ao", default="null", help="the engines' sound output")
    parser.add_argument("--seconds", type=int, default=45)
    parser.add_argument("--events", type=int, default=6, help="seeks and as many frame steps after the linked run")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--cores", default="11-14")
    parser.add_argument("--two-cores", default="11,12")
    parser.add_argument("--only", default="", help="comma-separated case names, e.g. 1080p30")
    parser.add_argument("--core-sets", default="all,2", help="which of the two core sets: all, 2 or both")
    parser.add_argument("--moves", default="", help="moves after the linked run and an Open In All run: knock,stall")
    parser.add_argument("--stall-ms", type=int, default=700, help="how long the stall move stops the process")
    parser.add_argument("--option", action="append", default=[], help="an mpv option for every build: NAME=VALUE")
    args = parser.parse_args()
    builds = [args.build] + args.compare
    binaries = {b: os.path.join(b.split("::")[0], "bench", "fourplayers_linkbench") for b in builds}
    options = {b: args.option + b.split("::")[1:] for b in builds}
    media = os.path.join(args.build.split("::")[0], "bench", "linkmedia")
    os.makedirs(media, exist_ok=True)
    cases = [c for c in CASES if not args.only or c in args.only.split(",")]
    rows = []
    for case in cases:
        # A clip longer than the run, so that every pane plays to the end of the run.
        seconds = max(CLIP_SECONDS, args.seconds + 10)
        with concurrent.futures.ThreadPoolExecutor() as pool:
            clips = list(pool.map(lambda s: clip(media, case, *s, seconds=seconds), SOURCES))
        frame_ms = 1000.0 / CASES[case][1]
        sets = [("all cores", args.cores, "all"), ("2 cores", args.two_cores, "2")]
        for label, cores, _ in (s for s in sets if s[2] in args.core_sets.split(",")):
            runs = {b: ([], [], [], []) for b in builds}
            for r in range(args.rounds):
                # Alternate which goes first, so that neither always gets the quieter moment.
                order = (True, False) if r % 2 == 0 else (False, True)
                for build in (builds if r % 2 == 0 else builds[::-1]):
                    ratios, linked_runs, unlinked_runs, joint_runs = runs[build]
                    got = {}
                    for linked in order:
                        log(f"{case} {label} {build} round {r + 1} {'linked' if linked else 'unlinked'}")
                        got[linked] = run(binaries[build], cores, linked, args.seconds, args.events, clips, args.ao,
                                          args.moves if linked else "", args.stall_ms, options=options[build])
                        log(json.dumps(got[linked]))
                    if args.moves:
                        log(f"{case} {label} {build} round {r + 1} open in all")
                        joint_runs.append(run(binaries[build], cores, False, args.seconds, 0, clips, args.ao,
                                              args.moves, args.stall_ms, joint=True, options=options[build]))
                        log(json.dumps(joint_runs[-1]))
                    linked_runs.append(got[True])
                    unlinked_runs.append(got[False])
                    ratios.append(got[True]["cpu_s_per_s"] / got[False]["cpu_s_per_s"])
            for build in builds:
                ratios, linked_runs, unlinked_runs, joint_runs = runs[build]
                rows.append((case, label, build, frame_ms, linked_runs, unlinked_runs, ratios, joint_runs))

    print(f"{args.seconds} s of playback per run, {args.rounds} round(s); cores {args.cores} and {args.two_cores}; "
          f"sound output {args.ao}")
    print("| case | cores | build | frame | spread worst / p99, linked | unlinked | seek: spread worst / median | "
          "frame step: spread worst / median | CPU s/s linked / unlinked | ratio | sound |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for case, label, build, frame_ms, linked, unlinked, ratios, _ in rows:
        lost = any(r.get("sound_lost", False) for r in linked + unlinked)
        seeks = [v for run_ in linked for v in run_["seek_spread_ms"]]
        steps = [v for run_ in linked for v in run_["step_spread_ms"]]
        worst = lambda runs, key: max(r[key] for r in runs)
        print(f"| {case} | {label} | {build} | {frame_ms:.1f} ms "
              f"| {worst(linked, 'spread_worst_ms'):.1f} / {worst(linked, 'spread_p99_ms'):.1f} ms "
              f"| {worst(unlinked, 'spread_worst_ms'):.1f} / {worst(unlinked, 'spread_p99_ms'):.1f} ms "
              f"| {max(seeks, default=-1):.0f} / {statistics.median(seeks) if seeks else -1:.0f} ms "
              f"| {max(steps, default=-1):.0f} / {statistics.median(steps) if steps else -1:.0f} ms "
              f"| {statistics.mean(r['cpu_s_per_s'] for r in linked):.2f} / "
              f"{statistics.mean(r['cpu_s_per_s'] for r in unlinked):.2f} "
              f"| {statistics.mean(ratios):.3f} ({', '.join(f'{x:.3f}' for x in ratios)}) "
              f"| {'lost' if lost else args.ao} |")
    if not args.moves:
        return

    def figures(runs, move, key):
        values = [m[key] for r in runs for m in r.get("moves", []) if m["move"] == move]
        return ", ".join("not back" if v < 0 else f"{v:.0f}" for v in values) or "-"

    print()
    print(f"Moves (stall {args.stall_ms} ms): time until every frame is within a frame on all four panes again "
          f"/ worst spread from 0.3 s after the move, by round")
    print("| case | cores | build | panes | move | back within a frame, ms | worst from 0.3 s on, ms |")
    print("|---|---|---|---|---|---|---|")
    for case, label, build, frame_ms, linked, _, _, joint in rows:
        for panes, runs_ in (("linked", linked), ("Open In All", joint)):
            for move in args.moves.split(","):
                print(f"| {case} | {label} | {build} | {panes} | {move} | {figures(runs_, move, 'back_within_frame_ms')} "
                      f"| {figures(runs_, move, 'worst_after_300ms_ms')} |")


if __name__ == "__main__":
    main()
