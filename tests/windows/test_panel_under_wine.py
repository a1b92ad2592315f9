"""qlm6610-panel.exe under wine, in an X server of its own: its window's
controls read back against the tables (panel_probe), its painted captions
looked for on the screen, the same clicks giving the same adapter trace as
the Linux panel, and the window at 144 DPI.

QLM6610_PANEL_EXE is the Windows panel, QLM_PANEL_PROBE the probe,
QLM6610_PANEL_LINUX the Linux panel, QLM6610_LINUX the Linux tool (it makes
the simulated module that stands still); WINEPREFIX is the build's own."""
import collections
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import x_server
from test_tool_under_wine import DEADLINE_S, EXE, WINE, frozen_module

PANEL = os.environ["QLM6610_PANEL_EXE"]
PROBE = os.environ["QLM_PANEL_PROBE"]
LINUX_PANEL = os.environ["QLM6610_PANEL_LINUX"]
TITLE = "QLM6610 EVM 14-08-2006"
# The keep-alive read of every tick: when ticks come is the clock's matter.
TICK = "MiscCommand code=2 address=1 register=0 "

# One session, as clicks at the tables' places in the client area (x, y) and
# keys; each step with the adapter calls it makes (reads, writes).
MODE_ROW_Y = [15, 28, 41]  # the centres of the mode list's three rows
SESSION = [
    ("pick", 2, 51),               # "Power Management": the box, then a read cycle
    ("click", (192, 264), 0),      # port_enable(0)
    ("click", (56, 264), 1),       # write_to_register_11(0)
    ("click", (404, 32), 0),       # I2CAddress: "1", bus address value 2
    ("click", (632, 32), 51),      # Read
    ("pick", 1, 51),               # "Semi-Auto"
    ("click", (32, 136), 1),       # write_to_register_01
    ("pick", 0, 51),               # "Auto": every write goes out of use ...
    ("click", (56, 264), 0),       # ... so this click on write_to_register_11(0) writes nothing
]


def without_ticks(trace):
    return [line for line in trace.splitlines() if not line.startswith(TICK)]


def wait_for(condition, what, deadline=DEADLINE_S):
    return x_server.wait_for(condition, what, deadline)


def screen_shot(env):
    """The X screen: its width and its pixels, 3 bytes each (ImageMagick's import, as PPM)."""
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                          capture_output=True, timeout=DEADLINE_S, check=True).stdout
    magic, width, height, top, pixels = shot.split(maxsplit=4)
    assert magic == b"P6" and top == b"255", shot[:20]
    assert len(pixels) == int(width) * int(height) * 3
    return int(width), pixels


def caption_faults(listed, width, pixels):
    """What is wrong with the captions `listed` by the probe ("LEFT TOP RIGHT
    BOTTOM FROM TO ALIGN WIDTH HEIGHT TEXT" a line) as the screen shows them:
    each box has the text's ink, in the one line where a static label of its
    alignment puts it (centred in the box's height), as wide as the text
    (or the box), from the edge it is aligned to; only the part of the box
    from FROM to TO, which no control covers, is looked at."""
    faults = []
    for line in listed.splitlines():
        left, top, right, bottom, seen_from, seen_to, align, text_width, text_height, text = line.split(" ", 9)
        left, top, right, bottom, seen_from, seen_to, text_width, text_height = map(
            int, (left, top, right, bottom, seen_from, seen_to, text_width, text_height))
        shown = min(text_width, right - left)
        start = {"left": left, "right": right - shown, "center": left + (right - left - shown) // 2}[align]
        line_top = top + (bottom - top - text_height) // 2

        def at(x, y):
            i = (y * width + x) * 3
            return pixels[i:i + 3]
        inside = [(x, y) for y in range(max(top, line_top), min(bottom, line_top + text_height))
                  for x in range(seen_from, seen_to)]
        background = collections.Counter(at(x, y) for x, y in inside).most_common(1)[0][0]
        ink = [x for x, y in inside if sum(abs(a - b) for a, b in zip(at(x, y), background)) > 120]
        if not ink:
            faults.append(f"'{text}': no text at {left},{top}")
            continue
        # A glyph's ink may stand a few pixels in from its advance.
        first, last = min(ink), max(ink)
        if not (0 <= first - start <= 3 and 0 <= start + shown - 1 - last <= 3):
            faults.append(f"'{text}': text from {first} to {last}, not {start} to {start + shown - 1}")
    return faults


class PrivateWine:
    """A copy of the build's prefix, with a wine server of its own: wine's
    desktop belongs to this test's X server, and goes with it, never from
    under the other tests' programs in the build's prefix."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qlm-wine-prefix-")
        prefix = os.path.join(self.folder, "prefix")
        # The other tests' programs may make and remove files in it
        # meanwhile (temporary files): what goes missing under cp is not
        # needed, the registry is.
        copied = subprocess.run(["cp", "-a", os.environ["WINEPREFIX"], prefix], capture_output=True,
                                text=True, timeout=DEADLINE_S)
        for needed in ("system.reg", "user.reg", "drive_c/windows/system32"):
            assert os.path.exists(os.path.join(prefix, needed)), copied.stderr
        self.shared = os.environ["WINEPREFIX"]
        os.environ["WINEPREFIX"] = prefix

    def close(self):
        subprocess.run(["wineserver", "-k"], capture_output=True, timeout=DEADLINE_S)
        os.environ["WINEPREFIX"] = self.shared
        shutil.rmtree(self.folder, True)


class PanelRun:
    """One panel program on a copy of the module that stands still, with its trace."""

    def __init__(self, test, command, runtime, display, delay):
        self.test = test
        self.folder = tempfile.mkdtemp(prefix="qlm-panel-run-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        self.trace_path = os.path.join(self.folder, "trace.txt")
        self.windows = command[0] == WINE
        trace_arg = "Z:" + self.trace_path.replace("/", "\\") if self.windows else self.trace_path
        args = ["--simulate", "--trace", trace_arg]
        if delay:
            args += ["--simulate-delay", str(delay)]
        self.env = dict(os.environ, DISPLAY=display.name, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        # A group of its own: a terminal's Ctrl+C reaches the whole group.
        self.process = subprocess.Popen(command + args, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        test.addCleanup(self.end)
        self.window = wait_for(lambda: self.xdotool("search", "--name", "^" + TITLE + "$"),
                               "the panel's window").split()[0]
        wait_for(lambda: "OpenDeviceByName" in self.trace(), "the panel's open")
        self.opened = len(without_ticks(self.trace()))

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE_S)
        return done.stdout.strip() if done.returncode == 0 else ""

    def viewable(self, window):
        shown = subprocess.run(["xwininfo", "-id", window], env=self.env, capture_output=True,
                               text=True, timeout=DEADLINE_S)
        return shown.returncode == 0 and "IsViewable" in shown.stdout

    def focus_moved_from(self, before):
        now = self.xdotool("getwindowfocus")
        return now if now and now != before and self.viewable(now) else ""

    def close_box(self):
        if self.windows:
            # Wine's box: its OK clicked where the probe finds it.
            def ok_place():
                found = self.probe("box-ok")
                return found.stdout.split() if found.returncode == 0 else None
            x, y = wait_for(ok_place, "the jumper box")
            self.xdotool("mousemove", "--sync", x, y, "click", "1")
            wait_for(lambda: ok_place() is None, "the box to close")
            return
        # Qt's box takes the keyboard: Return presses its OK.
        box = wait_for(lambda: self.focus_moved_from(self.window), "the jumper box")
        self.xdotool("key", "Return")
        wait_for(lambda: not self.viewable(box), "the box to close")

    def probe(self, *args):
        return subprocess.run([WINE, PROBE, *args], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE_S * 2)

    def check_captions(self):
        """Every painted caption where and as the tables say, once painted."""
        listed = self.probe("captions")
        self.test.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        self.test.assertTrue(listed.stdout.strip())
        faults = []

        def painted():
            faults[:] = caption_faults(listed.stdout, *screen_shot(self.env))
            return not faults
        try:
            wait_for(painted, "the captions")
        except AssertionError:
            self.test.fail("\n".join(faults))

    def client_origin(self):
        if self.windows:
            x, y, *_ = self.probe("client").stdout.split()
            return int(x), int(y)
        shape = dict(line.split("=") for line in
                     self.xdotool("getwindowgeometry", "--shell", self.window).splitlines())
        return int(shape["X"]), int(shape["Y"])

    def trace(self):
        try:
            with open(self.trace_path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def calls(self):
        return len(without_ticks(self.trace())) - self.opened

    def click(self, x, y):
        ox, oy = self.client_origin()
        self.xdotool("mousemove", "--sync", str(ox + x), str(oy + y), "click", "1")

    def act(self, steps, wait_each=True):
        expected = 0
        for kind, what, calls in steps:
            if kind == "pick":
                self.click(316, MODE_ROW_Y[what])
                self.close_box()
            elif kind == "click":
                self.click(*what)
            else:
                self.xdotool("key", what)
            expected += calls
            if wait_each:
                wait_for(lambda: self.calls() >= expected, f"{expected} calls")
        wait_for(lambda: self.calls() >= expected, f"{expected} calls")
        return expected

    def end(self):
        if self.process.poll() is None:
            if self.windows:
                self.probe("close")
            else:
                self.process.terminate()
            try:
                self.process.wait(DEADLINE_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class PanelUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = x_server.PrivateXServer()
        cls.wine = PrivateWine()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        cls.display.close()

    def windows_panel(self, delay=0):
        return PanelRun(self, [WINE, PANEL], frozen_module(), self.display, delay)

    def test_controls_read_back_against_the_tables(self):
        panel = self.windows_panel()
        panel.check_captions()
        # The tips the user sees with the mouse resting on the control.
        for name, tip in [("mode_list", "Mode select"),
                          ("open_first_free_device_succcess", "USB to I2C interface found")]:
            with self.subTest(tip_of=name):
                shown = panel.probe("tip", name)
                self.assertEqual((shown.returncode, shown.stdout.strip()), (0, tip), shown.stdout)
        for mode in [-1, 2, 1, 0, 2]:
            with self.subTest(mode=mode):
                if mode >= 0:
                    picked = panel.probe("pick", str(mode))
                    self.assertEqual(picked.returncode, 0, picked.stdout)
                checked = panel.probe("check", str(mode))
                self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertEqual(panel.probe("close").returncode, 0)
        panel.process.wait(DEADLINE_S)
        # Closing released the adapter.
        self.assertTrue(panel.trace().rstrip().endswith("CloseDevices"), panel.trace()[-200:])

    def test_session_gives_the_linux_panels_trace(self):
        for delay in [0, 3]:
            with self.subTest(ms_per_transfer=delay):
                linux = PanelRun(self, [LINUX_PANEL], frozen_module(), self.display, delay)
                calls = linux.act(SESSION)
                windows = self.windows_panel(delay)
                self.assertEqual(windows.act(SESSION), calls)
                reference = without_ticks(linux.trace())
                self.assertEqual(without_ticks(windows.trace()), reference)
                windows.end()
                linux.end()
                if delay:
                    # The same clicks, each made while the slow bus still
                    # runs the handler before it: the same calls, and the
                    # click on the write that "Auto" takes out of use is lost
                    # as it is when made after the pick's read.
                    hurried = self.windows_panel(delay)
                    hurried.act(SESSION, wait_each=False)
                    self.assertEqual(without_ticks(hurried.trace()), reference)


class PanelClosedByWindows(unittest.TestCase):
    """The ends Windows gives a program release the adapter as the close box
    does: the session's end (log-off, shut-down) and Ctrl+C in the console
    the panel was started from. Each in a prefix of its own, whose session
    it ends."""

    def setUp(self):
        self.display = x_server.PrivateXServer()
        self.addCleanup(self.display.close)
        wine = PrivateWine()
        self.addCleanup(wine.close)

    def released(self, panel):
        # cmd may end before the panel it started has closed.
        wait_for(lambda: panel.trace().rstrip().endswith("CloseDevices"), "the adapter's release")
        wait_for(lambda: not panel.xdotool("search", "--name", "^" + TITLE + "$"), "the window to go")
        panel.process.wait(DEADLINE_S)

    def test_end_of_the_session(self):
        panel = PanelRun(self, [WINE, PANEL], frozen_module(), self.display, 0)
        # What Windows sends every window at log-off and shut-down.
        subprocess.run([WINE, "wineboot", "--end-session"], capture_output=True, timeout=DEADLINE_S,
                       check=True)
        self.released(panel)

    def test_ctrl_c_in_the_console_it_was_started_from(self):
        # Started from cmd, as from a console on Windows (where the panel
        # joins cmd's console itself; wine hands it over). A program of the
        # GUI subsystem that wine starts from a terminal has no console, so
        # the terminal's Ctrl+C cannot reach it.
        panel = PanelRun(self, [WINE, "cmd", "/c", PANEL], frozen_module(), self.display, 0)
        os.killpg(panel.process.pid, signal.SIGINT)
        self.released(panel)

    def test_ctrl_c_during_a_slow_read_cycle_ends_as_the_close_box_does(self):
        # At 3 ms a transfer the pick's read cycle runs some 150 ms: Ctrl+C
        # comes while it runs, and the panel finishes it, then releases the
        # adapter, as a close with the close box at the same moment does.
        traces = []
        for close in ("ctrl-c", "close box"):
            with self.subTest(close=close):
                panel = PanelRun(self, [WINE, "cmd", "/c", PANEL], frozen_module(), self.display, 3)
                panel.act([("pick", 2, 0)], wait_each=False)
                if close == "ctrl-c":
                    os.killpg(panel.process.pid, signal.SIGINT)
                else:
                    panel.probe("close")
                self.released(panel)
                traces.append(without_ticks(panel.trace()))
        self.assertEqual(traces[0], traces[1])
        # The whole cycle came before the release.
        self.assertGreater(len(traces[0]), 51, traces[0])


class PanelViewTests(unittest.TestCase):
    """The window's own tests (tests/windows/panel_view), which make the
    window in their process: in an X server and a prefix of their own."""

    def test_panel_view_tests(self):
        display = x_server.PrivateXServer()
        self.addCleanup(display.close)
        wine = PrivateWine()
        self.addCleanup(wine.close)
        ran = subprocess.run([WINE, os.environ["QLM_PANEL_VIEW_TESTS"], "--gtest_brief=1"],
                             env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True,
                             timeout=DEADLINE_S * 2)
        self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)


class WindowsWords(unittest.TestCase):
    """Both programs speak of Windows' things on Windows, and show a path as
    the user gave it."""
    LINUX_THINGS = ["hidraw", "hid-cp2112", "$TMPDIR", "/dev/i2c", "udev", "XDG_RUNTIME_DIR/"]
    # The backends' options are the programs' own; list tells of the adapters.
    COMMANDS = ["list"]

    def run_exe(self, *args):
        return subprocess.run([WINE, *args], capture_output=True, text=True, timeout=DEADLINE_S)

    def test_help_names_no_linux_things(self):
        helps = [(PANEL,), (EXE,)] + [(EXE, command) for command in self.COMMANDS]
        for args in helps:
            with self.subTest(args=args[1:] or os.path.basename(args[0])):
                shown = self.run_exe(*args, "--help")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                for thing in self.LINUX_THINGS:
                    self.assertNotIn(thing, shown.stdout)
        # No bridge on this machine: the tool says what to look at on Windows.
        listed = self.run_exe(EXE, "--hid", "list")
        self.assertIn("Device Manager", listed.stderr + listed.stdout)

    def test_a_path_is_shown_as_given(self):
        path = r"C:\no such folder\trace.txt"
        for program in (PANEL, EXE):
            with self.subTest(program=os.path.basename(program)):
                said = self.run_exe(program, "--simulate", "--trace", path, *(["read"] if program == EXE else []))
                self.assertEqual(said.returncode, 2)
                self.assertIn(f"cannot create trace file '{path}'", said.stderr)


class PanelAt144Dpi(unittest.TestCase):
    def setUp(self):
        self.display = x_server.PrivateXServer()
        self.addCleanup(self.display.close)
        # A prefix of its own, whose screen has 144 DPI.
        wine = PrivateWine()
        self.addCleanup(wine.close)
        subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", "144", "/f"], capture_output=True, timeout=DEADLINE_S,
                       check=True)

    def test_client_area_and_controls_scale(self):
        panel = PanelRun(self, [WINE, PANEL], frozen_module(), self.display, 0)
        x, y, width, height, dpi = map(int, panel.probe("client").stdout.split())
        self.assertEqual(dpi, 144)
        self.assertAlmostEqual(width, 1172, delta=2)
        self.assertAlmostEqual(height, 1007, delta=2)
        checked = panel.probe("check", "-1")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        panel.check_captions()


if __name__ == "__main__":
    unittest.main()
