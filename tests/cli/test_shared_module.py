"""The simulated module is one per login, as a real module on the bench is:
what one run of the tool sets, the next reads; a watch that is running sees a
set from another shell at its next reading; a software reset clears it for
all; a damaged state file starts the module from reset and is said once."""
import datetime
import json
import os
import resource
import signal
import subprocess
import time
import unittest

from tool_harness import TOOL, ToolTestCase, sim


def port_disables(out):
    return [p["port_disable"] for p in json.loads(out)["ports"]]


def reading_seconds(reading):
    """A reading's time ("2026-12-24T22:05:00.986Z") as Unix time."""
    when = datetime.datetime.strptime(reading["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
    return when.replace(tzinfo=datetime.timezone.utc).timestamp()


def state_file():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "qlm6610", "simulated-module-1")


class SharedModule(ToolTestCase):
    def test_a_set_in_one_run_is_read_in_the_next_until_a_software_reset(self):
        self.assertEqual(sim("set", "port2.port_disable=1")[0], 0)
        code, out, err = sim("read", "--json")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(port_disables(out), [0, 1, 0, 0])
        self.assertEqual(sim("set", "global.software_reset=1")[0], 0)
        self.assertEqual(port_disables(sim("read", "--json")[1]), [0, 0, 0, 0])

    def test_a_running_watch_sees_a_set_from_another_shell_at_its_next_reading(self):
        watch = subprocess.Popen([TOOL, "--simulate", "watch", "--json", "--interval", "100"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            def next_reading():
                while True:
                    line = watch.stdout.readline()
                    self.assertNotEqual(line, "", "watch ended early")
                    record = json.loads(line)
                    if record["type"] == "reading":
                        return record

            def disables(reading):
                return [p["port_disable"] for p in reading["ports"]]

            self.assertEqual(disables(next_reading()), [0, 0, 0, 0])
            self.assertEqual(sim("set", "port3.port_disable=1")[0], 0)
            set_done = time.time()
            # Readings already in the pipe, or under way during the set, may
            # not have it; every reading that ended a second after it has.
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                reading = next_reading()
                if reading_seconds(reading) < set_done + 1:
                    continue
                self.assertEqual(disables(reading), [0, 0, 1, 0], reading["time"])
                break
            else:
                self.fail("no reading after the set")
        finally:
            watch.terminate()
            watch.communicate(timeout=10)
        self.assertEqual(watch.returncode, 0)

    def test_runs_at_once_share_one_module_and_lose_no_write(self):
        # Each round sets every port from a run of its own, all at once, with
        # reads beside them: every run succeeds, the module is never found
        # damaged, and no run's write undoes another's.
        for functions in (("Voltage", "Current", "Temperature", "Sample"),
                          ("Current", "Temperature", "Sample", "Voltage")):
            runs = [subprocess.Popen([TOOL, "--simulate", "set", f"port{p + 1}.function={f}"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for p, f in enumerate(functions)]
            runs += [subprocess.Popen([TOOL, "--simulate", "read", "--json"], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True) for _ in range(4)]
            for run in runs:
                out, err = run.communicate(timeout=20)
                self.assertEqual((run.returncode, err), (0, ""), out)
            out = sim("read", "--json")[1]
            self.assertEqual([p["function"] for p in json.loads(out)["ports"]],
                             [f + " " if f == "Voltage" else f for f in functions])

    def test_two_sets_on_one_register_from_two_programs_lose_no_write(self):
        # Two fields of port 2's control register, set from two programs at
        # once at a slow bridge's pace: each set reads the register, writes it
        # and reads it back. Run one after the other, both fields end as set;
        # run side by side they must too, and each set reads back its own.
        def both(value):
            return [sim("--simulate-delay", "50", "set", f"port2.{field}={value}")
                    for field in ("port_disable", "class_power_limit_enable")]

        def at_once(value):
            runs = [subprocess.Popen([TOOL, "--simulate", "--simulate-delay", "50", "set",
                                      f"port2.{field}={value}"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for field in ("port_disable", "class_power_limit_enable")]
            return [(run.returncode, out, err) for run in runs
                    for out, err in [run.communicate(timeout=20)]]

        def fields():
            port2 = json.loads(sim("read", "--json")[1])["ports"][1]
            return port2["port_disable"], port2["class_power_limit_enable"]

        for value in (1, 0):
            self.assertEqual([r[0] for r in both(value)], [0, 0])
        in_sequence = fields()
        self.assertEqual(in_sequence, (0, 0))
        for _ in range(3):
            for value in (1, 0):
                for code, out, err in at_once(value):
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertTrue(out.endswith(f"={value}\n"), out)
                self.assertEqual(fields(), (value, value))

    def test_a_restore_beside_sets_on_its_register_is_one_step_for_them(self):
        # A restore that writes port 2's control register while another
        # program sets a field of that register over and over, at a slow
        # bridge's pace. One after the other, every run succeeds whatever the
        # order; side by side they must too: no write lands between another
        # run's write and its read-back.
        def port2():
            return json.loads(sim("read", "--json")[1])["ports"][1]

        snapshot = json.loads(sim("dump")[1])
        for r in snapshot["registers"]:
            if r["byte"] == 25:                      # register 3 of port 2
                r["value"] |= 0x10                   # port_disable
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "port2-disabled.json")
        with open(path, "w") as f:
            json.dump(snapshot, f)

        def slow(*args):
            return subprocess.Popen([TOOL, "--simulate", "--simulate-delay", "50", *args],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        for _ in range(3):
            self.assertEqual(sim("set", "port2.port_disable=0", "port2.class_power_limit_enable=0")[0], 0)
            restore = slow("restore", path)
            sets = []
            while restore.poll() is None:
                value = len(sets) % 2 ^ 1
                run = slow("set", f"port2.class_power_limit_enable={value}")
                out, err = run.communicate(timeout=20)
                sets.append((run.returncode, out, err, value))
            out, err = restore.communicate(timeout=20)
            self.assertEqual((restore.returncode, err), (0, ""), out)
            for code, out, err, value in sets:
                self.assertEqual((code, out, err),
                                 (0, f"port2.class_power_limit_enable={value}\n", ""))
            self.assertEqual(port2()["port_disable"], 1)

    def test_a_state_that_cannot_be_saved_is_said_once_and_kept_in_memory(self):
        # The file-size limit refuses the state's first write as a full disk
        # would: the set still reads back what it wrote, and says why once.
        def tiny_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))

        done = subprocess.run([TOOL, "--simulate", "set", "port2.port_disable=1",
                               "port3.port_disable=1"], capture_output=True, text=True,
                              timeout=20, preexec_fn=tiny_files)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "port2.port_disable=1\nport3.port_disable=1\n")
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        self.assertIn("the simulated module's state cannot be saved (cannot write ", done.stderr)
        self.assertIn("File too large); this program keeps the module in memory", done.stderr)

    def test_a_damaged_state_file_starts_from_reset_and_is_said_once(self):
        self.assertEqual(sim("set", "port2.port_disable=1")[0], 0)
        with open(state_file(), "r+") as f:
            text = f.read()
            f.seek(0)
            f.truncate()
            f.write(text[: len(text) // 2])
        code, out, err = sim("read", "--json")
        self.assertEqual(code, 0)
        self.assertEqual(port_disables(out), [0, 0, 0, 0])
        self.assertEqual(err, "qlm6610: the simulated module's state in " + state_file() +
                         " was damaged (cut short); the module starts from reset\n")
        code, out, err = sim("read", "--json")
        self.assertEqual((code, err), (0, ""))

    def test_without_xdg_runtime_dir_the_module_lives_in_a_private_folder_of_the_user(self):
        env = dict(os.environ)
        tmp = env.pop("XDG_RUNTIME_DIR")  # this test's own, so the user's /tmp is left alone
        env["TMPDIR"] = tmp
        done = subprocess.run([TOOL, "--simulate", "read", "--json"], env=env,
                              capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr)
        folder = os.path.join(tmp, "qlm6610-%d" % os.geteuid())
        self.assertTrue(os.path.isfile(os.path.join(folder, "simulated-module-1")))
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)

    def test_help_says_where_the_module_lives(self):
        code, out, _ = sim("--help")
        self.assertEqual(code, 0)
        self.assertIn("XDG_RUNTIME_DIR", " ".join(out.split()))


if __name__ == "__main__":
    unittest.main()
