"""The simulated bench from the shell: `qlm6610 bench`, scenario files given
with --simulate-scenario to the tool, the panel and the exporter, and the
shared state that carries both to every program on the module."""
import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.request

from tool_harness import TOOL, ToolTestCase, TraceFile, run, sim

PANEL = os.environ.get("QLM6610_PANEL")


def bench(*args):
    code, out, err = sim("bench", *args, "--json")
    return code, (json.loads(out) if code == 0 else None), err


def without_times(lines):
    """watch --json's records with their times taken out."""
    records = [json.loads(line) for line in lines.splitlines()]
    for r in records:
        r.pop("time", None)
    return records


def state_file():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "qlm6610", "simulated-module-1")


# Port 2: a class-3 device over its limit, through detection, class, power,
# overload and the retry 30 s after it; port 3 pulled out at 10 s; the supply
# dips at 20 s. Two seconds a read cycle.
SCENARIO = {
    "version": 1,
    "clock": {"mode": "stepped", "step": 2},
    "start": {"ports": {"2": {"device": "pd", "class": 3, "milliamps": 450}}},
    "changes": [
        {"at": 10, "ports": {"3": {"device": "nothing"}}},
        {"at": 20, "supply_volts": 44},
        {"at": 26, "supply_volts": 48},
    ],
}


class Scenario(ToolTestCase):
    def scenario_file(self, content):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "scenario.json")
        with open(path, "w") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
        return path

    def watch(self, path):
        code, out, err = sim("--simulate-scenario", path, "watch", "--json", "--count", "30",
                             "--interval", "10")
        self.assertEqual((code, err), (0, ""))
        return out

    def test_the_same_scenario_on_the_users_clock_reads_the_same_twice(self):
        path = self.scenario_file(SCENARIO)
        first = self.watch(path)
        # Another program changes the module between the runs: the scenario starts it afresh.
        self.assertEqual(sim("bench", "port2=short", "clock=wall")[0], 0)
        second = self.watch(path)
        self.assertEqual(without_times(first), without_times(second))
        readings = [r for r in without_times(first) if r["type"] == "reading"]
        self.assertEqual(len(readings), 30)
        port2 = [(r["ports"][1]["detect_status"], r["ports"][1]["class"], r["ports"][1]["fault"])
                 for r in readings]
        # Reading k at 2k s. Port 2 powered at 1 s and overloaded 60 ms after,
        # retried at 31.06 s: ramping up at 32 s, overloaded again by 34 s.
        self.assertEqual(port2[0], ("Searching", "Class 0", "None"))
        self.assertEqual(port2[1], ("Fault", "Class 3", "Overload"))
        self.assertEqual(port2[15], ("Fault", "Class 3", "Overload"))
        self.assertEqual(port2[16], ("Searching", "Class 3", "None"))
        self.assertEqual(port2[17], ("Fault", "Class 3", "Overload"))
        # Port 1 shut off by the dip at 20 s, retried at 50 s once the supply is back.
        port1 = [r["ports"][0]["detect_status"] for r in readings]
        self.assertEqual(port1[9:11] + port1[24:27], ["Power On", "Fault", "Fault", "Searching", "Power On"])
        self.assertEqual(readings[10]["ports"][0]["fault"], "UV/OV")
        # Port 3 pulled out at 10 s: the DC disconnect at 10.4 s, searching from 40.4 s.
        port3 = [r["ports"][2]["fault"] for r in readings]
        self.assertEqual(port3[5:7] + port3[20:22], ["None", "DC Disconnect", "DC Disconnect", "None"])

    def test_a_malformed_file_is_refused_before_any_transfer_naming_the_file_place_and_key(self):
        cases = [
            ('{"version": 1, "start": {"ports": {"2": {"devise": "pd"}}}}',
             'start.ports."2": unknown key "devise"'),
            ('{"version": 1, "start": {"supply_volts": "48"}}',
             "start.supply_volts: a number is wanted, not a string"),
            ('{"version": 1, "start": {"ports": {"5": {"device": "pd"}}}}',
             'start.ports: no port "5" (ports are "1" to "4")'),
            ('{"version": 1, "start": {"ports": {"1": {"device": "pd", "class": 5}}}}',
             'start.ports."1".class: 5 is out of range (0 to 4)'),
            ('{"version": 1, "changes": [{"at": 9, "supply_volts": 44}, {"at": 3, "supply_volts": 48}]}',
             "changes[1].at: 3.0 comes before the 9.0 of changes[0]; changes go in time order"),
            ('{"version": 2}', "version: version 2 is not known; this program reads version 1"),
            ('{"version": 1,', "not JSON: parse error at line 1, column 15"),
        ]
        programs = [[TOOL, "--simulate", "--simulate-scenario", "{}", "--trace", "{trace}", "read"],
                    [TOOL, "--simulate", "--simulate-scenario", "{}", "--trace", "{trace}", "serve",
                     "--listen", "127.0.0.1:0"]]
        if PANEL:
            programs.append([PANEL, "--simulate", "--simulate-scenario", "{}", "--trace", "{trace}"])
        for text, problem in cases:
            path = self.scenario_file(text)
            for program in programs:
                with self.subTest(text=text, program=os.path.basename(program[0])):
                    trace = TraceFile()
                    self.addCleanup(trace.close)
                    args = [a.replace("{}", path).replace("{trace}", trace.path) for a in program]
                    done = subprocess.run(args, capture_output=True, text=True, timeout=20,
                                          env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
                    self.assertEqual(done.returncode, 2, done.stderr)
                    first = done.stderr.splitlines()[0]
                    self.assertIn(f"--simulate-scenario: {path}: {problem}", first)
                    self.assertFalse(trace.exists() and trace.lines(), "a transfer was made")
        self.assertFalse(os.path.exists(state_file()), "the module was touched")

    def test_each_simulated_module_of_the_exporter_starts_on_the_scenario(self):
        path = self.scenario_file({"version": 1, "clock": {"mode": "stepped", "step": 2},
                                   "start": {"ports": {"1": {"device": "short"}}}})
        serve = subprocess.Popen([TOOL, "--simulate", "--simulate-scenario", path, "serve",
                                  "--module", "sim:1", "--module", "sim:3", "--listen", "127.0.0.1:0",
                                  "--interval", "50"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 text=True)
        try:
            line = serve.stderr.readline()
            self.assertIn("listening on http://", line)
            url = line.split("listening on ")[1].split(",")[0]
            wanted = {f'qlm6610_port_detection_status{{bus="sim",address="{a}",port="1",status="Searching"}} 1'
                      for a in (1, 3)}
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                with urllib.request.urlopen(url, timeout=10) as answer:
                    lines = set(answer.read().decode().splitlines())
                # Two cycles on: the short on port 1 keeps it searching where a device is powered.
                if wanted <= lines and self.cycles(3) >= 2:
                    break
            else:
                self.fail("the exporter's modules never read the scenario's port 1")
        finally:
            serve.terminate()
            serve.communicate(timeout=10)
        for address in ("1", "3"):
            doc = json.loads(sim("--address", address, "bench", "--json")[1])
            self.assertEqual(doc["bench"]["ports"]["1"], {"device": "short"})
            self.assertEqual(doc["clock"]["mode"], "stepped")

    def cycles(self, address):
        """The read cycles module `address` has had, by its stepped clock's 2 s a cycle."""
        return json.loads(sim("--address", str(address), "bench", "--json")[1])["clock"]["seconds"] / 2

    def test_a_scenario_needs_the_simulated_module(self):
        path = self.scenario_file(SCENARIO)
        self.assertEqual(run("--simulate-scenario", path, "read"),
                         (2, "", "qlm6610: --simulate-scenario sets up the simulated module and needs "
                                 "--simulate\nTry 'qlm6610 --help'.\n"))


class BenchCommand(ToolTestCase):
    def test_shows_the_default_bench_and_the_wall_clock(self):
        code, doc, err = bench()
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(doc["bench"]["ports"]["2"], {"device": "nothing"})
        self.assertEqual(doc["bench"]["ports"]["4"]["surge"], {"every": 300.0, "for": 100.0, "milliamps": 310.0})
        self.assertEqual(doc["clock"]["mode"], "wall")
        self.assertEqual(doc["scheduled"], [])

    def test_a_plug_on_the_frozen_clock_is_read_as_the_chip_reports_it(self):
        code, out, err = sim("bench", "--reset", "clock=frozen", "port2=pd", "port2.class=4",
                             "port2.watts=25.5", "advance=2")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("port2: pd, class 4, 25.5 W\n", out)
        self.assertIn("clock: frozen, at 2 s\n", out)
        port2 = json.loads(sim("read", "--json")[1])["ports"][1]
        self.assertEqual((port2["detect_status"], port2["class"]), ("Power On", "Class 4"))

    def test_every_change_is_checked_before_any_is_made(self):
        before = bench()[1]
        for args, message in [
            (["port2=short", "port3.class=2"], 'port3.class: only a powered device ("pd") has a class'),
            (["port2=short", "port5=pd"], 'ports: no port "5" (ports are "1" to "4")'),
            (["port1.class=9"], "port1.class: 9 is out of range (0 to 4)"),
            (["supply_volts=high"], "supply_volts: a number is wanted, not a string"),
            (["bus.failing.200=5"], 'bus.failing: no register byte "200" (0 to 127)'),
        ]:
            with self.subTest(args=args):
                self.assertEqual(sim("bench", *args), (2, "", f"qlm6610: {message}; nothing was changed\n"))
        for args, message in [
            (["clock=fast"], 'clock.mode: no clock "fast" (wall, frozen, stepped or speed) '
                             "(clock=wall, frozen, stepped:SECONDS or speed:FACTOR)"),
            (["advance=-2"], "advance takes seconds from 0 on, not '-2'"),
            (["volume=11"], "unknown key 'volume' (see bench --help)"),
            (["port2"], "'port2' is no KEY=VALUE"),
        ]:
            with self.subTest(args=args):
                self.assertEqual(sim("bench", *args),
                                 (2, "", f"qlm6610: {message}\nTry 'qlm6610 --help'.\n"))
        self.assertEqual(run("bench", "port2=pd"),
                         (2, "", "qlm6610: bench sets up the simulated module and needs --simulate\n"))
        self.assertEqual(bench()[1]["bench"], before["bench"])

    def test_changes_from_programs_at_once_are_all_kept_as_one_after_another(self):
        steps = [["port1=short"], ["port2=pd", "port2.class=4", "port2.watts=20"],
                 ["port3=high-signature"], ["port4=legacy", "port4.milliamps=90"],
                 ["supply_volts=50"], ["bus.failing.40=5"], ["bus.loose_bits.8=4"]]
        for _ in range(4):
            self.assertEqual(sim("bench", "--reset")[0], 0)
            runs = [subprocess.Popen([TOOL, "--simulate", "bench", *step], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True) for step in steps]
            # Reads beside them (failing at register byte 40 once the bus fails it).
            reads = [subprocess.Popen([TOOL, "--simulate", "read", "--json"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL) for _ in range(3)]
            for r in runs:
                self.assertEqual((r.wait(timeout=20), r.communicate()[1]), (0, ""))
            for r in reads:
                self.assertIn(r.wait(timeout=20), (0, 1))
            at_once = bench()[1]["bench"]
            self.assertEqual(sim("bench", "--reset")[0], 0)
            for step in steps:
                self.assertEqual(sim("bench", *step)[0], 0)
            self.assertEqual(at_once, bench()[1]["bench"])

    def test_a_running_watch_sees_a_plug_made_by_another_process(self):
        watch = subprocess.Popen([TOOL, "--simulate", "watch", "--json", "--interval", "50"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            def port2():
                while True:
                    line = watch.stdout.readline()
                    self.assertNotEqual(line, "", "watch ended early")
                    record = json.loads(line)
                    if record["type"] == "reading":
                        return record["ports"][1]

            self.assertEqual(port2()["detect_status"], "Searching")
            self.assertEqual(sim("bench", "port2=pd", "port2.class=4")[0], 0)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                p = port2()
                if (p["detect_status"], p["class"]) == ("Power On", "Class 4"):
                    break
            else:
                self.fail("watch never saw the device plugged in")
        finally:
            watch.terminate()
            watch.communicate(timeout=10)
        self.assertEqual(watch.returncode, 0)

    def test_a_state_file_of_the_format_before_the_bench_is_reset_and_said_once(self):
        os.makedirs(os.path.dirname(state_file()), mode=0o700, exist_ok=True)
        with open(state_file(), "w") as f:
            f.write("qlm6610-simulated-module 2\norigin_ms 5\nlast_ms 0\nglobal_control 0 test 0\nend\n")
        code, _, err = sim("read")
        self.assertEqual(code, 0)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("was of another format (version 2); the module starts from reset", err)
        self.assertEqual(sim("read")[::2], (0, ""))
        self.assertEqual(bench()[1]["bench"]["ports"]["3"]["device"], "legacy")


if __name__ == "__main__":
    unittest.main()
