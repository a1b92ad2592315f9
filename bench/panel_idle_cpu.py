#!/usr/bin/env python3
"""The panels' CPU time while idle with auto read on: "Power Management"
picked, "Enable Auto Read" pressed, one read cycle a second on the simulated
module, then SECONDS of nothing. Each panel runs in an X server of its own
(Xvfb) with a private runtime folder; the Windows panel under wine in a copy
of WINEPREFIX with a wine server of its own, whose CPU time is given apart.

  python3 bench/panel_idle_cpu.py [--seconds 30] [--rounds 3]
      --linux-panel build/app/qlm6610-panel
      --windows-panel build-windows/app/qlm6610-panel.exe
      --probe build-windows/tests/panel_probe.exe

CPU times are the scheduler's run times of all threads (/proc/PID/task/*/schedstat), of the panel's process and
(for wine) of its wine server, and of the X server, over the same SECONDS;
medians of the rounds, the panels taking turns; and each panel's adapter
calls in that time, which say both ran the same cycles."""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import x_server  # noqa: E402

TITLE = "QLM6610 EVM 14-08-2006"
DEADLINE_S = 60
# Client-area places (96 DPI) from the panel's layout: the mode list's
# "Power Management" row and the "Enable Auto Read" button.
POWER_MANAGEMENT_ROW = (316, 41)
AUTO_READ = (516, 32)


def wait_for(condition, what):
    try:
        return x_server.wait_for(condition, what, DEADLINE_S)
    except AssertionError as gave_up:
        raise SystemExit(str(gave_up))


def cpu_seconds(pid):
    """The time the process's threads have run, from the scheduler's own count (ns)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            continue  # a thread that ended meanwhile
    return total / 1e9


def wine_server_pid(prefix):
    """The wine server of `prefix`: its working folder is named after the prefix's device and inode
    (in a folder of the user's own under /tmp)."""
    st = os.stat(prefix)
    folder = f"/server-{st.st_dev:x}-{st.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            if os.readlink(f"/proc/{pid}/cwd").endswith(folder):
                return int(pid)
        except OSError:
            continue
    return None


class Panel:
    def __init__(self, command, env, windows, probe, trace):
        self.env, self.windows, self.probe_exe, self.trace = env, windows, probe, trace
        shown = "Z:" + trace.replace("/", "\\") if windows else trace
        self.process = subprocess.Popen(command + ["--simulate", "--trace", shown], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: self.xdotool("search", "--name", "^" + TITLE + "$"), "the window").split()[0]

    def transfers(self):
        with open(self.trace) as f:
            return sum(1 for _ in f)

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=DEADLINE_S)
        return done.stdout.strip() if done.returncode == 0 else ""

    def probe(self, *args):
        return subprocess.run(["wine", self.probe_exe, *args], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE_S * 2)

    def click(self, x, y):
        shape = dict(line.split("=") for line in
                     self.xdotool("getwindowgeometry", "--shell", self.window).splitlines())
        self.xdotool("mousemove", "--sync", str(int(shape["X"]) + x), str(int(shape["Y"]) + y), "click", "1")

    def start_auto_read(self):
        if self.windows:
            for args in (("pick", "2"), ("click", "auto_read")):
                done = self.probe(*args)
                if done.returncode != 0:
                    raise SystemExit("the probe could not " + " ".join(args) + ": " + done.stdout + done.stderr)
            return
        self.click(*POWER_MANAGEMENT_ROW)
        box = wait_for(lambda: (lambda f: f if f and f != self.window else "")(self.xdotool("getwindowfocus")),
                       "the jumper box")
        self.xdotool("key", "--window", box, "Return")
        time.sleep(1.5)  # the pick's read cycle
        self.click(*AUTO_READ)

    def end(self):
        if self.windows:
            self.probe("close")
        else:
            self.process.terminate()
        try:
            self.process.wait(DEADLINE_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def measure(args, windows, display, prefix):
    runtime = tempfile.mkdtemp(prefix="qlm-idle-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, DISPLAY=display.name, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
    command = ["wine", args.windows_panel] if windows else [args.linux_panel]
    panel = Panel(command, env, windows, args.probe, os.path.join(runtime, "trace.txt"))
    try:
        panel.start_auto_read()
        time.sleep(2)  # auto read under way
        server = wine_server_pid(prefix) if windows else None
        if windows and not server:
            raise SystemExit("no wine server of " + prefix)

        def now():
            return (cpu_seconds(panel.process.pid), cpu_seconds(server) if server else 0.0,
                    cpu_seconds(display.server.pid), panel.transfers())
        before = now()
        time.sleep(args.seconds)
        return [b - a for a, b in zip(before, now())]
    finally:
        panel.end()
        shutil.rmtree(runtime, True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--linux-panel", required=True)
    parser.add_argument("--windows-panel", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="qlm-idle-wine-")
    prefix = os.path.join(folder, "prefix")
    display = x_server.PrivateXServer()
    try:
        subprocess.run(["cp", "-a", os.environ["WINEPREFIX"], prefix], check=True)
        rounds = {"Linux": [], "Windows": []}
        for _ in range(args.rounds):
            rounds["Linux"].append(measure(args, False, display, prefix))
            rounds["Windows"].append(measure(args, True, display, prefix))
        m = statistics.median
        print(f"{args.rounds} rounds of {args.seconds:g} s idle with auto read on; CPU seconds, medians")
        print(f"{'':26} {'panel':>8} {'wine server':>12} {'X server':>9} {'all':>7} {'adapter calls':>14}")
        medians = {}
        for name, runs in rounds.items():
            panel, wine, x, calls = (m(column) for column in zip(*runs))
            medians[name] = panel, panel + wine + x
            print(f"{name + ' panel':26} {panel:8.3f} {wine:12.3f} {x:9.3f} {panel + wine + x:7.3f} {calls:14.0f}")
        (linux, linux_all), (windows, windows_all) = medians["Linux"], medians["Windows"]
        print(f"the Windows panel: {windows / linux:.2f} x the Linux panel's own, "
              f"{windows_all / linux_all:.2f} x with the servers that work for each")
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
        display.close()
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    main()
