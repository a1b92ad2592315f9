"""`dump`, `restore` and `diff` on the simulated module: the round trip, the
writes a restore makes, and the malformed files it refuses."""
import copy
import json
import os
import resource
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from tool_harness import ToolTestCase, READ_ORDER, TOOL, TraceFile, decode, sim


def dump():
    code, out, err = sim("dump")
    assert code == 0, err
    return out


def with_register(snapshot, byte, value):
    s = copy.deepcopy(snapshot)
    for entry in s["registers"]:
        if entry["byte"] == byte:
            entry["value"] = value
    return s


class Files(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.dir = tempfile.TemporaryDirectory()
        self.trace = TraceFile()

    def tearDown(self):
        self.trace.close()
        self.dir.cleanup()

    def file(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "w" if isinstance(content, str) else "wb") as f:
            f.write(content)
        return path


class Dump(Files):
    def test_a_snapshot_is_the_51_bytes_of_one_reading(self):
        text = dump()
        s = json.loads(text)
        self.assertEqual(list(s), ["type", "format", "time", "address", "chip", "registers"])
        self.assertEqual((s["type"], s["format"], s["address"]), ("snapshot", 1, 1))
        self.assertEqual([r["byte"] for r in s["registers"]], READ_ORDER)
        regs = {r["byte"]: r["value"] for r in s["registers"]}
        self.assertEqual(s["chip"], decode(regs)["chip"])
        self.assertEqual(s["chip"], {"id": 2, "revision": 1})
        # One register to a line, for people who read or edit it.
        self.assertIn('\n    {"byte": 120, "value": ', text)

    def test_output_file_is_written_only_when_the_reading_is_whole(self):
        path = os.path.join(self.dir.name, "s.json")
        self.assertEqual(sim("dump", "--output", path), (0, "", ""))
        with open(path) as f:
            self.assertEqual(json.load(f)["type"], "snapshot")
        self.assertEqual(os.listdir(self.dir.name), ["s.json"])
        missing = os.path.join(self.dir.name, "none.json")
        code, out, err = sim("--address", "7", "dump", "--output", missing)
        self.assertEqual((code, out), (1, ""))
        self.assertTrue(err.endswith("; no snapshot written\n"), err)
        self.assertEqual(os.listdir(self.dir.name), ["s.json"])

    def test_an_output_path_that_cannot_be_created_is_a_usage_error_named_as_given(self):
        path = os.path.join(self.dir.name, "no-such-folder", "s.json")
        code, out, err = sim("dump", "--output", path)
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, f"qlm6610: cannot create snapshot file '{path}': No such file or directory\n")


    def test_output_paths_that_are_refused_before_the_bus_is_touched(self):
        trace = os.path.join(self.dir.name, "calls.trace")
        link_to_trace = os.path.join(self.dir.name, "link.json")
        os.symlink("calls.trace", link_to_trace)
        for path, why in ((self.dir.name, f"cannot create snapshot file '{self.dir.name}': "
                                          "Is a directory"),
                          ("/dev/zero", "cannot create snapshot file '/dev/zero': it is a device, "
                                        "not a file, pipe or terminal"),
                          (trace, f"--output '{trace}' is the --trace file"),
                          (link_to_trace, f"--output '{link_to_trace}' is the --trace file")):
            with self.subTest(path=path):
                code, out, err = sim("--trace", trace, "dump", "--output", path)
                self.assertEqual((code, out, err), (2, "", f"qlm6610: {why}\n"))
                self.assertFalse(os.path.exists(trace), "no adapter was opened")

    def test_a_link_is_followed_and_stays_a_link(self):
        target = os.path.join(self.dir.name, "board.json")
        link = os.path.join(self.dir.name, "latest.json")
        with open(target, "w") as f:
            f.write("old\n")
        os.symlink("board.json", link)
        self.assertEqual(sim("dump", "--output", link), (0, "", ""))
        self.assertEqual(os.readlink(link), "board.json")
        with open(target) as f:
            self.assertEqual(json.load(f)["type"], "snapshot")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["board.json", "latest.json"])

    def test_a_users_part_file_is_left_alone(self):
        path = os.path.join(self.dir.name, "s.json")
        part = self.file("s.json.part", "my notes\n")
        self.assertEqual(sim("dump", "--output", path), (0, "", ""))
        with open(part) as f:
            self.assertEqual(f.read(), "my notes\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["s.json", "s.json.part"])

    def test_standard_output_and_dev_null_are_written_into(self):
        code, out, err = sim("dump", "--output", "/dev/stdout")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(json.loads(out)["type"], "snapshot")
        self.assertEqual(sim("dump", "--output", "/dev/null"), (0, "", ""))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))


    def test_standard_output_appended_to_by_the_shell_is_written_into(self):
        path = self.file("log.json", "old\n")
        inode = os.stat(path).st_ino
        done = subprocess.run(["sh", "-c", '"$0" --simulate dump --output /dev/stdout >> "$1"',
                               TOOL, path], capture_output=True, text=True, timeout=20)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        with open(path) as f:
            self.assertEqual(f.readline(), "old\n")
            self.assertEqual(json.loads(f.read())["type"], "snapshot")
        self.assertEqual(os.stat(path).st_ino, inode)
        self.assertEqual(os.listdir(self.dir.name), ["log.json"])

    def test_a_write_cut_by_the_file_size_limit_keeps_the_old_file(self):
        # The limit stands for a full disk; the tool is started with SIGXFSZ
        # at its default action, as from a shell.
        path = self.file("s.json", "old\n")
        limit = 1500  # bytes: more than the simulated module's state file, less than a snapshot
        done = subprocess.run([TOOL, "--simulate", "dump", "--output", path], capture_output=True,
                              text=True, timeout=20, preexec_fn=lambda: resource.setrlimit(
                                  resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual((done.returncode, done.stdout), (1, ""))
        self.assertEqual(done.stderr, f"qlm6610: cannot write snapshot file '{path}': File too large\n")
        self.assertEqual(os.listdir(self.dir.name), ["s.json"])
        with open(path) as f:
            self.assertEqual(f.read(), "old\n")

    def test_a_termination_signal_during_the_read_leaves_nothing_behind(self):
        path = self.file("s.json", "old\n")
        for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=signal_number.name):
                # 51 reads of 50 ms each: the signal comes while the bus is read.
                dump = subprocess.Popen([TOOL, "--simulate", "--simulate-delay", "50", "dump",
                                         "--output", path], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                try:
                    deadline = time.monotonic() + 10
                    while len(os.listdir(self.dir.name)) < 2 and time.monotonic() < deadline:
                        time.sleep(0.005)
                    self.assertEqual(len(os.listdir(self.dir.name)), 2, "the file beside it")
                    dump.send_signal(signal_number)
                    out, err = dump.communicate(timeout=20)
                finally:
                    dump.kill()
                    dump.wait()
                # Ended as by the signal itself, with the file as it was.
                self.assertEqual((dump.returncode, out, err), (-signal_number, "", ""))
                self.assertEqual(os.listdir(self.dir.name), ["s.json"])
                with open(path) as f:
                    self.assertEqual(f.read(), "old\n")


class RoundTrip(Files):
    def test_dump_restore_diff(self):
        snapshot = self.file("a.json", dump())
        # The simulated module starts from reset in every run: its settings are the snapshot's.
        self.assertEqual(sim("restore", snapshot),
                         (0, "nothing to write: the chip holds the snapshot's settings\n", ""))
        self.assertEqual(sim("diff", snapshot), (0, "", ""))
        self.assertEqual(sim("diff", snapshot, snapshot), (0, "", ""))

    def test_restore_writes_the_differing_registers_once_and_reads_them_back(self):
        original = self.file("a.json", dump())
        s = json.loads(dump())
        s = with_register(s, 18, 0x0B)    # port 3: Current
        s = with_register(s, 26, 0x10)    # port 3: port disable
        s = with_register(s, 120, 0x81)   # register 15: bits 7 and 0 are not writable
        changed = self.file("b.json", json.dumps(s))
        code, out, err = sim("--trace", self.trace.path, "restore", changed)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "register 2, port 3 (byte 18): 0x01 -> 0x0b, reads 0x0b\n"
                              "  port3.function: 1 (Discovery 1) -> 11 (Current)\n"
                              "register 3, port 3 (byte 26): 0x00 -> 0x10, reads 0x10\n"
                              "  port3.port_disable: 0 -> 1\n")
        self.assertEqual(self.trace.writes(), [(18, 0x0B), (26, 0x10)])
        # Register 0 for the chip id, the ten control registers, then the two read back.
        reads = [reg for c, reg, _ in self.trace.transfers() if c == 2]
        self.assertEqual(reads, [0, 8, 16, 17, 18, 19, 24, 25, 26, 27, 120, 18, 26])

        self.assertEqual(sim("diff", original, changed),
                         (1, "port3.function: 1 (Discovery 1) -> 11 (Current)\n"
                             "port3.port_disable: 0 -> 1\n", ""))
        # Against the chip, which keeps what the restore wrote into a new run.
        self.assertEqual(sim("diff", changed)[:2], (0, ""))
        self.assertEqual(sim("diff", original)[:2],
                         (1, "port3.function: 1 (Discovery 1) -> 11 (Current)\n"
                             "port3.port_disable: 0 -> 1\n"))

    def test_a_register_that_does_not_hold_what_is_written_is_exit_status_1(self):
        changed = self.file("b.json", json.dumps(with_register(json.loads(dump()), 26, 0x10)))
        self.assertEqual(sim("bench", "bus.loose_bits.26=0x10")[0], 0)
        code, out, err = sim("restore", changed)
        self.assertEqual(code, 1)
        self.assertEqual(out, "register 3, port 3 (byte 26): 0x00 -> 0x10, reads 0x00 (not what was written)\n"
                              "  port3.port_disable: 0 -> 1\n")
        self.assertEqual(err, "qlm6610: 1 of 1 registers read back other than written\n")
        self.assertEqual(sim("diff", changed), (1, "port3.port_disable: 1 -> 0\n", ""))

    def test_dry_run_prints_the_writes_and_sends_none(self):
        s = with_register(json.loads(dump()), 8, 0x04)
        path = self.file("b.json", json.dumps(s))
        code, out, _ = sim("--trace", self.trace.path, "restore", "--dry-run", path)
        self.assertEqual(code, 0)
        self.assertEqual(out, "register 1 (byte 8): 0x00 -> 0x04 (not sent)\n"
                              "  global.uv_ov_faults_disable: 0 -> 1\n")
        self.assertEqual(self.trace.writes(), [])

    def test_a_software_reset_in_a_snapshot_is_never_restored(self):
        s = with_register(json.loads(dump()), 8, 0x01)
        path = self.file("b.json", json.dumps(s))
        self.assertEqual(sim("--trace", self.trace.path, "restore", path)[0], 0)
        self.assertEqual(self.trace.writes(), [])

    def test_a_snapshot_of_another_chip_id_needs_force(self):
        s = with_register(json.loads(dump()), 0, 0x05)
        s["chip"] = {"id": 1, "revision": 1}
        s = with_register(s, 17, 0x0C)
        path = self.file("other.json", json.dumps(s))
        code, out, err = sim("--trace", self.trace.path, "restore", path)
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, "qlm6610: the snapshot is of chip id 1, the chip at address 1 has "
                              "id 2; --force restores it anyway\n")
        self.assertEqual(self.trace.writes(), [])
        code, out, _ = sim("--trace", self.trace.path, "restore", "--force", path)
        self.assertEqual(code, 0)
        self.assertEqual(self.trace.writes(), [(17, 0x0C)])

    def test_diff_all_compares_the_status_fields_too(self):
        a = with_register(json.loads(dump()), 40, 0x01)  # port 1 searching
        b = with_register(a, 40, 0x0A)                    # powered, A/D active
        b = with_register(b, 16, 0x03)
        pa, pb = self.file("a.json", json.dumps(a)), self.file("b.json", json.dumps(b))
        self.assertEqual(sim("diff", pa, pb), (1, "port1.function: 1 (Discovery 1) -> 3 (Voltage )\n", ""))
        self.assertEqual(sim("diff", "--all", pa, pb),
                         (1, "port1.function: 1 (Discovery 1) -> 3 (Voltage )\n"
                             "port1.a_to_d_active: 0 -> 1\n"
                             "port1.detect_status: 1 (Searching) -> 2 (Power On)\n", ""))

    def test_diff_reports_a_change_of_the_chip_revision(self):
        a = json.loads(dump())
        b = with_register(a, 0, (a["registers"][0]["value"] & ~0x0C) | 2 << 2)
        b["chip"]["revision"] = 2
        pa, pb = self.file("a.json", json.dumps(a)), self.file("b.json", json.dumps(b))
        for args, out in (((pa, pb), "chip.chip_revision: 1 -> 2\n"),
                          ((pb,), "chip.chip_revision: 2 -> 1\n")):  # with the chip
            with self.subTest(args=args):
                self.assertEqual(sim("diff", *args), (1, out, ""))

    def test_snapshot_from_standard_input(self):
        self.assertEqual(sim("diff", "-", stdin=dump()), (0, "", ""))


def malformed_cases(base):
    """(name, file content, the problem as the tool names it)."""
    def edit(change):
        s = copy.deepcopy(base)
        change(s)
        return json.dumps(s, indent=1)

    def set_key(key, value):
        return edit(lambda s: s.__setitem__(key, value))

    def drop_key(key):
        return edit(lambda s: s.pop(key))

    def entry(index, **fields):
        def change(s):
            s["registers"][index].update(fields)
        return edit(change)

    def replaced(old, new, count=1):
        text = json.dumps(base, indent=1)
        assert old in text, old
        return text.replace(old, new, count)

    one_line = json.dumps(base)
    reading = {"type": "reading", "registers": base["registers"]}
    cases = [
        ("empty", "", "empty: no JSON in it"),
        ("blank", " \n\t\n", "empty: no JSON in it"),
        ("cut short", '{\n  "type": "snapshot",\n  "format": 1,\n',
         "not JSON: line 4, column 1: syntax error while parsing object key - unexpected "
         "end of input; expected string literal"),
        ("trailing comma", '{"type": "snapshot",}',
         "not JSON: line 1, column 21: syntax error while parsing object key - unexpected '}'; "
         "expected string literal"),
        ("an array", "[1, 2]", "not a snapshot: the file holds an array, not an object"),
        ("no type", "{}", 'not a snapshot: it has no "type" key'),
        ("a reading", json.dumps(reading),
         'not a snapshot: its type is the string "reading" (qlm6610 dump writes snapshots)'),
        ("another program's file", '{"type": "module", "name": "x"}',
         'not a snapshot: its type is the string "module"'),
        ("no format", drop_key("format"), "format is missing"),
        ("format as text", set_key("format", "1"), 'format is the string "1", not an integer'),
        ("a later format", set_key("format", 2),
         "snapshot format 2 is not known (this program reads format 1)"),
        ("an extra key", set_key("comment", "board A"), 'unknown key "comment"'),
        ("time as a number", set_key("time", 5), "time is 5, not a string"),
        ("no address", drop_key("address"), "address is missing"),
        ("address 0", set_key("address", 0), "address is 0, outside 1..31"),
        ("address 32", set_key("address", 32), "address is 32, outside 1..31"),
        ("address 2^63", set_key("address", 2 ** 63), "address is 9223372036854775808, outside 1..31"),
        ("address 2^64-1", set_key("address", 2 ** 64 - 1),
         "address is 18446744073709551615, outside 1..31"),
        ("address 2^40+1", set_key("address", 2 ** 40 + 1), "address is 1099511627777, outside 1..31"),
        ("no chip", drop_key("chip"), "chip is missing"),
        ("chip as a number", set_key("chip", 2), "chip is 2, not an object"),
        ("chip without id", set_key("chip", {"revision": 1}), "chip.id is missing"),
        ("chip with an extra key", set_key("chip", {"id": 2, "revision": 1, "x": 0}),
         'unknown key "x" in chip'),
        ("chip id 4", set_key("chip", {"id": 4, "revision": 1}), "chip.id is 4, outside 0..3"),
        ("chip unlike register 0", set_key("chip", {"id": 1, "revision": 1}),
         "chip (id 1, revision 1) does not match register byte 0 (id 2, revision 1)"),
        ("no registers", drop_key("registers"), "registers is missing"),
        ("registers as an object", set_key("registers", {"0": 6}),
         "registers is an object, not an array"),
        ("a register as a number", edit(lambda s: s["registers"].__setitem__(3, 17)),
         "registers[3] is 17, not an object"),
        ("a register without value", edit(lambda s: s["registers"][5].pop("value")),
         "registers[5].value is missing"),
        ("a register with an extra key", entry(5, status=0), 'unknown key "status" in registers[5]'),
        ("a value of 256", entry(6, value=256), "registers[6].value is 256, outside 0..255"),
        ("a negative value", entry(6, value=-1), "registers[6].value is -1, outside 0..255"),
        ("a huge value", entry(6, value=2 ** 70),
         "registers[6].value is 1.1805916207174113e+21, outside 0..255"),
        ("a whole number written as a fraction", entry(6, value=12.0),
         "registers[6].value is 12.0, not an integer"),
        ("a fraction", entry(6, value=1.5), "registers[6].value is 1.5, not an integer"),
        ("a value as text", entry(6, value="12"),
         'registers[6].value is the string "12", not an integer'),
        ("a failed read's null", entry(6, value=None), "registers[6].value is a null, not an integer"),
        ("a value as a boolean", entry(6, value=True), "registers[6].value is a boolean, not an integer"),
        ("a byte as text", entry(2, byte="16"), 'registers[2].byte is the string "16", not an integer'),
        ("an extra register", edit(lambda s: s["registers"].append({"byte": 14, "value": 0})),
         "registers[51].byte 14 is not a register byte the chip is read at"),
        ("a byte out of range", entry(0, byte=300), "registers[0].byte is 300, outside 0..255"),
        ("a register twice", entry(3, byte=16),
         "registers[3]: register byte 16 appears twice (also registers[2])"),
        ("a missing register", edit(lambda s: s["registers"].pop()),
         "registers: register byte 120 is missing"),
        ("missing registers", edit(lambda s: s.__setitem__("registers", s["registers"][:10])),
         "registers: 41 of 51 register bytes are missing, the first 32"),
        ("two missing registers", edit(lambda s: s.__setitem__("registers", s["registers"][:49])),
         "registers: 2 of 51 register bytes are missing, the first 107"),
        ("a number beyond a double", replaced('"address": 1', '"address": 1e400'),
         "not JSON: number overflow parsing '1e400'"),
        ("a value beyond a double", replaced('"value": 0', '"value": -1e999'),
         "not JSON: number overflow parsing '-1e999'"),
        # The JSON reader stops at a NUL: what follows it would go unread.
        ("a NUL byte after the document", one_line + "\0{\"ignored\": 1}",
         f"not JSON: line 1, column {len(one_line) + 1}: a NUL byte"),
        ("a NUL byte inside", replaced('"format": 1,', '"format": 1,\0'),
         "not JSON: line 3, column 14: a NUL byte"),
        ("a key twice", replaced('"address": 1,', '"address": 1, "address": 3,'),
         'the key "address" appears twice'),
        ("a key twice in a register", replaced('"value": 0', '"value": 0, "value": 4'),
         'the key "value" appears twice in registers[1]'),
        ("a key twice in chip", replaced('"id": 2', '"id": 2, "id": 2'),
         'the key "id" appears twice in chip'),
        ("far too large", " " * (1 << 20) + "{}", "too large for a snapshot (more than 1 MiB)"),
    ]
    return cases


class Malformed(Files):
    def test_each_is_refused_with_one_line_and_nothing_written(self):
        base = json.loads(dump())
        for name, content, problem in malformed_cases(base):
            path = self.file("bad.json", content)
            for command in (["restore"], ["restore", "--dry-run"], ["diff"]):
                with self.subTest(case=name, command=command[0]):
                    code, out, err = sim("--trace", self.trace.path, *command, path)
                    self.assertEqual((code, out), (2, ""))
                    self.assertEqual(err, f"qlm6610: {path}: {problem}\n")
                    self.assertFalse(self.trace.exists(), "no adapter was opened")

    def test_standard_input_is_checked_as_a_file_is(self):
        base = json.loads(dump())
        for name, content, problem in malformed_cases(base):
            for command in ("restore", "diff"):
                with self.subTest(case=name, command=command):
                    self.assertEqual(sim(command, "-", stdin=content),
                                     (2, "", f"qlm6610: standard input: {problem}\n"))

    def test_endless_standard_input_is_refused_after_one_mebibyte(self):
        for command in ("restore", "diff"):
            with self.subTest(command=command), open("/dev/zero", "rb") as zeros:
                done = subprocess.run([TOOL, "--simulate", command, "-"], stdin=zeros,
                                      capture_output=True, timeout=20)
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertEqual(done.stderr, b"qlm6610: standard input: too large for a "
                                              b"snapshot (more than 1 MiB)\n")

    def test_a_file_that_cannot_be_read(self):
        for path, why in ((os.path.join(self.dir.name, "none.json"), "No such file or directory"),
                          (self.dir.name, "Is a directory")):
            with self.subTest(path=path):
                self.assertEqual(sim("restore", path), (2, "", f"qlm6610: cannot read {path}: {why}\n"))

    def test_diff_refuses_either_side(self):
        good = self.file("good.json", dump())
        bad = self.file("bad.json", "[]")
        for args in ([good, bad], [bad, good]):
            with self.subTest(args=args):
                self.assertEqual(sim("diff", *args),
                                 (2, "", f"qlm6610: {bad}: not a snapshot: the file holds an "
                                         "array, not an object\n"))


if __name__ == "__main__":
    unittest.main()
