"""qlm6610.exe under wine: the same outputs as the Linux build for the same
simulated readings, and Windows' own meanings of consoles, pipes, files and
device names. QLM6610_EXE is the Windows build, QLM6610_LINUX the Linux one,
QLM_WINE the wine program; WINEPREFIX is the build's own."""
import atexit
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["QLM6610_EXE"]
LINUX = os.environ["QLM6610_LINUX"]
WINE = os.environ.get("QLM_WINE", "wine")
DEADLINE_S = 60  # wine's first start in a fresh prefix takes some seconds

# The one thing two runs cannot share: the time of day of each reading.
TIME = re.compile(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")


def fresh_module():
    """A login folder of our own: the tool keeps the login's simulated module
    in $XDG_RUNTIME_DIR (on both systems), so a new folder is a module just
    powered, shared with nothing else."""
    folder = tempfile.mkdtemp(prefix="qlm-wine-runtime-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


FROZEN = None  # the text of a module that stands still, made once


def frozen_module():
    """A login folder whose simulated module stands still: its state file says
    it was powered in the far future, and as the module's clock never goes
    back, every transfer of every run sees the same moment of it. Both builds
    then read the very same registers."""
    global FROZEN
    if FROZEN is None:
        runtime = fresh_module()
        made = subprocess.run([LINUX, "--simulate", "read"], capture_output=True,
                              timeout=DEADLINE_S, env=environment(runtime))
        assert made.returncode == 0, made.stderr
        with open(os.path.join(runtime, "qlm6610", "simulated-module-1")) as f:
            FROZEN = re.sub(r"(?m)^origin_ms \d+$", "origin_ms 9000000000000000", f.read())
        assert "origin_ms 9000000000000000\n" in FROZEN
    runtime = fresh_module()
    os.makedirs(os.path.join(runtime, "qlm6610"), mode=0o700)
    with open(os.path.join(runtime, "qlm6610", "simulated-module-1"), "w") as f:
        f.write(FROZEN)
    return runtime


def environment(runtime):
    return dict(os.environ, XDG_RUNTIME_DIR=runtime or fresh_module())


def windows(*args, runtime=None, **kw):
    return subprocess.run([WINE, EXE, *args], capture_output=True, timeout=DEADLINE_S,
                          env=environment(runtime), **kw)


def linux(*args, runtime=None, **kw):
    return subprocess.run([LINUX, *args], capture_output=True, timeout=DEADLINE_S,
                          env=environment(runtime), **kw)


def timeless(out):
    return TIME.sub(b"<time>", out)


class SameOutputsAsOnLinux(unittest.TestCase):
    # Each run of each build on a copy of the same module standing still.
    CASES = [
        ("--simulate", "read"),
        ("--simulate", "read", "--json"),
        ("--simulate", "read", "--csv"),
        ("--simulate", "--address", "1", "dump"),
        ("--simulate", "watch", "--json", "--count", "3", "--interval", "200"),
        ("--simulate", "watch", "--csv", "--count", "2", "--interval", "200"),
        ("--simulate", "scan"),
        ("--simulate", "list", "--json"),
        ("--simulate", "set", "port2.port_disable=1", "port2.function=Current"),
        ("--simulate", "set", "port9.nothing=1"),
        ("--simulate", "--address", "40", "read"),
        ("--simulate", "read", "--json", "--csv"),
        ("--version",),
    ]

    def test_byte_for_byte_but_the_times(self):
        for args in self.CASES:
            with self.subTest(args=" ".join(args)):
                w, l = windows(*args, runtime=frozen_module()), linux(*args, runtime=frozen_module())
                self.assertEqual(w.returncode, l.returncode, w.stderr)
                self.assertNotIn(b"\r", w.stdout)
                self.assertEqual(timeless(w.stdout), timeless(l.stdout))
                self.assertEqual(w.stderr, l.stderr)

    def test_the_module_is_shared_between_runs_as_on_linux(self):
        outputs = []
        for run in (windows, linux):
            runtime = fresh_module()
            self.assertEqual(run("--simulate", "set", "port2.port_disable=1",
                                 runtime=runtime).returncode, 0)
            done = run("--simulate", "read", "--json", runtime=runtime)
            self.assertEqual(done.returncode, 0, done.stderr)
            outputs.append(json.loads(done.stdout)["ports"][1])
        self.assertEqual(outputs[0]["port_disable"], 1)
        self.assertEqual(outputs[0]["port_disable"], outputs[1]["port_disable"])

    def test_json_lines_parse_alike(self):
        args = ("--simulate", "watch", "--json", "--count", "2", "--interval", "200")
        w, l = windows(*args, runtime=frozen_module()), linux(*args, runtime=frozen_module())
        strip = lambda out: [{k: v for k, v in json.loads(line).items() if k != "time"}
                             for line in out.splitlines()]
        self.assertEqual(strip(w.stdout), strip(l.stdout))


class WindowsMeanings(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def run_here(self, *args):
        return windows(*args, cwd=self.dir.name)

    def test_serve_says_it_is_not_available(self):
        done = windows("--simulate", "serve", "--listen", "127.0.0.1:0", "--module", "sim:1")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr,
                         b"qlm6610: serve is not available on this system: "
                         b"this build has no HTTP server\n")

    def test_dump_output_replaces_an_existing_file_whole(self):
        path = os.path.join(self.dir.name, "snap.json")
        with open(path, "w") as f:
            f.write("an older snapshot\n")
        done = self.run_here("--simulate", "dump", "--output", "snap.json")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path, "rb") as f:
            snapshot = json.loads(f.read())
        self.assertEqual(snapshot["type"], "snapshot")
        self.assertEqual(os.listdir(self.dir.name), ["snap.json"])

    def test_a_dump_that_fails_leaves_no_new_file(self):
        # No chip at address 7: the read fails after the file was prepared.
        done = self.run_here("--simulate", "--address", "7", "dump", "--output", "snap.json")
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.endswith(b"; no snapshot written\n"), done.stderr)
        self.assertEqual(os.listdir(self.dir.name), [])

    def test_dump_output_relative_to_a_drives_current_folder(self):
        # Z: is wine's drive of the whole Linux tree: "Z:snap.json" is the
        # file in the current folder of Z:, which is the test's folder.
        done = self.run_here("--simulate", "dump", "--output", "Z:snap.json")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(self.dir.name), ["snap.json"])
        with open(os.path.join(self.dir.name, "snap.json"), "rb") as f:
            self.assertEqual(json.loads(f.read())["type"], "snapshot")

    def test_restore_reads_standard_input_to_its_end(self):
        snapshot = windows("--simulate", "dump", runtime=frozen_module()).stdout
        done = windows("--simulate", "restore", "-", input=snapshot, runtime=frozen_module())
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout, b"nothing to write: the chip holds the snapshot's settings\n")

    def test_dump_tells_its_output_from_the_trace_by_the_file(self):
        # Every file of a drive has the inode 0 on Windows: a second run, with
        # both files there, must still tell them apart; another spelling of
        # the trace's name is still the trace.
        for run in (1, 2):
            done = self.run_here("--simulate", "--trace", "calls.trace", "dump", "--output", "snap.json")
            self.assertEqual(done.returncode, 0, f"run {run}: {done.stderr}")
        done = self.run_here("--simulate", "--trace", "calls.trace", "dump", "--output", "CALLS.TRACE")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"is the --trace file", done.stderr)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["calls.trace", "snap.json"])

    def test_dump_output_goes_straight_into_nul_and_refuses_a_device(self):
        done = self.run_here("--simulate", "dump", "--output", "NUL")
        self.assertEqual((done.returncode, done.stdout), (0, b""), done.stderr)
        done = self.run_here("--simulate", "dump", "--output", "COM1")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"it is a device, not a file, pipe or terminal", done.stderr)
        self.assertEqual(os.listdir(self.dir.name), [])

    def test_nul_and_the_console_are_sinks_and_devices_are_refused(self):
        for target in ("NUL", "nul.txt"):
            with self.subTest(target=target):
                done = self.run_here("--simulate", "--trace", target, "read", "--json")
                self.assertEqual(done.returncode, 0, done.stderr)
        for target in ("COM1", "lpt2.log", "\\\\.\\PhysicalDrive0"):
            with self.subTest(target=target):
                done = self.run_here("--simulate", "--trace", target, "read")
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"it is a device, not a file, pipe or terminal", done.stderr)
                self.assertEqual(done.stdout, b"")

    def test_a_trace_file_gets_the_calls_the_linux_build_makes(self):
        done = windows("--simulate", "--trace", "t.log", "read", "--json", cwd=self.dir.name,
                       runtime=frozen_module())
        self.assertEqual(done.returncode, 0, done.stderr)
        linux_trace = os.path.join(self.dir.name, "linux.log")
        self.assertEqual(linux("--simulate", "--trace", linux_trace, "read", "--json",
                               runtime=frozen_module()).returncode, 0)
        with open(os.path.join(self.dir.name, "t.log"), "rb") as w, open(linux_trace, "rb") as l:
            self.assertEqual(w.read(), l.read())

    def test_a_reader_that_goes_away_ends_watch_quietly(self):
        # Under wine, standard output is a Linux pipe here: the reader's going
        # is seen at the next write (a Windows pipe is watched between writes too).
        p = subprocess.Popen([WINE, EXE, "--simulate", "watch", "--json", "--interval", "100"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment(None))
        self.assertTrue(p.stdout.readline().startswith(b'{"type":"reading"'))
        p.stdout.close()
        _, err = p.communicate(timeout=DEADLINE_S)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(err, b"")

    def test_ctrl_c_during_a_dump_leaves_the_old_file_and_nothing_beside_it(self):
        path = os.path.join(self.dir.name, "snap.json")
        with open(path, "w") as f:
            f.write("old\n")
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        # 51 reads of 100 ms: Ctrl+C comes while the bus is read.
        p = subprocess.Popen([WINE, EXE, "--simulate", "--simulate-delay", "100", "dump", "--output",
                              "snap.json"], stdin=terminal, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir.name, env=environment(None))
        os.close(terminal)
        try:
            deadline = time.monotonic() + DEADLINE_S
            while len(os.listdir(self.dir.name)) < 2 and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertEqual(len(os.listdir(self.dir.name)), 2, "the file beside it")
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=DEADLINE_S)
        finally:
            p.kill()
            p.wait()
        self.assertNotEqual(p.returncode, 0)
        self.assertEqual((out, err), (b"", b""))
        self.assertEqual(os.listdir(self.dir.name), ["snap.json"])
        with open(path) as f:
            self.assertEqual(f.read(), "old\n")

    def test_ctrl_c_ends_watch_after_the_cycle(self):
        # With a terminal on its input wine gives the program a console, and
        # turns SIGINT into the console's Ctrl+C event.
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        p = subprocess.Popen([WINE, EXE, "--simulate", "watch", "--json", "--interval", "100"],
                             stdin=terminal, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=environment(None))
        os.close(terminal)
        first = p.stdout.readline()
        self.assertTrue(first.startswith(b'{"type":"reading"'), first)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=DEADLINE_S)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(err, b"")
        # Whole lines only: the cycle under way was finished, not cut.
        self.assertTrue(out == b"" or out.endswith(b"\n"))
        for line in out.splitlines():
            json.loads(line)


if __name__ == "__main__":
    unittest.main()
