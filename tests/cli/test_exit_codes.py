"""Exit statuses and the one-line errors: 0 success, 1 a device or transfer
failure, 2 a usage error or bad input (and for diff any trouble)."""
import os
import tempfile
import time
import unittest

from tool_harness import ToolTestCase, run, tool_help

USAGE = "\nTry 'qlm6610 --help'.\n"
OPTIONS, COMMANDS = tool_help()


class UsageErrors(ToolTestCase):
    CASES = [
        ([], "a command is needed: " + ", ".join(COMMANDS)),
        (["frob"], "unknown command 'frob'"),
        (["--simulate", "read", "extra"], "unexpected argument 'extra'"),
        # One command a run: a second is not run in place of the first.
        (["--simulate", "read", "dump"], "unexpected argument 'dump'"),
        (["--simulate", "watch", "--count", "1", "read"], "unexpected argument 'read'"),
        (["--bogus", "read"], "unknown option '--bogus'"),
        (["--simulate", "read", "--bogus"], "unknown option '--bogus'"),
        (["--simulate", "--bus", "3", "read"], "--bus names a real bus and cannot be used with --simulate"),
        (["--simulate", "--hid", "read"], "--hid chooses real bridges and cannot be used with --simulate"),
        (["--address", "0", "read"], "--address takes a 7-bit address from 1 to 31, not '0'"),
        (["--address", "32", "read"], "--address takes a 7-bit address from 1 to 31, not '32'"),
        (["--address", "0x20", "read"], "--address takes a 7-bit address from 1 to 31, not '0x20'"),
        (["--address", "one", "read"], "--address takes a 7-bit address from 1 to 31, not 'one'"),
        (["--address", "read"], "option --address needs a value"),
        (["--trace", "--simulate", "read"], "option --trace needs a value"),
        (["--simulate", "--simulate-delay", "100.5", "read"],
         "--simulate-delay takes milliseconds from 0 to 100, not '100.5'"),
        (["--simulate", "--simulate-delay", "-1", "read"],
         "--simulate-delay takes milliseconds from 0 to 100, not '-1'"),
        (["--simulate", "--simulate-delay", "1.2.3", "read"],
         "--simulate-delay takes milliseconds from 0 to 100, not '1.2.3'"),
        (["--simulate", "--simulate-delay", "slow", "read"],
         "--simulate-delay takes milliseconds from 0 to 100, not 'slow'"),
        (["--simulate-delay", "3", "read"],
         "--simulate-delay paces the simulated module and needs --simulate"),
        (["--simulate", "read", "--simulate-delay"], "option --simulate-delay needs a value"),
        (["--simulate", "read", "--json", "--csv"], "--json and --csv cannot be used together"),
        (["--simulate", "read", "--json=1"], "unknown option '--json=1'"),
        (["--simulate", "watch", "--count="], "option --count needs a value"),
        (["--simulate", "read", "--interval=5"], "unknown option '--interval=5'"),  # watch's option
        (["--simulate", "watch", "--interval", "9"],
         "--interval takes milliseconds from 10 to 3600000, not '9'"),
        (["--simulate", "watch", "--interval", "1s"],
         "--interval takes milliseconds from 10 to 3600000, not '1s'"),
        (["--simulate", "watch", "--count", "0"], "--count takes a number of readings from 1, not '0'"),
        (["--simulate", "restore"], "restore needs a snapshot FILE"),
        (["--simulate", "diff"], "diff needs one or two snapshot files"),
        (["--simulate", "diff", "a", "b", "c"], "diff needs one or two snapshot files"),
    ]

    def test_each_is_one_line_and_a_pointer_at_the_help(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", f"qlm6610: {message}{USAGE}"))


class Statuses(ToolTestCase):
    def test_help_and_version(self):
        code, out, err = run("--help")
        self.assertEqual((code, err), (0, ""))
        # The usage line lists every option of the help's table, in its order.
        usage = "Usage: qlm6610 " + "".join(f"[{o}] " for o in OPTIONS if o != "-h, --help")
        self.assertTrue(out.startswith(usage + "COMMAND [OPTIONS]\n"), out)
        self.assertIn("--address N", OPTIONS)
        self.assertIn("read", COMMANDS)
        for command in COMMANDS:
            self.assertIn(f"\n  {command}  ", out)
            code, out_c, _ = run(command, "--help")
            self.assertEqual(code, 0)
            self.assertTrue(out_c.startswith(f"Usage: qlm6610 {command}"), out_c)
        self.assertEqual(run("--version"), (0, "qlm6610 1.0.0\n", ""))

    def test_simulate_delay_slows_every_transfer_of_a_read(self):
        start = time.monotonic()
        code, out, err = run("--simulate", "read", "--json", "--simulate-delay=2")
        elapsed = time.monotonic() - start
        self.assertEqual((code, err), (0, ""))
        self.assertIn('"address":1', out)
        # 51 byte reads of at least 2 ms each: a lower bound, whatever the load.
        self.assertGreaterEqual(elapsed, 51 * 0.002)

    def test_a_termination_signal_during_a_read_ends_it_at_once(self):
        # Only watch and dump hold the signals; a read ends as by default,
        # without its reading. 51 reads of 100 ms: the signal comes while
        # the bus is read, after the trace shows the first transfer.
        import signal
        import subprocess
        from tool_harness import TOOL, TraceFile
        trace = TraceFile()
        self.addCleanup(trace.close)
        read = subprocess.Popen([TOOL, "--simulate", "--simulate-delay", "100", "--trace", trace.path,
                                 "read"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 10
            while not (trace.exists() and trace.transfers()) and time.monotonic() < deadline:
                time.sleep(0.005)
            read.send_signal(signal.SIGINT)
            out, err = read.communicate(timeout=20)
        finally:
            read.kill()
            read.wait()
        self.assertEqual((read.returncode, out, err), (-signal.SIGINT, "", ""))

    def test_global_options_may_follow_the_command(self):
        code, out, err = run("read", "--json", "--simulate", "--address=1")
        self.assertEqual((code, err), (0, ""))
        self.assertIn('"address":1', out)

    def test_a_bus_or_bridge_that_is_not_there_is_a_usage_error(self):
        for args, said in ((["--bus", "/dev/i2c-no-such-bus"], 'no I2C bus matches "/dev/i2c-no-such-bus"'),
                           (["--hid", "--bus", "no-such-bridge"],
                            'no CP2112 or MCP2221 bridge has the serial number or path "no-such-bridge"'),
                           # Escaped once, as the list shows names (a Windows
                           # path's backslashes doubled, not quadrupled).
                           (["--hid", "--bus", "no\\such\x1bbridge"],
                            'no CP2112 or MCP2221 bridge has the serial number or path "no\\\\such\\x1Bbridge"')):
            for command in (["read"], ["list"]):
                with self.subTest(args=args, command=command):
                    code, out, err = run(*args, *command)
                    self.assertEqual((code, out), (2, ""))
                    self.assertTrue(err.startswith(f"qlm6610: {said}"), err)
                    self.assertEqual(err.count("\n"), 1, err)

    def test_no_chip_at_the_address_is_a_device_failure(self):
        for args in (["read"], ["read", "--json"], ["dump"], ["set", "global.ac_low=1"]):
            with self.subTest(args=args):
                code, _, err = run("--simulate", "--address", "0x1f", *args)
                self.assertEqual(code, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn("I2C address 31", err)

    def test_diff_with_a_chip_that_cannot_be_read_is_trouble(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "s.json")
            self.assertEqual(run("--simulate", "dump", "--output", path)[0], 0)
            code, out, err = run("--simulate", "--address", "4", "diff", path)
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("qlm6610: no answer at I2C address 4 "), err)

    def test_output_that_cannot_be_written_is_a_failure(self):
        with open("/dev/full", "w") as full:
            import subprocess
            from tool_harness import TOOL
            done = subprocess.run([TOOL, "--simulate", "read", "--json"], stdout=full,
                                  stderr=subprocess.PIPE, text=True, timeout=20)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "qlm6610: cannot write standard output: No space left on device\n")

    def test_a_trace_file_that_cannot_be_created(self):
        with tempfile.TemporaryDirectory() as d:
            code, out, err = run("--simulate", "--trace", os.path.join(d, "no", "t.log"), "read")
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("qlm6610: cannot create trace file '"), err)
        self.assertEqual(err.count("\n"), 1)

    @unittest.skipIf(os.path.isdir("/sys/class/i2c-dev") and os.listdir("/sys/class/i2c-dev"),
                     "this machine has I2C buses")
    def test_no_adapter_is_a_device_failure_and_a_bus_that_is_not_there_a_usage_error(self):
        code, out, err = run("read")
        self.assertEqual((code, out), (1, ""))
        self.assertTrue(err.startswith("qlm6610: no free USB-to-I2C adapter: "), err)
        self.assertEqual(err.count("\n"), 1)
        code, out, err = run("--bus", "7", "read")
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith('qlm6610: no I2C bus matches "7"'), err)


if __name__ == "__main__":
    unittest.main()
