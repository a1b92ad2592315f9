#!/usr/bin/python3
"""How quickly the panel's window answers while auto read runs on a slow bus.

Starts a virtual X server, then for each panel binary and each time per bus
transfer: starts the panel on the simulated module with a trace, picks "Auto",
closes the jumper box, switches auto read on, and sends _NET_WM_PING to the
panel's window at random moments (exponential gaps, one ping at a time), as a
window manager does to find windows that hang. Each answer's delay is
measured; at the end the trace says how many ticks ran and how many of them
were followed by a whole read cycle (51 reads).

  bench/panel_ping.py --panel new=build/app/qlm6610-panel \\
      [--panel old=OTHER_BUILD/app/qlm6610-panel --env old=VAR] \\
      [--delays 0,0.5,3] [--seconds 20]

A panel named in --env gets the time per transfer in microseconds in the
environment variable given (for a build that takes no --simulate-delay);
the others get --simulate-delay MS. Needs Xvfb and python3-xlib
(scripts/deps.sh installs both).
"""
import argparse
import os
import random
import re
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import x_server  # noqa: E402
from Xlib import X, display, protocol  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

TITLE = "QLM6610 EVM 14-08-2006"
# Window-relative points, from the panel's fixed layout.
AUTO_ENTRY = (316, 15)       # first row of the mode list (264, 8, 105 x 43)
AUTO_READ_BUTTON = (516, 32)  # "Enable auto read" (456, 16, 121 x 33)
CYCLE_READS = 51


def windows_named(d, title):
    found = []
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_wm_name() == title:
                found.append(w)
        except Exception:
            pass
    return found


def top_levels(d, pid_windows_before):
    return [w for w in d.screen().root.query_tree().children if w.id not in pid_windows_before]


def wide(w):
    try:
        return w.get_geometry().width >= 300
    except Exception:
        return False


def viewable(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except Exception:  # destroyed meanwhile
        return False


def wait_for(what, condition, seconds=20, fail=True):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    if fail:
        raise SystemExit(f"timed out waiting for {what}")
    return None


def click(d, window, point):
    geometry = window.get_geometry()
    origin = window.translate_coords(d.screen().root, 0, 0)
    x, y = -origin.x + point[0], -origin.y + point[1]
    del geometry
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


def press_escape_over(d, window):
    origin = window.translate_coords(d.screen().root, 0, 0)
    geometry = window.get_geometry()
    xtest.fake_input(d, X.MotionNotify, x=-origin.x + geometry.width // 2,
                     y=-origin.y + geometry.height // 2)
    window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
    code = d.keysym_to_keycode(0xff1b)  # Escape: a box with OK alone takes it as OK
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    k = max(0, min(len(ordered) - 1, int(round(p / 100 * len(ordered) + 0.5)) - 1))
    return ordered[k]


def trace_counts(path, since_line, count_reads=False):
    """Ticks (keep-alives) after `since_line`, and how many of them a whole cycle
    followed; with `count_reads`, the byte reads of the chip alone."""
    misc = re.compile(r"^MiscCommand code=(\d+) address=(\d+) register=(\d+)")
    events = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f):
            if n < since_line:
                continue
            m = misc.match(line)
            if m and m.group(1) == "2":
                events.append(int(m.group(2)))
    if count_reads:
        return sum(1 for a in events if a != 1)
    ticks = whole = 0
    i = 0
    while i < len(events):
        if events[i] == 1:
            ticks += 1
            run = 0
            j = i + 1
            while j < len(events) and events[j] != 1:
                run += 1
                j += 1
            if run >= CYCLE_READS:
                whole += 1
            i = j
        else:
            i += 1
    return ticks, whole


def line_count(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return sum(1 for _ in f)


def measure(d, name, binary, delay_ms, env_var, seconds, seed):
    tmp = tempfile.mkdtemp(prefix="panel-ping-")
    trace = os.path.join(tmp, "trace")
    env = dict(os.environ, DISPLAY=d.get_display_name(), XDG_RUNTIME_DIR=tmp,
               QT_QPA_PLATFORM="xcb")
    args = [binary, "--simulate", "--trace", trace]
    if env_var:
        env[env_var] = str(int(round(delay_ms * 1000)))
    elif delay_ms > 0:
        args += ["--simulate-delay", str(delay_ms)]
    before = {w.id for w in d.screen().root.query_tree().children}
    panel = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for("the panel's window", lambda: windows_named(d, TITLE))[0]
        protocols = [d.get_atom_name(a) for a in (window.get_wm_protocols() or [])]
        if "_NET_WM_PING" not in protocols:
            raise SystemExit(f"{name}: WM_PROTOCOLS lacks _NET_WM_PING: {protocols}")
        time.sleep(0.5)  # mapped and painted
        before.add(window.id)
        click(d, window, AUTO_ENTRY)
        # The box is a top level of its own, wider than a tool tip.
        box = wait_for("the jumper box", lambda: [w for w in top_levels(d, before)
                                                  if viewable(w) and wide(w)])
        press_escape_over(d, box[0])
        wait_for("the box to close", lambda: not any(viewable(w) for w in box))
        # The pick's read cycle is in the trace: the buttons are enabled.
        wait_for("the pick's read cycle", lambda: trace_counts(trace, 0, count_reads=True) >= CYCLE_READS)
        time.sleep(0.3)  # and the window shows them
        for attempt in range(3):
            # A click that came before the button was enabled is lost: click again.
            clicked_at = line_count(trace)
            click(d, window, AUTO_READ_BUTTON)
            if wait_for("the first automatic cycle",
                        lambda: trace_counts(trace, clicked_at)[1] >= 1, seconds=4, fail=False):
                break
        else:
            raise SystemExit(f"{name}: auto read did not start")
        if os.environ.get("PANEL_PING_SHOT"):
            subprocess.run(["import", "-display", d.get_display_name(), "-window", "root",
                            os.environ["PANEL_PING_SHOT"]])
        start_line = line_count(trace)

        root = d.screen().root
        # Qt answers to the root with StructureNotify | SubstructureRedirect;
        # the redirect belongs to a window manager, the notify is ours to take.
        root.change_attributes(event_mask=X.StructureNotifyMask)
        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        ping = d.intern_atom("_NET_WM_PING")
        rng = random.Random(seed)
        delays = []
        lost = 0
        end = time.monotonic() + seconds
        stamp = 1
        while time.monotonic() < end:
            time.sleep(rng.expovariate(1 / 0.05))
            stamp += 1
            event = protocol.event.ClientMessage(
                window=window, client_type=wm_protocols,
                data=(32, [ping, stamp, window.id, 0, 0]))
            sent = time.monotonic()
            window.send_event(event, event_mask=0)
            d.flush()
            answered = False
            while time.monotonic() - sent < 2.0:
                while d.pending_events():
                    e = d.next_event()
                    if (e.type == X.ClientMessage and e.client_type == wm_protocols
                            and e.data[1][0] == ping and e.data[1][1] == stamp):
                        delays.append((time.monotonic() - sent) * 1000)
                        answered = True
                if answered:
                    break
                select.select([d.fileno()], [], [], 0.002)
            if not answered:
                lost += 1
        root.change_attributes(event_mask=0)
        d.sync()
        ticks, whole = trace_counts(trace, start_line)

        delete = d.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=wm_protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])),
            event_mask=0)
        d.flush()
        panel.wait(timeout=20)
        return delays, lost, ticks, whole
    finally:
        if panel.poll() is None:
            panel.kill()
            panel.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--panel", action="append", required=True, help="NAME=BINARY")
    parser.add_argument("--env", action="append", default=[], help="NAME=VARIABLE")
    parser.add_argument("--delays", default="0,0.5,3", help="milliseconds per transfer")
    parser.add_argument("--seconds", type=float, default=20, help="of pings per panel and delay")
    parser.add_argument("--rounds", type=int, default=4,
                        help="the seconds split into rounds, the panels taking turns")
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    panels = [p.split("=", 1) for p in options.panel]
    env_of = dict(e.split("=", 1) for e in options.env)
    delays = [float(x) for x in options.delays.split(",")]

    try:
        server = x_server.PrivateXServer("1024x768x24")
    except AssertionError as failed:
        raise SystemExit(str(failed))
    try:
        d = display.Display(server.name)
        if not d.has_extension("XTEST"):
            raise SystemExit("the X server has no XTEST")
        print(f"{'panel':8} {'ms/transfer':>11} {'pings':>6} {'lost':>5} {'p50 ms':>8} "
              f"{'p99 ms':>8} {'max ms':>8} {'ticks':>6} {'whole cycles':>13}")
        for delay in delays:
            results = {name: ([], 0, 0, 0) for name, _ in panels}
            # The panels take turns, so that both meet the same load on the machine.
            for round_ in range(options.rounds):
                for panel_name, binary in panels:
                    got = measure(d, panel_name, binary, delay, env_of.get(panel_name),
                                  options.seconds / options.rounds, options.seed + round_)
                    old = results[panel_name]
                    results[panel_name] = (old[0] + got[0], old[1] + got[1], old[2] + got[2],
                                           old[3] + got[3])
            for panel_name, _ in panels:
                pings, lost, ticks, whole = results[panel_name]
                print(f"{panel_name:8} {delay:>11g} {len(pings):>6} {lost:>5} "
                      f"{percentile(pings, 50):>8.2f} {percentile(pings, 99):>8.2f} "
                      f"{max(pings) if pings else float('nan'):>8.2f} {ticks:>6} {whole:>13}",
                      flush=True)
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
