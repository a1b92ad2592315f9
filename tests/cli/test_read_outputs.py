"""`read`, `list` and `scan` on the simulated module: every output parsed back
by a real JSON or CSV reader and checked against the register map."""
import csv
import io
import json
import os
import unittest

from tool_harness import (ToolTestCase, CODE_TEXTS, DERIVED, LOG_COLUMNS, MEASUREMENTS, PORT_FIELDS, GLOBAL_BITS,
                          READ_ORDER, decode, round_half_even, sim, run)


def read_json(*args):
    code, out, err = sim(*args, "read", "--json")
    assert code == 0, err
    assert out.count("\n") == 1 and out.endswith("\n"), "one object on one line"
    return json.loads(out)


def registers_of(reading):
    return {r["byte"]: r["value"] for r in reading["registers"]}


class ReadJson(ToolTestCase):
    def test_keys_and_types_as_documented(self):
        r = read_json()
        self.assertEqual(list(r), ["type", "time", "address", "chip", "global", "ports", "registers"])
        self.assertEqual(r["type"], "reading")
        self.assertRegex(r["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(r["address"], 1)
        self.assertEqual(set(r["global"]), set(GLOBAL_BITS))
        self.assertEqual(len(r["ports"]), 4)
        expected_port_keys = ({"port", "port_fault"} | set(PORT_FIELDS) |
                              {n + "_code" for n in CODE_TEXTS} | set(MEASUREMENTS) | {"power"})
        for port in r["ports"]:
            self.assertEqual(set(port), expected_port_keys)
            for name, (_, conversions) in MEASUREMENTS.items():
                self.assertEqual(set(port[name]), {"raw", "active", *conversions})
                for value in port[name].values():
                    self.assertIsInstance(value, (int, float))
            self.assertEqual(list(port["power"]), list(DERIVED))
            for value in port["power"].values():
                self.assertIsInstance(value, float)
            for name in CODE_TEXTS:
                self.assertIsInstance(port[name], str)
                self.assertIsInstance(port[name + "_code"], int)

    def test_registers_are_the_51_reads_in_read_order(self):
        r = read_json()
        self.assertEqual([e["byte"] for e in r["registers"]], READ_ORDER)
        for e in r["registers"]:
            self.assertIsInstance(e["value"], int)
            self.assertTrue(0 <= e["value"] <= 255)

    def test_decoded_values_are_what_the_register_bytes_say(self):
        # Several readings, so that the ports are met in more than one state.
        code, out, err = sim("watch", "--json", "--count", "6", "--interval", "150")
        self.assertEqual(code, 0, err)
        readings = [json.loads(line) for line in out.splitlines()]
        readings = [r for r in readings if r["type"] == "reading"]
        self.assertEqual(len(readings), 6)
        for r in readings:
            expected = decode(registers_of(r))
            self.assertEqual(r["chip"], expected["chip"])
            self.assertEqual(r["global"], expected["global"])
            # Exact equality, conversions too: raw / divisor in double precision.
            self.assertEqual(r["ports"], expected["ports"])

    def test_the_simulated_chip_is_chip_id_2_revision_1(self):
        self.assertEqual(read_json()["chip"], {"id": 2, "revision": 1})

    def test_failed_reads_are_null(self):
        code, out, err = sim("--address", "3", "read", "--json")
        self.assertEqual(code, 1)
        self.assertEqual(err, "qlm6610: no answer at I2C address 3 (51 of 51 reads failed; "
                              "the first at register byte 0, status 1)\n")
        r = json.loads(out)
        self.assertEqual(r["address"], 3)
        self.assertTrue(all(e["value"] is None for e in r["registers"]))
        self.assertEqual(r["chip"], {"id": None, "revision": None})
        self.assertTrue(all(v is None for v in r["global"].values()))
        port = r["ports"][1]
        self.assertEqual(port["port"], 2)
        self.assertIsNone(port["function"])
        self.assertIsNone(port["function_code"])
        self.assertEqual(port["voltage"], {"raw": None, "active": None, "volts_running": None,
                                           "volts_legacy": None})
        self.assertEqual(port["power"], {name: None for name in DERIVED})


class ReadCsv(ToolTestCase):
    def test_the_measurement_log_format(self):
        code, out, err = sim("read", "--csv")
        self.assertEqual(code, 0, err)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertEqual(rows[0], LOG_COLUMNS)
        self.assertEqual(len(rows), 5)
        times = {row[0] for row in rows[1:]}
        self.assertEqual(len(times), 1, "the four rows of one reading share its time")
        for p, row in enumerate(rows[1:]):
            values = dict(zip(LOG_COLUMNS, row))
            self.assertEqual(values["address"], "1")
            self.assertEqual(values["mode"], "", "the tool does not know the mode jumper")
            self.assertEqual(values["port"], str(p + 1))
            self.assertIn(values["function"], CODE_TEXTS["function"])
            self.assertIn(values["detect_status"], CODE_TEXTS["detect_status"])
            self.assertIn(values["class"], CODE_TEXTS["class"])
            self.assertIn(values["fault"], CODE_TEXTS["fault"])
            for bit in ("discovery_fail", "function_done", "port_fault"):
                self.assertIn(values[bit], ("0", "1"))
            # The panel's text forms, from the raw counts, with no display rule.
            raw = {m: int(values[m + "_raw"]) for m in MEASUREMENTS}
            self.assertEqual(values["microamps"], str(round_half_even(raw["resistance"] / 6.068)))
            self.assertEqual(values["volts_running"], f"{raw['voltage'] / 350.637:.3f}")
            self.assertEqual(values["volts_legacy"], f"{raw['voltage'] / 1402.696:.3f}")
            self.assertEqual(values["milliamps_running"], f"{raw['current'] / 36.4078:.2f}")
            self.assertEqual(values["milliamps_classification"], f"{raw['current'] / 424.786:.2f}")
            self.assertEqual(values["degrees_c"], str(round_half_even(raw["temperature"] / 219.0)))
            watts = (raw["voltage"] / 350.637) * (raw["current"] / 36.4078) / 1000
            self.assertEqual(values["watts"], f"{watts:.3f}")


class Power(ToolTestCase):
    """Each port's power in every output, read back by Python's csv and json
    modules, on a module whose ports have come up."""

    def test_watch_csv_then_read_json_give_each_ports_watts(self):
        # Port 1 is powered about a second after the module is.
        code, out, err = sim("watch", "--csv", "--count", "10", "--interval", "250")
        self.assertEqual(code, 0, err)
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual(len(rows), 40)
        powered = [r for r in rows if r["detect_status"] == "Power On" and r["port"] == "1"]
        self.assertTrue(powered, "port 1 came up")
        for r in rows:
            watts = float(r["volts_running"]) * float(r["milliamps_running"]) / 1000
            # From the unrounded values: within the rounding of the two columns.
            self.assertAlmostEqual(float(r["watts"]), watts, delta=0.005 + 0.0005 * watts)
        self.assertGreater(float(powered[-1]["watts"]), 3.0)  # about 47 V x 100 mA

        # The module stays up between runs: a reading now has port 1 powered.
        r = read_json()
        volts = r["ports"][0]["voltage"]["volts_running"]
        milliamps = r["ports"][0]["current"]["milliamps_running"]
        self.assertEqual(r["ports"][0]["power"]["watts"], volts * milliamps / 1000)
        self.assertGreater(r["ports"][0]["power"]["watts"], 3.0)
        self.assertEqual(r["ports"][1]["power"]["watts"], 0.0)  # nothing on port 2

    def test_a_reading_with_failed_reads_writes_no_rows(self):
        code, out, err = sim("--address", "9", "read", "--csv")
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertTrue(err.startswith("qlm6610: no answer at I2C address 9 "), err)


class ReadTable(ToolTestCase):
    def test_chip_lines_and_one_row_per_port(self):
        code, out, err = sim("read")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 8)
        self.assertRegex(lines[0], r"^\S+Z  address 1  chip id 2  revision 1$")
        self.assertTrue(lines[1].startswith("global  tsd_fault 0"))
        self.assertTrue(lines[2].startswith("test    tsd_test 0"))
        self.assertEqual(lines[3].split()[:3], ["port", "function", "detect_status"])
        for p, line in enumerate(lines[4:]):
            self.assertEqual(line.split()[0], str(p + 1))


class ListAndScan(ToolTestCase):
    def test_list_names_the_simulated_module(self):
        self.assertEqual(sim("list"), (0, "simulated: Simulated QLM6610 EVM\n", ""))
        code, out, _ = sim("list", "--json")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), {"type": "adapters", "adapters": [
            {"name": "Simulated QLM6610 EVM", "node": None, "adapter": "Simulated QLM6610 EVM",
             "usb": False}]})

    def test_scan_finds_the_chip_at_its_address_only(self):
        self.assertEqual(sim("scan"), (0, "1\n", ""))
        code, out, _ = sim("scan", "--json")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out), {"type": "scan", "adapter": "Simulated QLM6610 EVM",
                                           "addresses": [1]})

    def test_scan_reads_register_byte_0_at_each_address_and_writes_nothing(self):
        from tool_harness import TraceFile
        trace = TraceFile()
        try:
            code, _, _ = sim("--trace", trace.path, "scan")
            self.assertEqual(code, 0)
            transfers = trace.transfers()
            self.assertEqual([(c, reg) for c, reg, _ in transfers], [(2, 0)] * 31)
            addresses = [int(l.split("address=")[1].split()[0]) for l in trace.lines()
                         if l.startswith("MiscCommand")]
            self.assertEqual(addresses, [a * 2 for a in range(1, 32)])
        finally:
            trace.close()

    @unittest.skipIf(os.path.isdir("/sys/class/i2c-dev") and os.listdir("/sys/class/i2c-dev"),
                     "this machine has I2C buses")
    def test_list_without_a_bridge_says_so_and_lists_nothing(self):
        code, out, err = run("list")
        self.assertEqual((code, out), (0, ""))
        self.assertTrue(err.startswith("qlm6610: no USB I2C bridge found"), err)


if __name__ == "__main__":
    unittest.main()
