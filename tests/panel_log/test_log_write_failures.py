"""The panel program's measurement log when its writes fail: at the file size
limit (ulimit -f) and on a full device. The real panel, in an X server of the
test's own, is clicked through read cycles while its log fails; it says so
once, goes on reading and tracing, keeps the log's whole cycles, and still
closes the adapter when it ends.

QLM6610_PANEL is the panel program. Needs Xvfb and python3-xlib (both from
scripts/deps.sh)."""
import csv
import io
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import x_server
from Xlib import X, display
from Xlib.ext import xtest

PANEL = os.environ["QLM6610_PANEL"]
# For the sanitized build: what LeakSanitizer leaves out on an X server.
LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
TITLE = "QLM6610 EVM 14-08-2006"
DEADLINE_S = 30
# Window-relative points, from the panel's fixed layout.
AUTO_ENTRY = (316, 15)   # the mode list's first row, "Auto"
READ_BUTTON = (632, 32)  # "Read" (592, 16, 81 x 33)
# A read cycle's reads at the chip's address; the tick's keep-alive reads at 1.
CYCLE_READ = re.compile(rb"^MiscCommand code=2 address=(?!1 )", re.M)
CYCLE_READS = 51
ROWS_PER_CYCLE = 4
# Bytes: the log's header and about seven cycles of four rows, and more than
# the simulated module's state file (about 1.4 KB), which the limit holds too.
FILE_SIZE_LIMIT = 4096
CYCLES_AFTER_FAILURE = 3


def wait_for(condition, what, deadline=DEADLINE_S):
    return x_server.wait_for(condition, what, deadline, poll_s=0.02)


class Captured:
    """A child's stream read to its end on a thread of its own, so that the
    panel's trace never waits for the test."""

    def __init__(self, stream):
        self.chunks = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.pump, args=(stream,), daemon=True)
        self.thread.start()

    def pump(self, stream):
        for chunk in iter(lambda: os.read(stream.fileno(), 65536), b""):
            with self.lock:
                self.chunks.append(chunk)
        stream.close()

    def text(self):
        with self.lock:
            return b"".join(self.chunks)

    def finish(self):
        self.thread.join(DEADLINE_S)
        return self.text()


class PanelOnDisplay:
    """The panel on the simulated module with its trace on standard output,
    its log at `log`, and its files held to `file_size_limit` bytes."""

    def __init__(self, test, x, log, file_size_limit):
        self.x = x
        self.folder = tempfile.mkdtemp(prefix="qlm-panel-log-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        leaks = [os.environ.get("LSAN_OPTIONS", ""), "suppressions=" + LEAK_SUPPRESSIONS,
                 "print_suppressions=0"]
        env = dict(os.environ, DISPLAY=x.get_display_name(), XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", LSAN_OPTIONS=":".join(filter(None, leaks)))

        def limit():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, resource.RLIM_INFINITY))

        # restore_signals (the default) gives the panel SIGXFSZ at its default
        # action, as a shell does: Python itself ignores it.
        self.process = subprocess.Popen(
            [PANEL, "--simulate", "--log", log, "--trace", "/dev/stdout"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit)
        test.addCleanup(self.kill)
        self.trace = Captured(self.process.stdout)
        self.errors = Captured(self.process.stderr)
        self.window = wait_for(lambda: self.alive() and self.named(TITLE), "the panel's window")
        wait_for(lambda: not self.alive() or self.viewable(self.window), "the window mapped")
        wait_for(lambda: not self.alive() or b"OpenDeviceByName" in self.trace.text(),
                 "the panel's open")

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.alive():
            self.process.kill()
        self.process.wait()

    def named(self, title):
        for w in self.x.screen().root.query_tree().children:
            try:
                if w.get_wm_name() == title:
                    return w
            except Exception:  # gone meanwhile
                pass
        return None

    def cycle_reads(self):
        return len(CYCLE_READ.findall(self.trace.text()))

    def click(self, point):
        origin = self.window.translate_coords(self.x.screen().root, 0, 0)
        xtest.fake_input(self.x, X.MotionNotify, x=point[0] - origin.x, y=point[1] - origin.y)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()

    def viewable(self, w):
        try:
            return w.get_attributes().map_state == X.IsViewable
        except Exception:
            return False

    def pick_auto(self):
        """Picks "Auto" and closes its jumper box with Return: a read cycle.
        False if no box came."""
        root = self.x.screen().root
        before = {w.id for w in root.query_tree().children}

        def box():
            for w in root.query_tree().children:
                if w.id not in before and self.viewable(w) and w.get_geometry().width >= 300:
                    return w
            return None

        shown = self.click_until(AUTO_ENTRY, box)
        if not shown:
            return False
        # Return, the box's OK, until the box has gone.
        key = self.x.keysym_to_keycode(0xff0d)
        until = time.monotonic() + DEADLINE_S
        while self.alive() and self.viewable(shown) and time.monotonic() < until:
            shown.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
            xtest.fake_input(self.x, X.KeyPress, key)
            xtest.fake_input(self.x, X.KeyRelease, key)
            self.x.sync()
            pressed = time.monotonic()
            while self.alive() and self.viewable(shown) and time.monotonic() < pressed + 3:
                time.sleep(0.02)
        wait_for(lambda: not self.alive() or self.cycle_reads() >= CYCLE_READS, "the pick's read cycle")
        return True

    def click_until(self, point, condition):
        """Clicks at `point` until `condition` holds (a click that comes before
        the window is drawn, or its control enabled, is lost); its value, or
        None if the panel ended or the deadline passed."""
        until = time.monotonic() + DEADLINE_S
        while self.alive() and time.monotonic() < until:
            self.click(point)
            clicked = time.monotonic()
            while self.alive() and time.monotonic() < clicked + 3:
                value = condition()
                if value:
                    return value
                time.sleep(0.02)
        return None

    def read_once(self):
        """Clicks Read until a cycle more is in the trace; False if the panel ended."""
        wanted = self.cycle_reads() + CYCLE_READS
        return bool(self.click_until(READ_BUTTON, lambda: self.cycle_reads() >= wanted))

    def close(self):
        """SIGTERM, which closes the panel as its window's close does."""
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(DEADLINE_S)
        return code, self.trace.finish(), self.errors.finish().decode(errors="replace")


class LogWriteFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x_server.PrivateXServer("1024x768x24")
        cls.x = display.Display(cls.server.name)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.server.close()

    def run_failing_log(self, log, file_size_limit, said):
        """Read cycles until the log fails and a few more; what the panel left."""
        panel = PanelOnDisplay(self, self.x, log, file_size_limit)
        said_so = lambda: panel.errors.text().decode(errors="replace")
        if not panel.pick_auto() and panel.alive():
            self.fail("no jumper box after clicks on \"Auto\"; the panel said: " + said_so())
        cycles = 1
        for _ in range(64):
            if not panel.alive() or said in said_so():
                break
            if panel.read_once():
                cycles += 1
            elif panel.alive():
                self.fail("no read cycle after clicks on \"Read\"; the panel said: " + said_so())
        else:
            self.fail("the log never failed; the panel said: " + said_so())
        for _ in range(CYCLES_AFTER_FAILURE):
            if panel.read_once():
                cycles += 1
        self.assertTrue(panel.alive(), "the panel ended (%s) after %d cycles; it said: %s"
                        % (panel.process.returncode, cycles, said_so()))
        code, trace, errors = panel.close()
        self.assertEqual(code, 0, errors)
        # Every cycle whole in the trace (a slow click's second may add one),
        # the adapter closed at the end.
        reads = len(CYCLE_READ.findall(trace))
        self.assertGreaterEqual(reads, CYCLE_READS * cycles)
        self.assertEqual(reads % CYCLE_READS, 0)
        self.assertTrue(trace.endswith(b"\nCloseDevices\n"), trace[-200:])
        # Said once, and nothing else went wrong (the trace, the module's state).
        self.assertEqual(errors.count(said), 1, errors)
        self.assertEqual([line for line in errors.splitlines()
                          if line.startswith("qlm6610-panel:") and line != said], [], errors)
        return cycles

    def test_the_file_size_limit_costs_the_log_not_the_panel(self):
        folder = tempfile.mkdtemp(prefix="qlm-log-limit-")
        self.addCleanup(shutil.rmtree, folder, True)
        log = os.path.join(folder, "log.csv")
        cycles = self.run_failing_log(
            log, FILE_SIZE_LIMIT, "qlm6610-panel: cannot write log file '%s': File too large" % log)
        with open(log, "rb") as f:
            raw = f.read()
        self.assertLessEqual(len(raw), FILE_SIZE_LIMIT)
        self.assertTrue(raw.endswith(b"\n"), "the log ends in part of a row: %r" % raw[-80:])
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline=""), strict=True))
        header, body = rows[0], rows[1:]
        self.assertEqual(header[:4], ["time", "address", "mode", "port"])
        for row in body:
            self.assertEqual(len(row), len(header), row)
        # Whole cycles, as many as fit: the one that met the limit taken back.
        self.assertEqual(len(body) % ROWS_PER_CYCLE, 0, raw[-400:])
        kept = len(body) // ROWS_PER_CYCLE
        self.assertGreater(kept, 0)
        self.assertLess(kept, cycles)
        lines = raw.split(b"\n")[1:-1]
        longest_cycle = max(sum(len(line) + 1 for line in lines[n:n + ROWS_PER_CYCLE])
                            for n in range(0, len(lines), ROWS_PER_CYCLE))
        self.assertGreater(len(raw) + longest_cycle + 64, FILE_SIZE_LIMIT,
                           "the log stopped short of its limit")
        self.assertEqual([row[3] for row in body], ["1", "2", "3", "4"] * kept)

    def test_a_full_device_costs_the_log_not_the_panel(self):
        self.run_failing_log(
            "/dev/full", None,
            "qlm6610-panel: cannot write log file '/dev/full': No space left on device")


if __name__ == "__main__":
    unittest.main()
