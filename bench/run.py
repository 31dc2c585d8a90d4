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
  - for 4K on 4 cores, how fast the machine can decode the clip at all: four `mpv --vo=null
    --ao=null --untimed` as fast as they go, with the deblocking filter left out; below 1 x real
    time no player can show every frame or keep every frame in step with its sound;
  - the common alternative: four mpv processes, each in a window of the pane's size, audio to null;
    their dropped frames are read from mpv's own counters through its IPC socket.
Every process runs at nice 10, pinned to cores 7-14 ("all cores", 8 of them) or a part of them,
because the machine is shared; the cases by core count also run four 1080p panes and their
references unpinned, on every core the machine has, where the engines' own thread pools show.

The joint start of Open In All is measured as a viewer sees it: clips whose frames carry their
own number in their pixels play with sound into a null sink of a private PulseAudio server, or into
mpv's null output, while a separate process takes screenshots of the whole screen and reads the
frame each pane shows.

Needs an X server (bench/run.sh provides one); clips are made once with ffmpeg and cached.
"""

import argparse
import contextlib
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
UNPINNED = None  # every core the machine has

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
# Frame-numbered clips for the joint start, by frames per second, and their length.
NUMBERED_CLIPS = {60: "n60.mp4", 30: "n30.mp4"}
NUMBERED_SECONDS = 20
SETTLE_MS = 500  # screenshots of the first half second after the panes move are left out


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


def make_numbered_clips(screenwatch, media_dir):
    for fps, name in NUMBERED_CLIPS.items():
        path = os.path.join(media_dir, name)
        if os.path.exists(path):
            continue
        log(f"making {name} (once)")
        partial = path + ".part.mp4"
        subprocess.run([screenwatch, "clip", partial, str(fps), str(NUMBERED_SECONDS)], check=True)
        os.replace(partial, path)


class PrivatePulse:
    """A PulseAudio server of our own with one null sink, on a socket in a temporary folder."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="fourplayers-pulse-")
        socket = os.path.join(self.dir, "native")
        script = os.path.join(self.dir, "server.pa")
        with open(script, "w") as out:
            out.write("load-module module-null-sink sink_name=bench rate=48000\n"
                      f"load-module module-native-protocol-unix socket={socket} auth-anonymous=1\n"
                      "set-default-sink bench\n")
        # The server keeps its files in the folder; its clients only need to know the socket.
        server_env = dict(os.environ, HOME=self.dir, PULSE_RUNTIME_PATH=os.path.join(self.dir, "run"),
                          PULSE_STATE_PATH=os.path.join(self.dir, "state"))
        self.env = dict(os.environ, PULSE_SERVER=f"unix:{socket}")
        self.log = open(os.path.join(self.dir, "log"), "w")
        self.proc = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-F", script],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, env=server_env)
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.__exit__(None, None, None)
                raise RuntimeError("the private PulseAudio server did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def screen_skew(samples, fps):
    """What the screenshots saw after the panes settled: the largest gap in frames between the panes
    at one instant, and the mean gap in ms (screenshots fall at random points of a frame, so a gap
    of d ms shows as one frame in d / frame-time of them)."""
    settled = [s["frames"] for s in samples if s["at_ms"] >= SETTLE_MS]
    read = [f for f in settled if len(f) == 4 and min(f) >= 0]
    if not read:
        return None
    gaps = [max(f) - min(f) for f in read]
    return {"worst_frames": max(gaps), "mean_ms": statistics.mean(gaps) * 1000.0 / fps,
            "screenshots": len(read), "unread": len(settled) - len(read)}


def run_joint_start(bench, screenwatch, path, fps, audio, cores=None, extra=()):
    """Open In All of a frame-numbered clip, sound to a null sink of a private PulseAudio server
    ("pulse") or to mpv's null output ("null"), watched by screenshots from another process.
    Besides the gaps between the panes, the times from the dialog's answer to the first screenshot
    that shows all four pictures, and to the first that shows one moving."""
    with contextlib.ExitStack() as stack:
        env = dict(os.environ)
        options = list(extra)
        if audio == "pulse":
            env = stack.enter_context(PrivatePulse()).env
            options += ["--option", "ao=pulse"]
        prefix = ["taskset", "-c", cores] if cores else []
        out = stack.enter_context(tempfile.TemporaryFile("w+"))
        err = stack.enter_context(tempfile.TemporaryFile("w+"))
        program = subprocess.Popen(prefix + [bench, "play"] + options + [path], stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err, text=True, env=env)
        watch = subprocess.run([screenwatch, "watch", "--interval", "100", "--for",
                                str((NUMBERED_SECONDS - 2) * 1000), "--wait", "60000"],
                               capture_output=True, text=True)
        try:
            program.wait(NUMBERED_SECONDS + 60)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        out.seek(0)
        err.seek(0)
        report = result_line(out.read())
        if program.returncode != 0 or not report or watch.returncode != 0:
            raise RuntimeError(f"joint start with {audio} failed ({program.returncode}, watch {watch.returncode}):\n"
                               f"{err.read()[-2000:]}{watch.stderr[-1000:]}")
    lines = watch.stdout.splitlines()
    samples = [json.loads(line[len("SAMPLE "):]) for line in lines if line.startswith("SAMPLE ")]
    seen = {line.split()[0]: int(line.split()[1]) for line in lines if line.startswith(("SHOWN ", "MOVED "))}
    panes = report["panes"]
    accepted = min(p["command_ns"] for p in panes)  # the same monotonic clock in both processes

    def since_dialog_ms(key):
        return (seen[key] - accepted) / 1e6 if seen.get(key) else None

    return {"screen": screen_skew(samples, fps), "paint_skew_ms": start_skew_ms(panes, clip_frames(path)),
            "first_frame_ms": [p["first_frame_ms"] for p in panes],
            "shown_ms": since_dialog_ms("SHOWN"), "moved_ms": since_dialog_ms("MOVED")}


def clip_frames(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
         "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout
    return int(out.strip())


class Processes:
    """Starts processes together and collects each one's own CPU time and peak memory."""

    def __init__(self, commands, cores=ALL_CORES):
        prefix = ["nice", "-n", "10"] + (["taskset", "-c", cores] if cores else [])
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
        "stall_end_after_dialog_ms": report.get("longest_stall_end_after_dialog_ms"),
        "stall_running_ms": report.get("longest_stall_running_ms"),
        "stall_waiting_ms": report.get("longest_stall_waiting_ms"),
        "avsync_ms": max(p["avsync_worst_ms"] for p in panes),
        "threads": [p["decoder_threads"] for p in panes],
        "loop_filter_skipped": [p.get("loop_filter_skipped", False) for p in panes],
        "gap_ms": max(longest_gap_ms(p) for p in panes),
        # Distinct pictures shown: each frame of the bench's clips differs from every other.
        "frames": [len(first_showings(p)) / frames[os.path.basename(p["file"])] for p in panes],
        "first_frame_ms": [p["first_frame_ms"] for p in panes],
        # Each pane's [ms from the command, sound ahead of the picture in ms, decoder's drops so far].
        "avsync_course": [p.get("avsync_course", []) for p in panes],
        # The process's threads after 9 s of playback, and those that worked in the 8 s before.
        "census": report.get("threads") or None,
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


def run_engine_floor(clip, cores=ALL_CORES):
    """The same engine decoding the clip in real time with nothing shown, over the clip's time."""
    command = ["mpv", "--no-config", "--vo=null", "--ao=null", "--vd-lavc-threads=1", "--really-quiet", clip]
    results, _ = Processes([command] * 4, cores).wait(clip_seconds(clip) + 60)
    for r in results:
        if r["status"] != 0:
            raise RuntimeError(f"mpv failed: {r['stderr'][-2000:]}")
    return {"cpu": sum(r["cpu"] for r in results) / clip_seconds(clip),
            "rss_mib": sum(r["rss_kib"] for r in results) / 1024.0}


def run_decode_speed(clip, cores):
    """Four of the clip decoded as fast as the cores allow, with nothing shown and the deblocking
    filter left out (the least work per frame that still decodes every frame): the clip's length
    over the time taken. Below 1, the machine cannot decode the four in real time."""
    command = ["mpv", "--no-config", "--vo=null", "--ao=null", "--untimed", "--vd-lavc-skiploopfilter=all",
               "--really-quiet", clip]
    processes = Processes([command] * 4, cores)
    results, wall = processes.wait(clip_seconds(clip) * 10 + 60)
    for r in results:
        if r["status"] != 0:
            raise RuntimeError(f"mpv failed: {r['stderr'][-2000:]}")
    return {"speed": clip_seconds(clip) / wall}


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


def run_startup(probe, linked, bare, rounds, cores=ALL_CORES, before_probe=None):
    """Process start to first paint, in turn: the program (the engine module loaded after the
    paint), the same window with the engine linked in as it was before, a bare Qt window, and the
    --before build's program when given. Each probe's parts too: process start to main, the
    application object, the window built, shown, and painted."""
    program, before, reference, engines, earlier = [], [], [], [], []
    parts, earlier_parts = [], []

    def first_paint(command):
        begun = time.monotonic_ns()
        (result,), _ = Processes([command], cores).wait(60)
        report = result_line(result["stdout"])
        if not report:
            raise RuntimeError(f"start-up run of {command[0]} failed: {result['stderr'][-2000:]}")
        return begun, report

    def parts_of(begun, report):
        marks = [begun] + [report[k] for k in ("main_ns", "application_ns", "window_built_ns", "shown_ns",
                                              "first_paint_ns") if k in report]
        return [(b - a) / 1e6 for a, b in zip(marks, marks[1:])]

    for _ in range(rounds + 1):  # the first round only warms the caches
        begun, report = first_paint([probe])
        program.append((report["first_paint_ns"] - begun) / 1e6)
        engines.append((report["engines_ready_ns"] - begun) / 1e6)
        parts.append(parts_of(begun, report))
        begun, linked_report = first_paint([linked, "startup"])
        before.append((linked_report["first_paint_ns"] - begun) / 1e6)
        begun, shown = first_paint([bare, str(report["width"]), str(report["height"])])
        reference.append((shown["first_paint_ns"] - begun) / 1e6)
        if before_probe:
            begun, other = first_paint([before_probe])
            earlier.append((other["first_paint_ns"] - begun) / 1e6)
            earlier_parts.append(parts_of(begun, other))
    return {"program": program[1:], "linked": before[1:], "bare": reference[1:], "engines": engines[1:],
            "parts": parts[1:], "before": earlier[1:], "before_parts": earlier_parts[1:],
            "size": (report["width"], report["height"]), "cores": cores}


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
# How fast four of the clip decode at all, beside each 4K case on 4 cores.
SPEED_BESIDE = {"h264_4k_4cores": "speed_h264_4k_4cores", "hevc_4k_4cores": "speed_hevc_4k_4cores"}
# Four panes of the same 1080p clip by the cores they may use, each beside the engine's floor and
# four mpv on the same cores: (cores as shown, program case, engine floor case, four mpv case,
# taskset's list or UNPINNED).
BY_CORES = (
    ("2", "same1080_2cores", "enginefloor_2cores", "mpv_2cores", TWO_CORES),
    ("4", "same1080_4cores", "enginefloor_4cores", "mpv_4cores", FOUR_CORES),
    ("8", "same1080", "enginefloor", "mpv", ALL_CORES),
    (f"all {len(os.sched_getaffinity(0))}", "same1080_unpinned", "enginefloor_unpinned", "mpv_unpinned", UNPINNED),
)
LABELS["same1080_4cores"] = "same 1080p clip, on 4 cores"
LABELS["same1080_unpinned"] = "same 1080p clip, unpinned, on every core"
FOUR_K = ("h264_4k", "hevc_4k", "hevc_4k_renderer", "h264_4k_4cores", "hevc_4k_4cores")
ALL_CASES = ("same1080", "floor", "enginefloor", "mpv", "same1080_renderer", "different", "same720",
             "same1080_2cores", "enginefloor_2cores", "mpv_2cores", "same1080_4cores", "enginefloor_4cores",
             "mpv_4cores", "same1080_unpinned", "enginefloor_unpinned", "mpv_unpinned", "different_2cores", "h264_4k", "mpv_h264_4k", "hevc_4k", "mpv_hevc_4k",
             "hevc_4k_renderer", "h264_4k_4cores", "mpv_h264_4k_4cores", "speed_h264_4k_4cores",
             "hevc_4k_4cores", "mpv_hevc_4k_4cores", "speed_hevc_4k_4cores", "startup")
# Joint start of a frame-numbered clip: (frames per second, sound output, cores).
JOINT = {f"joint{fps}_{audio}{'_2cores' if cores else ''}": (fps, audio, cores)
         for cores in (None, TWO_CORES) for fps in (60, 30) for audio in ("pulse", "null")}
ALL_CASES = (*ALL_CASES[:-1], *JOINT, "startup")
BEFORE = "_before"  # the same joint case with the build given by --before


def decoder_threads(run):
    """Threads the decoders were given beyond one each: libavcodec starts that many of its own."""
    return sum(t for t in run["threads"] if t > 1)


def census_figure(run, key):
    return run["census"][key] if run.get("census") else None


def by_cores_rows(runs):
    """CPU against the engine's floor and against four mpv, and the threads in the program, for four
    panes of the same 1080p clip on each number of cores."""
    rows = []

    def ratio(name, ref):
        pairs = [(p["cpu"], r["cpu"]) for p, r in zip(runs.get(name, []), runs.get(ref, []))]
        return median([p / r for p, r in pairs]) if pairs else None

    for cores, name, floor, mpv, where in BY_CORES:
        if not runs.get(name):
            continue
        value = ratio(name, floor)
        rows.append([f"CPU x the engine floor, 4 x 1080p30, {cores} cores", fmt(median([r["cpu"] for r in runs[name]])),
                     f"engine floor {fmt(median([r['cpu'] for r in runs[floor]]))}" if runs.get(floor) else "",
                     fmt(value), "<= 1.05", verdict(value <= 1.05) if value is not None else ""])
        if runs.get(name + BEFORE):
            rows.append(["", "", "the --before build, same rounds", fmt(ratio(name + BEFORE, floor)), "", ""])
        value = ratio(name, mpv)
        target = where is UNPINNED
        rows.append([f"CPU x four mpv, 4 x 1080p30, {cores} cores", "",
                     f"4 mpv {fmt(median([r['cpu'] for r in runs[mpv]]))}" if runs.get(mpv) else "", fmt(value),
                     "<= 0.70" if target else "", verdict(value <= 0.70) if target and value is not None else ""])
        if runs.get(name + BEFORE):
            rows.append(["", "", "the --before build, same rounds", fmt(ratio(name + BEFORE, mpv)), "", ""])

    def census(rounds):
        worst = max(rounds, key=lambda r: census_figure(r, "engine") or 0)
        return " / ".join(str(v) for v in (census_figure(worst, "total"), census_figure(worst, "engine"),
                                             census_figure(worst, "busy"), decoder_threads(worst)))

    for cores, name, _, _, _ in BY_CORES:
        if not runs.get(name):
            continue
        before = runs.get(name + BEFORE)
        rows.append([f"threads in the program, 4 x 1080p30, {cores} cores: all / engines' / busy / "
                     "decoders' own, worst round", census(runs[name]),
                     f"before: {census(before)}" if before else "", "", "", ""])
    fewer = runs.get("same1080_4cores")
    every = runs.get("same1080_unpinned")
    if fewer and every and all(r.get("census") for r in fewer + every):
        def beyond_decoders(rounds):
            return max(r["census"]["engine"] - decoder_threads(r) for r in rounds)

        value, reference = beyond_decoders(every), min(r["census"]["engine"] - decoder_threads(r) for r in fewer)
        rows.append([f"engines' threads beyond the decoders' own, 4 x 1080p30, all {BY_CORES[-1][0].split()[-1]} "
                     "cores, worst round", str(value), f"4 cores, fewest {reference}", "",
                     "no more than on 4", verdict(value <= reference)])
    return rows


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
                            "<= 1.05", verdict(value <= 1.05)]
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
    rows += by_cores_rows(runs)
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
        skipped = any(s for r in runs[name] for s in r.get("loop_filter_skipped", []))
        rows.append(["decoder threads per pane, " + LABELS[name],
                     "/".join(map(str, threads)) + (", loop filter skipped" if skipped else ""), "", "", "", ""])
    for name in program_cases:
        value = max(r["avsync_ms"] for r in runs[name])
        ref = MPV_BESIDE.get(name)
        theirs = f"4 mpv {max(r['avsync_ms'] for r in runs[ref]):.0f}" if ref and runs.get(ref) else ""
        rows.append(["A/V offset ms, worst while playing, " + LABELS[name], fmt(value, 0), theirs, "", "", ""])
    for name in program_cases:
        ref = SPEED_BESIDE.get(name)
        if ref and runs.get(ref):
            rows.append(["decode speed, 4 mpv untimed, nothing shown, no deblocking, " + LABELS[name],
                         "", f"{fmt(med(ref, 'speed'))} x real time", "", "", ""])
    for name in program_cases:
        rows.append(["longest time without a new picture ms, worst pane, " + LABELS[name],
                     fmt(max(r["gap_ms"] for r in runs[name]), 0), "", "", "", ""])
    for name in program_cases:
        worst = max(runs[name], key=lambda r: r["stall_ms"])
        value = worst["stall_ms"]
        # Where it ended: a negative time is before the last file dialog was answered.
        after = worst.get("stall_end_after_dialog_ms")
        where = "" if after is None else f"ended {after:.0f} ms after the dialog's answer"
        if worst.get("stall_waiting_ms") is not None:
            where += (f"; {worst['stall_running_ms']:.0f} ms running, {worst['stall_waiting_ms']:.0f} ms"
                      " waiting for a core")
        rows.append(["window's thread, longest stall ms, " + LABELS[name], fmt(value, 0), where, "",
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
    def joint_gap(rounds, fps):
        worst = max(r["screen"]["worst_frames"] for r in rounds)
        mean_ms = max(r["screen"]["mean_ms"] for r in rounds)
        return worst, f"{worst} frames ({worst * 1000.0 / fps:.0f} ms) / {mean_ms:.1f} ms"

    def joint_delays(rounds):
        shown = [r["shown_ms"] for r in rounds if r.get("shown_ms") is not None]
        moved = [r["moved_ms"] for r in rounds if r.get("moved_ms") is not None]
        if not shown or not moved:
            return "-"
        return f"{max(shown):.0f} / {max(moved):.0f}"

    for name, (fps, audio, cores) in JOINT.items():
        rounds = [r for r in runs.get(name, []) if r["screen"]]
        if not rounds:
            continue
        worst, shown = joint_gap(rounds, fps)
        before = [r for r in runs.get(name + BEFORE, []) if r["screen"]]
        paint = [r["paint_skew_ms"] for r in rounds if r["paint_skew_ms"] is not None]
        shots = sum(r["screen"]["screenshots"] for r in rounds)
        where = "2 cores" if cores else "all cores"
        reference = (f"before: {joint_gap(before, fps)[1]}" if before else
                     f"painted: {fmt(max(paint), 1) if paint else '-'} ms worst frame")
        rows.append([f"joint start, {fps} fps clip, sound to {audio}, {where}: panes apart on screen, worst "
                     f"screenshot of {shots} / mean", shown, reference, "", "<= 1 frame", verdict(worst <= 1)])
    for name, (fps, audio, cores) in JOINT.items():
        rounds = [r for r in runs.get(name, []) if r["screen"]]
        if not rounds:
            continue
        before = [r for r in runs.get(name + BEFORE, []) if r["screen"]]
        where = "2 cores" if cores else "all cores"
        rows.append([f"joint start, {fps} fps clip, sound to {audio}, {where}: ms from the dialog's answer to "
                     "four pictures on screen / to the first moving, worst round", joint_delays(rounds),
                     f"before: {joint_delays(before)}" if before else "", "", "", ""])
    if startup:
        size, bare = startup["size"], median(startup["bare"])
        value = median(startup["program"]) / bare
        rows.append([f"start-up ms, process start to first paint, median of {len(startup['program'])} "
                     f"({size[0]}x{size[1]}, cores {startup['cores']})",
                     fmt(median(startup["program"]), 0), f"bare Qt window {fmt(bare, 0)}", fmt(value), "<= 1.50",
                     verdict(value <= 1.50)])
        linked = median(startup["linked"]) / bare
        rows.append(["start-up ms, the engine linked into the binary (as before)", fmt(median(startup["linked"]), 0),
                     f"bare Qt window {fmt(bare, 0)}", fmt(linked), "", ""])
        rows.append(["start-up ms, process start to all four engines made", fmt(median(startup["engines"]), 0),
                     "", "", "", ""])
        part_names = "to main / application / window built / shown / painted"

        def part_medians(rounds):
            return " / ".join(fmt(median(p), 1) for p in zip(*rounds))

        rows.append([f"start-up ms, parts: {part_names}, medians", part_medians(startup["parts"]), "", "", "", ""])
        if startup.get("before"):
            earlier = median(startup["before"]) / bare
            rows.append(["start-up ms, the --before build, in the same rounds", fmt(median(startup["before"]), 0),
                         f"bare Qt window {fmt(bare, 0)}", fmt(earlier), "", ""])
            rows.append([f"start-up ms, the --before build's parts: {part_names}, medians",
                         part_medians(startup["before_parts"]), "", "", "", ""])
    return rows


def side_by_side(runs):
    """Each program case's rounds beside the same rounds of the --before build and of four mpv."""

    def figures(r):
        return (f"{min(r['frames']) * 100:.1f} %, {r['stall_ms']:.0f} ms, {r['cpu']:.2f}, "
                f"{r['rss_mib']:.0f} MiB, A/V {r['avsync_ms']:.0f} ms, gap {r['gap_ms']:.0f} ms")

    rows = []
    for name in LABELS:
        before = runs.get(name + BEFORE, [])
        if not runs.get(name) or not before:
            continue
        theirs = runs.get(MPV_BESIDE.get(name), [])
        for number, (now, then) in enumerate(zip(runs[name], before)):
            mpv = theirs[number] if number < len(theirs) else None
            rows.append([LABELS[name], str(number + 1), figures(now), figures(then),
                         f"{min(mpv['frames']) * 100:.1f} %, {mpv['cpu']:.2f}" if mpv else ""])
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
    parser.add_argument("--startup-cores", default=ALL_CORES, metavar="CORES",
                        help=f"the cores (taskset's list) the start-up case runs on (default {ALL_CORES})")
    parser.add_argument("--before", metavar="BUILD",
                        help="another build directory (e.g. of the last release) whose cases run beside this "
                             "one's in every round, each right after it on the same cores, for before and after "
                             "in one run")
    args = parser.parse_args()
    chosen = [c for c in args.only.split(",") if c]
    unknown = set(chosen) - set(ALL_CASES)
    if unknown:
        sys.exit(f"unknown cases: {', '.join(sorted(unknown))}")

    args.build = os.path.abspath(args.build)  # the file dialog is given full paths
    bench = os.path.join(args.build, "bench", "fourplayers_bench")
    bare = os.path.join(args.build, "bench", "fourplayers_bench_bare")
    probe = os.path.join(args.build, "app", "fourplayers_startup_probe")  # beside the engine module
    for tool in ("ffmpeg", "ffprobe", "mpv", "taskset", "pulseaudio", "pactl"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/packages.txt lists its package)")
    if not os.environ.get("DISPLAY"):
        sys.exit("no X server: run bench/run.sh, which starts one")

    screenwatch = os.path.join(args.build, "bench", "fourplayers_screenwatch")
    media = os.path.abspath(os.path.join(args.build, "bench", "media"))
    # The joint start needs only the frame-numbered clips, start-up no clip at all.
    if any(c not in JOINT and c != "startup" for c in chosen):
        make_clips(media)
    if any(c in JOINT for c in chosen):
        os.makedirs(media, exist_ok=True)
        make_numbered_clips(screenwatch, media)
    paths = {name: os.path.join(media, name) for name in CLIPS}
    frames = {name: clip_frames(path) for name, path in paths.items() if os.path.exists(path)}
    different = [paths[n] for n in ("a1080.mp4", "a720.mp4", "b1080.mp4", "b720.mp4")]
    options = [a for o in args.option for a in ("--option", o)]

    before_bench = os.path.join(os.path.abspath(args.before), "bench", "fourplayers_bench") if args.before else None

    def program(clips, cores=ALL_CORES, extra=(), build=bench):
        run = lambda: run_program(build, list(extra) + options, clips, frames, cores)
        run.same_with = lambda other: program(clips, cores, extra, other)
        return run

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
        "enginefloor_2cores": lambda: run_engine_floor(paths["a1080.mp4"], TWO_CORES),
        "mpv_2cores": lambda: run_mpv(paths["a1080.mp4"], frames, TWO_CORES),
        "same1080_4cores": program([paths["a1080.mp4"]], FOUR_CORES),
        "enginefloor_4cores": lambda: run_engine_floor(paths["a1080.mp4"], FOUR_CORES),
        "mpv_4cores": lambda: run_mpv(paths["a1080.mp4"], frames, FOUR_CORES),
        "same1080_unpinned": program([paths["a1080.mp4"]], UNPINNED),
        "enginefloor_unpinned": lambda: run_engine_floor(paths["a1080.mp4"], UNPINNED),
        "mpv_unpinned": lambda: run_mpv(paths["a1080.mp4"], frames, UNPINNED),
        "different_2cores": program(different, TWO_CORES),
        "h264_4k": program([paths["h264_4k60.mp4"]]),
        "mpv_h264_4k": lambda: run_mpv(paths["h264_4k60.mp4"], frames),
        "hevc_4k": program([paths["hevc_4k60.mp4"]]),
        "mpv_hevc_4k": lambda: run_mpv(paths["hevc_4k60.mp4"], frames),
        "hevc_4k_renderer": program([paths["hevc_4k60.mp4"]], extra=renderer),
        "h264_4k_4cores": program([paths["h264_4k60.mp4"]], FOUR_CORES),
        "mpv_h264_4k_4cores": lambda: run_mpv(paths["h264_4k60.mp4"], frames, FOUR_CORES),
        "speed_h264_4k_4cores": lambda: run_decode_speed(paths["h264_4k60.mp4"], FOUR_CORES),
        "hevc_4k_4cores": program([paths["hevc_4k60.mp4"]], FOUR_CORES),
        "mpv_hevc_4k_4cores": lambda: run_mpv(paths["hevc_4k60.mp4"], frames, FOUR_CORES),
        "speed_hevc_4k_4cores": lambda: run_decode_speed(paths["hevc_4k60.mp4"], FOUR_CORES),
    }
    if before_bench:
        # The other build plays each of the program's cases right after it, on the same cores.
        order = list(cases)
        for name in [n for n in order if n in LABELS]:
            cases[name + BEFORE] = cases[name].same_with(before_bench)
        cases = {n: cases[n] for n in sorted(cases, key=lambda n: (order.index(n.removesuffix(BEFORE)), n))}
    for name, (fps, audio, cores) in JOINT.items():
        cases[name] = (lambda fps=fps, audio=audio, cores=cores: run_joint_start(
            bench, screenwatch, os.path.join(media, NUMBERED_CLIPS[fps]), fps, audio, cores, options))
        if before_bench:
            # The same screen reader watches both builds' windows.
            cases[name + BEFORE] = (lambda fps=fps, audio=audio, cores=cores, b=before_bench: run_joint_start(
                b, screenwatch, os.path.join(media, NUMBERED_CLIPS[fps]), fps, audio, cores, options))
    runs = {name: [] for name in cases}
    for round_number in range(1, args.rounds + 1):
        for name, run in cases.items():
            if name in chosen or name.removesuffix(BEFORE) in chosen:
                log(f"round {round_number}/{args.rounds}: {name}")
                runs[name].append(run())
                if args.json:  # as it goes, so that a failed case leaves the others' figures
                    with open(args.json, "w") as out:
                        json.dump({"options": args.option, "runs": runs}, out)
    startup = None
    if "startup" in chosen:
        log("start-up")
        before_probe = (os.path.join(os.path.abspath(args.before), "app", "fourplayers_startup_probe")
                        if args.before else None)
        startup = run_startup(probe, bench, bare, max(5, 2 * args.rounds), args.startup_cores, before_probe)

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
    side = side_by_side(runs)
    if side:
        print("\nThis build beside the build given by --before and four mpv, by round (worst pane's frames shown,"
              " window's longest stall, CPU s per s, peak memory, worst A/V offset, longest time without a new picture):\n")
        print("| case | round | this build | before | 4 mpv, worst window |")
        print("|---|---|---|---|---|")
        for row in side:
            print("| " + " | ".join(row) + " |")
    if runs["same1080"] and runs["enginefloor"]:
        per_round = ", ".join(f"{p['cpu'] / f['cpu']:.2f}" for p, f in zip(runs["same1080"], runs["enginefloor"]))
        print(f"\nCPU against the engine floor, by round: {per_round}")
    def against(name, floor, mpv):
        return [(p["cpu"] / f["cpu"], p["cpu"] / m["cpu"] if m else None)
                for p, f, m in zip(runs[name], runs[floor], runs[mpv] or [None] * len(runs[name]))]

    side = [(cores, against(name, floor, mpv), against(name + BEFORE, floor, mpv) if runs.get(name + BEFORE) else [])
            for cores, name, floor, mpv, _ in BY_CORES if runs.get(name) and runs.get(floor)]
    if side:
        print("\n4 x 1080p30, CPU x the engine floor / x four mpv, by round, on each number of cores"
              + (", and the --before build's in the same rounds" if any(b for _, _, b in side) else "") + ":\n")
        print("| cores | " + " | ".join(f"round {n + 1}" for n in range(max(len(r) for _, r, _ in side))) + " |")
        print("|---|" + "---|" * max(len(r) for _, r, _ in side))
        for cores, rounds, before in side:
            cells = [f"{f:.2f} / {fmt(m)}" for f, m in rounds]
            cells = [c + (f" (before {b[0]:.2f} / {fmt(b[1])})" if b else "")
                     for c, b in zip(cells, before + [None] * len(cells))]
            print(f"| {cores} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
