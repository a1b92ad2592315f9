"""`set FIELD=VALUE ...` on the simulated module: each touched register read,
written once and read back; refused lines write nothing."""
import unittest

from tool_harness import ToolTestCase, TraceFile, sim


class SetCase(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.trace = TraceFile()

    def tearDown(self):
        self.trace.close()

    def set(self, *assignments):
        return sim("--trace", self.trace.path, "set", *assignments)


class ReadBack(SetCase):
    def test_each_register_is_read_written_once_and_read_back(self):
        code, out, err = self.set("port2.port_disable=1", "port2.function=Current",
                                  "port2.disconnect_disable=1")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "port2.port_disable=1\n"
                              "port2.function=11 (Current)\n"
                              "port2.disconnect_disable=1\n")
        # Register 3 of port 2 is byte 25, register 2 of port 2 byte 17; the
        # function code and the flag share one write.
        self.assertEqual([(c, reg) for c, reg, _ in self.trace.transfers()],
                         [(2, 25), (2, 17), (1, 25), (1, 17), (2, 25), (2, 17)])
        self.assertEqual(self.trace.writes(), [(25, 0x10), (17, 0x10 | 11)])

    def test_other_bits_of_the_register_are_kept(self):
        # Port 1's register 2 holds Discovery 1 after reset: setting a flag keeps the code.
        code, out, _ = self.set("port1.discovery_fault_disable=1")
        self.assertEqual(code, 0)
        self.assertEqual(self.trace.writes(), [(16, 0x20 | 1)])
        self.assertEqual(out, "port1.discovery_fault_disable=1\n")

    def test_values_by_number_hex_or_function_name(self):
        for value, code in (("4", 4), ("Legacy", 4), ("Legacy ", 4), ("Ramp Up", 6), ("0", 0),
                            ("0x0b", 11), ("0XF", 15)):
            with self.subTest(value=value):
                status, out, _ = self.set("port4.function=" + value)
                self.assertEqual(status, 0)
                self.assertEqual(self.trace.writes(), [(19, code)])

    def test_a_self_clearing_bit_is_reported_as_such(self):
        code, out, err = self.set("global.software_reset=1")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "global.software_reset=0 (clears itself: the chip has acted on 1)\n")
        self.assertEqual(self.trace.writes(), [(8, 1)])

    def test_a_reset_goes_first_so_that_the_other_fields_stay(self):
        code, out, err = self.set("port2.port_disable=1", "port2.function=Current",
                                  "global.software_reset=1")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "port2.port_disable=1\n"
                              "port2.function=11 (Current)\n"
                              "global.software_reset=0 (clears itself: the chip has acted on 1)\n")
        self.assertEqual([reg for reg, _ in self.trace.writes()], [8, 25, 17])

    def test_a_reset_with_other_fields_of_its_register_is_written_alone_first(self):
        # The reset clears register 1 whole: sent in the same byte, the other
        # fields would be lost. The reset goes alone, then the other fields
        # into what the chip holds after it, then the read-back.
        for fields, second_write in (
                (["global.all_ports_disable=1", "global.software_reset=1"], 0x02),
                (["global.software_reset=1", "global.ac_low=1", "global.uv_ov_faults_disable=1"],
                 0x08 | 0x04)):
            with self.subTest(fields=fields):
                code, out, err = self.set(*fields)
                self.assertEqual((code, err), (0, ""))
                self.assertNotIn("asked", out)
                self.assertIn("global.software_reset=0 (clears itself: the chip has acted on 1)\n",
                              out)
                # The first read finds what the test before left.
                transfers = self.trace.transfers()
                self.assertEqual(transfers[0][:2], (2, 8))
                self.assertEqual(transfers[1:], [(1, 8, 1), (2, 8, 0), (1, 8, second_write),
                                                 (2, 8, second_write)])

    def test_a_reset_reads_the_other_registers_again_before_writing_them(self):
        # The reset puts port 1's function back to "Discovery 1": the flag
        # is written into that, not into what was read before the reset.
        code, out, _ = sim("--trace", self.trace.path, "set", "port1.function=Current")
        self.assertEqual(code, 0)
        code, out, err = self.set("port1.disconnect_disable=1", "global.software_reset=1")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(self.trace.writes(), [(8, 1), (16, 0x10 | 1)])

    def test_a_bit_that_does_not_stick_is_exit_status_1(self):
        # The simulated bench's register 3 of port 2 (byte 25) lets the
        # port-disable bit fall back to 0.
        self.assertEqual(sim("bench", "bus.loose_bits.25=0x10")[0], 0)
        code, out, err = self.set("port2.port_disable=1", "port2.function=Current")
        self.assertEqual(code, 1)
        self.assertEqual(out, "port2.port_disable=0, asked 1\nport2.function=11 (Current)\n")
        self.assertEqual(err, "qlm6610: 1 of 2 fields read back other than asked\n")
        self.assertEqual(self.trace.writes(), [(25, 0x10), (17, 11)])

    def test_no_chip_at_the_address_writes_nothing(self):
        code, out, err = sim("--address", "5", "--trace", self.trace.path, "set", "port1.function=2")
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, "qlm6610: cannot read register 2, port 1 (byte 16) at I2C address 5: status 1; "
                              "nothing was written\n")
        self.assertEqual(self.trace.writes(), [])


class Refused(SetCase):
    CASES = [
        (["port2.class=1"], "port2.class is read-only (register 4)"),
        (["chip.chip_id=1"], "chip.chip_id is read-only (register 0)"),
        (["port5.function=1"], "unknown field 'port5.function' ('qlm6610 set --help' lists them)"),
        (["global.port_disable=1"],
         "unknown field 'global.port_disable' ('qlm6610 set --help' lists them)"),
        (["port1.port_disable=2"], "port1.port_disable=2: port1.port_disable takes 0 or 1"),
        (["port1.port_disable=-1"], "port1.port_disable=-1: port1.port_disable takes 0 or 1"),
        (["port1.port_disable="], "port1.port_disable=: port1.port_disable takes 0 or 1"),
        (["port1.function=0x10"], "port1.function=0x10: port1.function takes 0 to 15, or a "
                                  "function by name: Disable, Discovery 1, Discovery 2, Voltage, "
                                  "Legacy, Classification, Ramp Up, Sample, Ramp Down, AC Low, "
                                  "AC High, Current, Temperature, Spare (13), Spare (14), Spare (15)"),
        (["port1.port_disable=0x"], "port1.port_disable=0x: port1.port_disable takes 0 or 1"),
        (["port1.function=16"], "port1.function=16: port1.function takes 0 to 15, or a function "
                                "by name: Disable, Discovery 1, Discovery 2, Voltage, Legacy, "
                                "Classification, Ramp Up, Sample, Ramp Down, AC Low, AC High, "
                                "Current, Temperature, Spare (13), Spare (14), Spare (15)"),
        (["port1.function"], "'port1.function' is not FIELD=VALUE"),
        (["port1.function=1", "port1.function=2"], "port1.function is given twice"),
        ([], "set needs at least one FIELD=VALUE"),
        # A good field before a bad one: still nothing is written.
        (["port3.port_disable=1", "port3.fault=0"], "port3.fault is read-only (register 4)"),
    ]

    def test_a_refused_line_is_a_usage_error_and_touches_nothing(self):
        for assignments, message in self.CASES:
            with self.subTest(assignments=assignments):
                code, out, err = self.set(*assignments)
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(err, f"qlm6610: {message}\nTry 'qlm6610 --help'.\n")
                self.assertFalse(self.trace.exists(), "no adapter was opened")

    def test_a_double_dash_ends_the_options_as_for_every_command(self):
        code, out, err = self.set("--", "port2.port_disable=1")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "port2.port_disable=1\n")
        code, _, err = self.set("--", "--bogus=1")
        self.assertEqual(code, 2)
        self.assertEqual(err, "qlm6610: unknown field '--bogus' ('qlm6610 set --help' lists them)\n"
                              "Try 'qlm6610 --help'.\n")

    def test_the_help_lists_every_writable_field(self):
        code, out, _ = sim("set", "--help")
        self.assertEqual(code, 0)
        from tool_harness import WRITABLE_GLOBAL, WRITABLE_PORT
        listed = [line.split()[0] for line in out.splitlines()
                  if line.startswith("  global.") or line.startswith("  portN.")]
        self.assertEqual(sorted(listed), sorted(["global." + n for n in WRITABLE_GLOBAL] +
                                                ["portN." + n for n in WRITABLE_PORT]))
        self.assertIn("global.software_reset", out)
        self.assertIn("register 2, bits 3..0", out)


if __name__ == "__main__":
    unittest.main()
