"""`watch`: JSON Lines with change events, CSV rows, and how it ends: after
--count readings, on SIGTERM, SIGINT or SIGHUP after the current cycle, and
quietly when its reader goes away."""
import csv
import io
import json
import os
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from tool_harness import ToolTestCase, LOG_COLUMNS, TOOL, decode, sim

EVENT_FIELDS = [("detect_status", True), ("class", True), ("fault", True), ("port_fault", False)]
GLOBAL_EVENT_FIELDS = ["tsd_fault", "ac_high", "ac_low"]


def records(out):
    return [json.loads(line) for line in out.splitlines()]


def expected_events(before, after):
    """The changes between two decoded readings, in the documented order."""
    events = []
    for p in range(4):
        a, b = before["ports"][p], after["ports"][p]
        for name, _ in EVENT_FIELDS:
            if a[name] != b[name]:
                events.append({"kind": name, "port": p + 1, "from": a[name], "to": b[name]})
    for name in GLOBAL_EVENT_FIELDS:
        if before["global"][name] != after["global"][name]:
            events.append({"kind": name, "port": None, "from": before["global"][name],
                           "to": after["global"][name]})
    return events


class WatchJson(ToolTestCase):
    def test_readings_and_the_events_between_them(self):
        # The simulated ports come up within the first seconds: detection, class, power, overload.
        code, out, err = sim("watch", "--json", "--count", "8", "--interval", "250")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        previous = None
        readings = 0
        pending = []
        all_events = []
        for record in records(out):
            if record["type"] == "reading":
                self.assertEqual(pending, [], "every expected event came before the next reading")
                regs = {r["byte"]: r["value"] for r in record["registers"]}
                current = decode(regs)
                if previous is not None:
                    pending = [dict(e, time=record["time"], address=1) for e in
                               expected_events(previous, current)]
                previous = current
                readings += 1
            else:
                self.assertEqual(record["type"], "event")
                self.assertEqual(list(record), ["type", "time", "address", "kind", "port", "from",
                                                "to"])
                want = pending.pop(0)
                self.assertEqual({k: record[k] for k in want}, want)
                all_events.append(record)
        self.assertEqual(pending, [])
        self.assertEqual(readings, 8)
        kinds = {(e["kind"], e["port"]) for e in all_events}
        self.assertIn(("detect_status", 1), kinds, "port 1 powers up within two seconds")
        for e in all_events:
            if e["kind"] == "port_fault":
                self.assertIn(e["to"], (0, 1))
            else:
                self.assertIsInstance(e["to"], str)

    def test_readings_keep_the_interval(self):
        start = time.monotonic()
        code, out, _ = sim("watch", "--json", "--count", "4", "--interval", "300")
        elapsed = time.monotonic() - start
        self.assertEqual(code, 0)
        self.assertEqual(sum(1 for r in records(out) if r["type"] == "reading"), 4)
        self.assertGreaterEqual(elapsed, 0.9, "three intervals between four readings")


class WatchFailures(ToolTestCase):
    def test_failing_reads_are_said_once_and_end_in_status_1(self):
        code, out, err = sim("--address", "3", "watch", "--json", "--count", "3", "--interval", "10")
        self.assertEqual(code, 1)
        self.assertEqual(err, "qlm6610: no answer at I2C address 3 (51 of 51 reads failed; "
                              "the first at register byte 0, status 1)\n")
        readings = records(out)
        self.assertEqual([r["type"] for r in readings], ["reading"] * 3, "no events from stale bytes")
        self.assertTrue(all(e["value"] is None for r in readings for e in r["registers"]))

    def test_a_table_or_csv_shows_no_stale_bytes(self):
        for args in (["--csv"], []):
            with self.subTest(args=args):
                code, out, _ = sim("--address", "3", "watch", "--count", "2", "--interval", "10", *args)
                self.assertEqual(code, 1)
                self.assertEqual(out, ",".join(LOG_COLUMNS) + "\n" if args else "")


class WatchCsv(ToolTestCase):
    def test_one_header_then_four_rows_per_reading(self):
        code, out, err = sim("watch", "--csv", "--count", "3", "--interval", "100")
        self.assertEqual(code, 0, err)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertEqual(rows[0][:4], ["time", "address", "mode", "port"])
        self.assertEqual(len(rows), 1 + 3 * 4)
        self.assertEqual([r[3] for r in rows[1:]], ["1", "2", "3", "4"] * 3)
        self.assertEqual(len({r[0] for r in rows[1:]}), 3, "three readings, three times")
        self.assertTrue(all(len(r) == len(LOG_COLUMNS) for r in rows))


    def test_a_full_disk_leaves_only_whole_readings_in_the_file(self):
        # A file size limit stands for the full disk: the write that crosses
        # it is cut short (EFBIG) as ENOSPC cuts one on a full file system.
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        with tempfile.TemporaryDirectory() as folder:
            for limit in (1500, 1800, 2222):  # each above the module's state file
                with self.subTest(limit=limit):
                    path = os.path.join(folder, "watch.csv")
                    with open(path, "w") as out:
                        done = subprocess.run([TOOL, "--simulate", "watch", "--csv", "--count",
                                               "20", "--interval", "10"], stdout=out,
                                              stderr=subprocess.PIPE, text=True, timeout=20,
                                              preexec_fn=limited)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr,
                                     "qlm6610: cannot write standard output: File too large\n")
                    with open(path, newline="") as f:
                        text = f.read()
                    self.assertTrue(text.endswith("\n"), "half a row at the end")
                    rows = list(csv.reader(io.StringIO(text, newline="")))
                    self.assertEqual(rows[0][:2], ["time", "address"])
                    self.assertTrue(all(len(r) == len(LOG_COLUMNS) for r in rows))
                    self.assertGreater(len(rows), 1)
                    self.assertEqual((len(rows) - 1) % 4, 0, "a reading cut short")
                    self.assertLessEqual(len(text), limit)


class WatchEnding(ToolTestCase):
    def start(self, *args):
        return subprocess.Popen([TOOL, "--simulate", "watch", *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def test_a_termination_signal_ends_it_after_the_current_cycle(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                watch = self.start("--json", "--interval", "100")
                try:
                    first = watch.stdout.readline()
                    self.assertEqual(json.loads(first)["type"], "reading")
                    watch.send_signal(signal_number)
                    out, err = watch.communicate(timeout=10)
                finally:
                    watch.kill()
                    watch.wait()
                self.assertEqual(watch.returncode, 0)
                self.assertEqual(err, "")
                # Whatever came after the first line is whole records.
                for line in out.splitlines():
                    json.loads(line)
                self.assertTrue(out == "" or out.endswith("\n"))

    def test_a_signal_at_its_very_start_ends_it_after_the_first_cycle(self):
        # Started with SIGTERM blocked (a mask outlives exec) and sent it at
        # once: the signal waits for the tool, which takes it from the start
        # of main, before the adapter opens. An hour to the next reading:
        # the watch ends after its first.
        watch = subprocess.Popen(
            [TOOL, "--simulate", "watch", "--json", "--interval", "3600000"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}))
        try:
            watch.send_signal(signal.SIGTERM)
            out, err = watch.communicate(timeout=10)
        finally:
            watch.kill()
            watch.wait()
        self.assertEqual((watch.returncode, err), (0, ""))
        self.assertEqual([json.loads(line)["type"] for line in out.splitlines()], ["reading"])

    def test_a_signal_before_the_adapter_opens_ends_it_after_the_first_cycle(self):
        # The tool reads its scenario from a pipe while it parses its line,
        # long before the adapter opens: once the pipe has a reader the tool
        # is in main, and a SIGTERM then must be taken as watch's end, not
        # kill it. The scenario is given each time the tool opens the pipe.
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
        fifo = os.path.join(folder, "scenario.json")
        os.mkfifo(fifo)
        watch = subprocess.Popen(
            [TOOL, "--simulate", "--simulate-scenario", fifo, "watch", "--json", "--interval", "3600000"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        def tool_holds_the_pipe():
            try:
                return any(os.readlink(f"/proc/{watch.pid}/fd/{fd}") == fifo
                           for fd in os.listdir(f"/proc/{watch.pid}/fd"))
            except OSError:        # gone, or a descriptor closed meanwhile
                return False

        def wait(condition):
            while not condition() and watch.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)

        try:
            signalled = False
            deadline = time.monotonic() + 20
            while watch.poll() is None and time.monotonic() < deadline:
                try:   # succeeds once the tool opens the pipe to read
                    end = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                except OSError:
                    time.sleep(0.01)
                    continue
                if not signalled:
                    watch.send_signal(signal.SIGTERM)
                    signalled = True
                wait(tool_holds_the_pipe)
                os.write(end, b'{"version": 1}\n')
                os.close(end)
                wait(lambda: not tool_holds_the_pipe())   # read to its end
            self.assertTrue(signalled, "the tool never read its scenario")
            out, err = watch.communicate(timeout=10)
        finally:
            watch.kill()
            watch.wait()
        self.assertEqual((watch.returncode, err), (0, ""))
        self.assertEqual([json.loads(line)["type"] for line in out.splitlines()], ["reading"])

    def test_a_long_interval_does_not_delay_the_end(self):
        watch = self.start("--interval", "3600000")
        try:
            self.assertTrue(watch.stdout.readline())
            start = time.monotonic()
            watch.send_signal(signal.SIGTERM)
            watch.communicate(timeout=10)
        finally:
            watch.kill()
            watch.wait()
        self.assertEqual(watch.returncode, 0)
        self.assertLess(time.monotonic() - start, 5)

    def test_a_reader_that_goes_away_ends_it_quietly(self):
        for interval in ("20", "3600000"):
            with self.subTest(interval=interval):
                self.reader_goes_away(interval)

    def reader_goes_away(self, interval):
        reader, writer = os.pipe()
        watch = subprocess.Popen([TOOL, "--simulate", "watch", "--json", "--interval", interval],
                                 stdout=writer, stderr=subprocess.PIPE, text=True)
        os.close(writer)
        try:
            with os.fdopen(reader) as r:
                r.readline()  # one reading, then `head -1` goes
            # With an hour to the next reading, the wait itself sees the reader go.
            _, err = watch.communicate(timeout=10)
        finally:
            watch.kill()
            watch.wait()
        self.assertEqual(watch.returncode, 0)
        self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main()
