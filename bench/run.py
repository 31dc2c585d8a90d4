#!/usr/bin/env python3
"""Runs the benchmark and prints one table of figures and ratios.

Every figure of the program comes from the bench binary driving the real window through its menu
commands; CPU time and peak memory are taken from outside, for the whole process, from wait4().
The references run in alternation with the program in the same run, so that the ratios hold on a
shared, noisy machine:
  - the decode floor: ffmpeg decoding the clip four times at once, in real time, single-threaded,
    video and audio, to a null output;
  - the engine's floor: four `mpv --vo=null --ao=null --vd-lavc-threads=1` playing the clip in real
    time with nothing shown;
  - the common alternative: four mpv processes, each in a window of the pane's size, audio to null;
    their dropped frames are read from mpv's own counters through its IPC socket.
Every process runs at nice 10, pinned to cores 7-14 ("all cores", 8 of them) or a part of them,
because the machine is shared.

Needs an X server (bench/run.sh provides one); clips are made once with ffmpeg and cached.
"""

import argparse
import json
import os
import shutil
import statistics
import socket
import subprocess
import sys
import tempfile
import time

PANE_SIZE = (281, 249)  # a pane's video area at 96 dpi, the size the mpv windows get
ALL_CORES = "7-14"
FOUR_CORES = "7-10"
TWO_CORES = "7,8"

# name: (lavfi video source, size, frames/s, seconds, audio tone, video encoder, video bit rate), with
# AAC sound. Film-grain-like noise keeps the bit rate, and so the decoding work, near that of real
# footage.
CLIPS = {
    "a1080.mp4": ("testsrc2", "1920x1080", 30, 20, 440, "libx264", "6M"),
    "a720.mp4": ("testsrc2", "1280x720", 30, 20, 550, "libx264", "3M"),
    "b1080.mp4": ("testsrc", "1920x1080", 30, 20, 660, "libx264", "6M"),
    "b720.mp4": ("testsrc", "1280x720", 30, 20, 770, "libx264", "3M"),
    "h264_4k60.mp4": ("testsrc2", "3840x2160", 60, 10, 440, "libx264", "40M"),
    "hevc_4k60.mp4": ("testsrc2", "3840x2160", 60, 10, 550, "libx265", "20M"),
}
ENCODER_OPTIONS = {
    "libx264": ["-preset", "fast"],
    "libx265": ["-preset", "superfast", "-x265-params", "log-level=error", "-tag:v", "hvc1"],
}


def clip_seconds(path):
    return CLIPS[os.path.basename(path)][3]


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def make_clips(media_dir):
    os.makedirs(media_dir, exist_ok=True)
    for name, (source, size, fps, seconds, tone, encoder, rate) in CLIPS.items():
        path = os.path.join(media_dir, name)
        if os.path.exists(path):
            continue
        log(f"making {name} (once; it is kept in {media_dir})")
        partial = path + ".part.mp4"
        subprocess.run(
            ["nice", "-n", "10", "taskset", "-c", ALL_CORES, "ffmpeg", "-nostdin", "-v", "error", "-y",
             "-f", "lavfi", "-i", f"{source}=s={size}:r={fps}:d={seconds},noise=alls=8:allf=t",
             "-f", "lavfi", "-i", f"sine=f={tone}:r=48000:d={seconds}",
             "-c:v", encoder, *ENCODER_OPTIONS[encoder], "-b:v", rate, "-maxrate", rate, "-bufsize", f"{2 * int(rate[:-1])}M",
             "-pix_fmt", "yuv420p", "-g", str(2 * fps),
             "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-shortest", partial],
            check=True)
        os.replace(partial, path)


def clip_frames(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
         "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout
    return int(out.strip())


class Processes:
    """Starts processes together and collects each one's own CPU time and peak memory."""

    def __init__(self, commands, cores=ALL_CORES):
        prefix = ["nice", "-n", "10", "taskset", "-c", cores]
        # Output goes to files, so that no process ever waits on a full pipe.
        self.outputs = [(tempfile.TemporaryFile("w+"), tempfile.TemporaryFile("w+")) for _ in commands]
        self.started = time.monotonic()
        self.procs = [subprocess.Popen(prefix + c, stdin=subprocess.DEVNULL, stdout=out, stderr=err, text=True)
                      for c, (out, err) in zip(commands, self.outputs)]

    def wait(self, timeout):
        deadline = self.started + timeout
        results = []
        for p, (out, err) in zip(self.procs, self.outputs):
            while True:
                pid, status, usage = os.wait4(p.pid, os.WNOHANG)
                if pid:
                    break
                if time.monotonic() > deadline:
                    p.kill()
                    pid, status, usage = os.wait4(p.pid, 0)
                    break
                time.sleep(0.05)
            p.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            results.append({"cpu": usage.ru_utime + usage.ru_stime, "rss_kib": usage.ru_maxrss,
                            "status": p.returncode, "stdout": out.read(), "stderr": err.read()})
            out.close()
            err.close()
        wall = time.monotonic() - self.started
        return results, wall


def result_line(text):
    for line in text.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[len("RESULT "):])
    return None


def first_showings(pane):
    """When the pane first showed each distinct picture, by picture."""
    first = {}
    for at, key in pane["shown"]:
        first.setdefault(key, at)
    return first


def longest_gap_ms(pane):
    """Longest time the pane showed no new picture while it played: frames dropped in a burst show
    as one long gap, the same number dropped evenly as many short ones."""
    # The first picture stands until the joint start: the gaps count from the second on.
    times = sorted(first_showings(pane).values())[1:]
    return max((b - a for a, b in zip(times, times[1:])), default=0.0)


def start_skew_ms(panes, frames):
    """Largest difference between the moments the panes move on to the same frame of the clip.

    Frames are matched by their pixels, so a pane that drops, repeats or redraws a frame still
    compares frame for frame. The clip's first frame is left out: a pane shows it as a still once
    opened, at position 0 like a pane that shows nothing yet. Needs most of the clip's frames seen
    in every pane."""
    showings = [first_showings(p) for p in panes]
    common = set.intersection(*(set(s) for s in showings))
    if len(common) < 0.9 * frames:
        return None
    moving = sorted(common, key=lambda key: min(s[key] for s in showings))[1:]
    return max(max(s[key] for s in showings) - min(s[key] for s in showings) for key in moving)


def run_program(bench, options, clips, frames, cores=ALL_CORES):
    seconds = clip_seconds(clips[0])
    command = [bench, "play"] + options + clips
    (result,), wall = Processes([command], cores).wait(seconds + 100)
    report = result_line(result["stdout"])
    if result["status"] != 0 or not report:
        raise RuntimeError(f"{' '.join(command)} failed ({result['status']}):\n{result['stderr'][-2000:]}")
    panes = report["panes"]
    figures = {
        "cpu": result["cpu"] / seconds,
        "rss_mib": result["rss_kib"] / 1024.0,
        "wall": wall,
        "gui_cpu": report["gui_cpu_s"] / seconds,
        "stall_ms": report["longest_stall_ms"],
        "avsync_ms": max(p["avsync_worst_ms"] for p in panes),
        "threads": [p["decoder_threads"] for p in panes],
        "gap_ms": max(longest_gap_ms(p) for p in panes),
        # Distinct pictures shown: each frame of the bench's clips differs from every other.
        "frames": [len(first_showings(p)) / frames[os.path.basename(p["file"])] for p in panes],
        "first_frame_ms": [p["first_frame_ms"] for p in panes],
    }
    if len(clips) == 1:
        figures["skew_ms"] = start_skew_ms(panes, frames[os.path.basename(clips[0])])
    bad = [p for p in panes if not p["ended"]]
    if bad:
        raise RuntimeError(f"panes did not play to the end: {bad[0]['pane']} {bad[0]['failure']}")
    return figures


def run_decode_floor(clip):
    command = ["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads", "1", "-re",
               "-i", clip, "-map", "0:v:0", "-map", "0:a:0", "-f", "null", "-"]
    results, _ = Processes([command] * 4).wait(clip_seconds(clip) + 60)
    for r in results:
        if r["status"] != 0:
            raise RuntimeError(f"ffmpeg failed: {r['stderr'][-2000:]}")
    return {"cpu": sum(r["cpu"] for r in results) / clip_seconds(clip),
            "rss_mib": sum(r["rss_kib"] for r in results) / 1024.0}


def run_engine_floor(clip):
    """The same engine decoding the clip in real time with nothing shown, over the clip's time."""
    command = ["mpv", "--no-config", "--vo=null", "--ao=null", "--vd-lavc-threads=1", "--really-quiet", clip]
    results, _ = Processes([command] * 4).wait(clip_seconds(clip) + 60)
    for r in results:
        if r["status"] != 0:
            raise RuntimeError(f"mpv failed: {r['stderr'][-2000:]}")
    return {"cpu": sum(r["cpu"] for r in results) / clip_seconds(clip),
            "rss_mib": sum(r["rss_kib"] for r in results) / 1024.0}


class MpvCounters:
    """Reads one mpv's own counters through its IPC socket while it plays."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buffer = b""
        self.values = {"frame-drop-count": 0, "decoder-frame-drop-count": 0}
        self.worst_avsync = 0.0
        self.ended = False

    def poll(self):
        if self.ended:
            return
        if self.sock is None:
            if not os.path.exists(self.path):
                return
            self.sock = socket.socket(socket.AF_UNIX)
            try:
                self.sock.connect(self.path)
            except OSError:
                self.sock = None
                return
        try:
            for name in ("frame-drop-count", "decoder-frame-drop-count", "avsync", "eof-reached", "pause"):
                self.sock.sendall(json.dumps({"command": ["get_property", name]}).encode() + b"\n")
                reply = self.reply()
                if reply.get("error") == "success":
                    self.values[name] = reply.get("data")
            if not self.values.get("pause") and isinstance(self.values.get("avsync"), (int, float)):
                self.worst_avsync = max(self.worst_avsync, abs(self.values["avsync"]))
            if self.values.get("eof-reached"):
                self.ended = True
                self.sock.sendall(json.dumps({"command": ["quit"]}).encode() + b"\n")
        except OSError:
            self.ended = True

    def reply(self):
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                message = json.loads(line)
                if "event" not in message:
                    return message
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("mpv went")
            self.buffer += chunk


def run_mpv(clip, frames, cores=ALL_CORES):
    folder = tempfile.mkdtemp(prefix="bench-mpv-")
    sockets = [os.path.join(folder, f"mpv{i}") for i in range(4)]
    commands = [["mpv", "--no-config", f"--geometry={PANE_SIZE[0]}x{PANE_SIZE[1]}", "--ao=null",
                 "--keep-open=yes", f"--input-ipc-server={path}", "--msg-level=all=warn,cplayer=info", clip]
                for path in sockets]
    counters = [MpvCounters(path) for path in sockets]
    processes = Processes(commands, cores)
    deadline = time.monotonic() + clip_seconds(clip) + 60
    while not all(c.ended for c in counters) and time.monotonic() < deadline:
        for c in counters:
            c.poll()
        time.sleep(0.1)
    # One that has not reached its end by now is told to quit, and its figures stand as they are.
    late = [c for c in counters if not c.ended]
    for c in late:
        try:
            c.sock.sendall(json.dumps({"command": ["quit"]}).encode() + b"\n")
        except (OSError, AttributeError):
            pass
    processes.started = time.monotonic()
    results, _ = processes.wait(30)
    shutil.rmtree(folder, ignore_errors=True)
    if late:
        log(f"{len(late)} of the four mpv did not reach the end in time")
    for r in results:
        if r["status"] != 0 and not late:
            raise RuntimeError(f"mpv failed: {r['stderr'][-2000:]}")
    vo = next((line.split("]")[0].split("[")[-1] for line in results[0]["stdout"].splitlines()
               if line.startswith("VO:")), "?")
    total = frames[os.path.basename(clip)]
    dropped = [c.values["frame-drop-count"] + c.values["decoder-frame-drop-count"] for c in counters]
    return {"cpu": sum(r["cpu"] for r in results) / clip_seconds(clip),
            "rss_mib": sum(r["rss_kib"] for r in results) / 1024.0, "vo": vo,
            "frames": [max(0.0, (total - d) / total) for d in dropped],
            "avsync_ms": max(c.worst_avsync for c in counters) * 1000.0, "late": len(late)}


def run_startup(bench, bare, rounds):
    program, reference = [], []
    for _ in range(rounds + 1):  # the first round only warms the caches
        begun = time.monotonic_ns()
        (result,), _ = Processes([[bench, "startup"]]).wait(60)
        report = result_line(result["stdout"])
        if not report:
            raise RuntimeError(f"start-up run failed: {result['stderr'][-2000:]}")
        program.append((report["first_paint_ns"] - begun) / 1e6)
        begun = time.monotonic_ns()
        (result,), _ = Processes([[bare, str(report["width"]), str(report["height"])]]).wait(60)
        shown = result_line(result["stdout"])
        if not shown:
            raise RuntimeError(f"bare window run failed: {result['stderr'][-2000:]}")
        reference.append((shown["first_paint_ns"] - begun) / 1e6)
    return program[1:], reference[1:], (report["width"], report["height"])


def median(values):
    return statistics.median(values)


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def verdict(ok):
    return "met" if ok else "NOT met"


LABELS = {
    "same1080": "4 panes, same 1080p clip (Open In All)",
    "same1080_renderer": "same 1080p clip, shrunk by the render call on the window's thread",
    "different": "4 panes, four different clips (Open 1 to 4)",
    "same720": "4 panes, same 720p clip (Open In All)",
    "same1080_2cores": "same 1080p clip, on 2 cores",
    "different_2cores": "four different clips, on 2 cores",
    "h264_4k": "4 panes, 4K60 H.264 (8 cores)",
    "hevc_4k": "4 panes, 4K60 HEVC (8 cores)",
    "hevc_4k_renderer": "4K60 HEVC, shrunk by the render call on the window's thread (8 cores)",
    "h264_4k_4cores": "4 panes, 4K60 H.264 on 4 cores",
    "hevc_4k_4cores": "4 panes, 4K60 HEVC on 4 cores",
}
# The four mpv beside each 4K case, on the same cores.
MPV_BESIDE = {"h264_4k": "mpv_h264_4k", "hevc_4k": "mpv_hevc_4k", "hevc_4k_renderer": "mpv_hevc_4k",
              "h264_4k_4cores": "mpv_h264_4k_4cores", "hevc_4k_4cores": "mpv_hevc_4k_4cores"}
FOUR_K = ("h264_4k", "hevc_4k", "hevc_4k_renderer", "h264_4k_4cores", "hevc_4k_4cores")
ALL_CASES = ("same1080", "floor", "enginefloor", "mpv", "same1080_renderer", "different", "same720",
             "same1080_2cores", "different_2cores", "h264_4k", "mpv_h264_4k", "hevc_4k", "mpv_hevc_4k",
             "hevc_4k_renderer", "h264_4k_4cores", "mpv_h264_4k_4cores", "hevc_4k_4cores",
             "mpv_hevc_4k_4cores", "startup")


def table(runs, startup):
    """The rows of the one table, for whichever cases ran."""
    program_cases = [name for name in LABELS if runs.get(name)]

    def med(name, key):
        return median([r[key] for r in runs[name]])

    def ratio(name, ref, key):
        # Per round, so that each ratio compares runs made minutes apart at most.
        return median([p[key] / r[key] for p, r in zip(runs[name], runs[ref])])

    def worst_frames(name):
        return min(min(r["frames"]) for r in runs[name])

    rows = []
    for name in program_cases:
        rows.append(["CPU s per s of playback, " + LABELS[name], fmt(med(name, "cpu")), "", "", "", ""])
        if name in ("same1080", "same1080_renderer") and runs.get("enginefloor"):
            value = ratio(name, "enginefloor", "cpu")
            rows[-1][2:] = [f"engine floor (4 mpv, vo null) {fmt(med('enginefloor', 'cpu'))}", fmt(value),
                            "<= 1.10", verdict(value <= 1.10)]
        if name in ("same1080", "same1080_renderer") and runs.get("floor"):
            value = ratio(name, "floor", "cpu")
            rows.append(["", "", f"decode floor (ffmpeg) {fmt(med('floor', 'cpu'))}", fmt(value), "", ""])
        if name == "same1080" and runs.get("mpv"):
            value = ratio(name, "mpv", "cpu")
            rows.append(["", "", f"4 mpv (vo {runs['mpv'][0]['vo']}) {fmt(med('mpv', 'cpu'))}", fmt(value),
                         "<= 0.80", verdict(value <= 0.80)])
        if name in MPV_BESIDE and runs.get(MPV_BESIDE[name]):
            ref = MPV_BESIDE[name]
            rows.append(["", "", f"4 mpv (vo {runs[ref][0]['vo']}) {fmt(med(ref, 'cpu'))}",
                         fmt(ratio(name, ref, "cpu")), "", ""])
    for name in program_cases:
        rows.append(["window's thread CPU s per s, " + LABELS[name], fmt(med(name, "gui_cpu")), "", "", "", ""])
    for name in program_cases:
        rows.append(["peak resident memory MiB, " + LABELS[name], fmt(med(name, "rss_mib"), 0), "", "", "", ""])
        ref = "mpv" if name == "same1080" else MPV_BESIDE.get(name)
        if ref and runs.get(ref):
            value = ratio(name, ref, "rss_mib")
            limit = 0.40 if name == "same1080" else 0.50
            rows[-1][2:] = [f"4 mpv, summed {fmt(med(ref, 'rss_mib'), 0)}", fmt(value), f"<= {limit:.2f}",
                            verdict(value <= limit)]
    for name in program_cases:
        share = worst_frames(name)
        ref = MPV_BESIDE.get(name)
        row = ["frames shown / frames in clip, worst pane, " + LABELS[name], f"{share * 100:.1f} %", "", "", "", ""]
        if ref and runs.get(ref):
            theirs = worst_frames(ref)
            row[2] = f"4 mpv, worst window {theirs * 100:.1f} %"
        if name.endswith("4cores"):
            if ref and runs.get(ref):
                row[4:] = ["> 4 mpv", verdict(share > worst_frames(ref))]
        elif not name.endswith("renderer"):
            row[4:] = [">= 99 %", verdict(share >= 0.99)]
        rows.append(row)
    for name in program_cases:
        threads = sorted({t for r in runs[name] for t in r["threads"]})
        rows.append(["decoder threads per pane, " + LABELS[name], "/".join(map(str, threads)), "", "", "", ""])
    for name in program_cases:
        value = max(r["avsync_ms"] for r in runs[name])
        ref = MPV_BESIDE.get(name)
        theirs = f"4 mpv {max(r['avsync_ms'] for r in runs[ref]):.0f}" if ref and runs.get(ref) else ""
        rows.append(["A/V offset ms, worst while playing, " + LABELS[name], fmt(value, 0), theirs, "", "", ""])
    for name in program_cases:
        rows.append(["longest time without a new picture ms, worst pane, " + LABELS[name],
                     fmt(max(r["gap_ms"] for r in runs[name]), 0), "", "", "", ""])
    for name in program_cases:
        value = max(r["stall_ms"] for r in runs[name])
        rows.append(["window's thread, longest stall ms, " + LABELS[name], fmt(value, 0), "", "",
                     "<= 100", verdict(value <= 100)])
    for name in program_cases:
        values = [v for r in runs[name] for v in r["first_frame_ms"]]
        rows.append(["open to first frame ms, per pane, " + LABELS[name],
                     f"{median(values):.0f} median, {max(values):.0f} worst", "", "", "", ""])
    for name in program_cases:
        values = [r["skew_ms"] for r in runs[name] if r.get("skew_ms") is not None]
        if not values:
            continue
        value = max(values)
        target = name == "same1080"
        rows.append(["start skew ms after Open In All, worst round, " + LABELS[name], fmt(value, 1), "", "",
                     "<= 33" if target else "", verdict(value <= 33) if target else ""])
    if startup:
        program, bare, size = startup
        value = median(program) / median(bare)
        rows.append([f"start-up ms, process start to first paint, median ({size[0]}x{size[1]})",
                     fmt(median(program), 0), f"bare Qt window {fmt(median(bare), 0)}", fmt(value), "<= 1.50",
                     verdict(value <= 1.50)])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build directory")
    parser.add_argument("--rounds", type=int, default=2, help="rounds of program and references (default 2)")
    parser.add_argument("--only", default=",".join(ALL_CASES),
                        help="comma-separated cases to run, of: " + ", ".join(ALL_CASES))
    parser.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                        help="an extra mpv option for the program's engines, to try a setting")
    parser.add_argument("--json", help="also write every measurement to this file")
    args = parser.parse_args()
    chosen = [c for c in args.only.split(",") if c]
    unknown = set(chosen) - set(ALL_CASES)
    if unknown:
        sys.exit(f"unknown cases: {', '.join(sorted(unknown))}")

    bench = os.path.join(args.build, "bench", "fourplayers_bench")
    bare = os.path.join(args.build, "bench", "fourplayers_bench_bare")
    for tool in ("ffmpeg", "ffprobe", "mpv", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/packages.txt lists its package)")
    if not os.environ.get("DISPLAY"):
        sys.exit("no X server: run bench/run.sh, which starts one")

    media = os.path.abspath(os.path.join(args.build, "bench", "media"))
    make_clips(media)
    paths = {name: os.path.join(media, name) for name in CLIPS}
    frames = {name: clip_frames(path) for name, path in paths.items()}
    different = [paths[n] for n in ("a1080.mp4", "a720.mp4", "b1080.mp4", "b720.mp4")]
    options = [a for o in args.option for a in ("--option", o)]

    def program(clips, cores=ALL_CORES, extra=()):
        return lambda: run_program(bench, list(extra) + options, clips, frames, cores)

    renderer = ["--shrink-in-renderer"]
    # Each round: the program, then each reference, then the program's other cases.
    cases = {
        "same1080": program([paths["a1080.mp4"]]),
        "floor": lambda: run_decode_floor(paths["a1080.mp4"]),
        "enginefloor": lambda: run_engine_floor(paths["a1080.mp4"]),
        "mpv": lambda: run_mpv(paths["a1080.mp4"], frames),
        "same1080_renderer": program([paths["a1080.mp4"]], extra=renderer),
        "different": program(different),
        "same720": program([paths["a720.mp4"]]),
        "same1080_2cores": program([paths["a1080.mp4"]], TWO_CORES),
        "different_2cores": program(different, TWO_CORES),
        "h264_4k": program([paths["h264_4k60.mp4"]]),
        "mpv_h264_4k": lambda: run_mpv(paths["h264_4k60.mp4"], frames),
        "hevc_4k": program([paths["hevc_4k60.mp4"]]),
        "mpv_hevc_4k": lambda: run_mpv(paths["hevc_4k60.mp4"], frames),
        "hevc_4k_renderer": program([paths["hevc_4k60.mp4"]], extra=renderer),
        "h264_4k_4cores": program([paths["h264_4k60.mp4"]], FOUR_CORES),
        "mpv_h264_4k_4cores": lambda: run_mpv(paths["h264_4k60.mp4"], frames, FOUR_CORES),
        "hevc_4k_4cores": program([paths["hevc_4k60.mp4"]], FOUR_CORES),
        "mpv_hevc_4k_4cores": lambda: run_mpv(paths["hevc_4k60.mp4"], frames, FOUR_CORES),
    }
    runs = {name: [] for name in cases}
    for round_number in range(1, args.rounds + 1):
        for name, run in cases.items():
            if name in chosen:
                log(f"round {round_number}/{args.rounds}: {name}")
                runs[name].append(run())
                if args.json:  # as it goes, so that a failed case leaves the others' figures
                    with open(args.json, "w") as out:
                        json.dump({"options": args.option, "runs": runs}, out)
    startup = None
    if "startup" in chosen:
        log("start-up")
        startup = run_startup(bench, bare, max(5, 2 * args.rounds))

    if args.json:
        with open(args.json, "w") as out:
            json.dump({"options": args.option, "runs": runs, "startup": startup}, out)

    print(f"\nFour Media Players benchmark: cores {ALL_CORES} (8) unless a case says, {args.rounds} rounds"
          + (f", options {' '.join(args.option)}" if args.option else ""))
    print()
    print("| figure | program | reference | ratio | target | |")
    print("|---|---|---|---|---|---|")
    for row in table(runs, startup):
        print("| " + " | ".join(row) + " |")
    if runs["same1080"] and runs["enginefloor"]:
        per_round = ", ".join(f"{p['cpu'] / f['cpu']:.2f}" for p, f in zip(runs["same1080"], runs["enginefloor"]))
        print(f"\nCPU against the engine floor, by round: {per_round}")


if __name__ == "__main__":
    main()
