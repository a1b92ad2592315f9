"""Running the built qlm6610 and an independent reading of the chip's register
map, written from the data sheet's tables rather than from the program's own,
so that the tool's decoding is checked against a second description."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
import unittest

TOOL = os.environ.get("QLM6610_BINARY", "qlm6610")
TIMEOUT_S = 20


def fresh_module():
    """A simulated module of this test's own, just powered: the tool keeps the
    login's module in $XDG_RUNTIME_DIR, so a folder of our own is a module of
    our own, shared with nothing else that runs meanwhile."""
    folder = tempfile.mkdtemp(prefix="qlm-cli-runtime-")
    atexit.register(shutil.rmtree, folder, True)
    os.environ["XDG_RUNTIME_DIR"] = folder
    return folder


# Never the user's module, not even for a test that asks for none of its own.
fresh_module()


class ToolTestCase(unittest.TestCase):
    """Each test starts on a fresh simulated module."""

    def setUp(self):
        fresh_module()


def run(*args, stdin=None, timeout=TIMEOUT_S):
    """(exit status, standard output, standard error) of one bounded run."""
    done = subprocess.run([TOOL, *args], input=stdin, capture_output=True, text=True,
                          timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def sim(*args, **kw):
    return run("--simulate", *args, **kw)


def tool_help():
    """The tool's own --help, taken apart: its options as the usage line
    shows them ("--bus DEV"), in order, and its commands, in order. Tests take
    these lists from here, so that a new option or command edits no test but
    its own."""
    code, out, err = run("--help")
    assert code == 0, err
    options, commands, in_commands = [], [], False
    for line in out.splitlines():
        if line == "Commands:":
            in_commands = True
        elif in_commands and re.match(r"^  [a-z]+  ", line):
            commands.append(line.split()[0])
        elif not in_commands and re.match(r"^  --", line):
            name = line[2:].split("  ")[0]
            if name not in ("--version",):
                options.append(name)
    return options, commands


class TraceFile:
    """A --trace FILE in a temporary folder, read back as its lines."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self._dir.name, "trace.log")

    def exists(self):
        return os.path.exists(self.path)

    def lines(self):
        with open(self.path) as f:
            return f.read().splitlines()

    def transfers(self):
        """(code, register, data) of each MiscCommand byte read (2) or write (1)."""
        out = []
        for line in self.lines():
            if not line.startswith("MiscCommand "):
                continue
            fields = dict(part.split("=", 1) for part in line.split(" -> ")[0].split()[1:])
            if fields["code"] in ("1", "2"):
                out.append((int(fields["code"]), int(fields["register"]), int(fields["data"])))
        return out

    def writes(self):
        return [(reg, data) for code, reg, data in self.transfers() if code == 1]

    def close(self):
        self._dir.cleanup()


# --- The register map -------------------------------------------------------

PORTS = range(4)

# The read cycle's order: registers 0 and 1, registers 2 to 5 of each port,
# each measurement pair low then high per port, register 15.
READ_ORDER = ([0, 8] + [16 + p for p in PORTS] + [24 + p for p in PORTS] +
              [32 + p for p in PORTS] + [40 + p for p in PORTS] +
              [b for low in (48, 64, 80, 96) for p in PORTS for b in (low + p, low + 8 + p)] +
              [120])

FUNCTIONS = ["Disable", "Discovery 1", "Discovery 2", "Voltage ", "Legacy ", "Classification",
             "Ramp Up", "Sample", "Ramp Down", "AC Low", "AC High", "Current", "Temperature",
             "Spare (13)", "Spare (14)", "Spare (15)"]
CLASSES = ["Class 0", "Class 1", "Class 2", "Class 3", "Class 4", "Unused(5)", "Unused(6)",
           "Unused(7)"]
FAULTS = ["None", "UV/OV", "Thermal", "Overload", "DC Disconnect", "Unused(5)", "Unused(6)",
          "Unused(7)"]
DETECT = ["Disable", "Searching", "Power On", "Fault", "Test", "Other Fault", "Unused(6)",
          "Unused(7)"]

# name: (register number, lowest bit, width)
GLOBAL_BITS = {
    "tsd_fault": (1, 5, 1), "ac_high": (1, 4, 1), "ac_low": (1, 3, 1),
    "uv_ov_faults_disable": (1, 2, 1), "all_ports_disable": (1, 1, 1),
    "software_reset": (1, 0, 1),
    "tsd_test": (15, 6, 1), "discovery_halt": (15, 5, 1), "discovery_timers_disable": (15, 4, 1),
    "por_disable": (15, 3, 1), "dc_disconnect_timer_disable": (15, 2, 1),
    "ted_timer_disable": (15, 1, 1),
}
PORT_FIELDS = {
    "discovery_fault_disable": (2, 5, 1), "disconnect_disable": (2, 4, 1), "function": (2, 0, 4),
    "port_disable": (3, 4, 1), "a_to_d_start": (3, 3, 1), "a_to_d_abort": (3, 2, 1),
    "class_power_limit_enable": (3, 1, 1),
    "discovery_fail": (4, 7, 1), "function_done": (4, 6, 1), "class": (4, 3, 3), "fault": (4, 0, 3),
    "a_to_d_active": (5, 3, 1), "detect_status": (5, 0, 3),
}
CODE_TEXTS = {"function": FUNCTIONS, "class": CLASSES, "fault": FAULTS, "detect_status": DETECT}

# measurement: (low register, {converted value: counts per unit})
MEASUREMENTS = {
    "resistance": (6, {"microamps": 6.068}),
    "voltage": (8, {"volts_running": 350.637, "volts_legacy": 1402.696}),
    "current": (10, {"milliamps_running": 36.4078, "milliamps_classification": 424.786}),
    "temperature": (12, {"degrees_c": 219.0}),
}

# Quantities computed from two converted values: name: (first, second, formula).
DERIVED = {
    # Power: volts running x milliamps running / 1000, in that order of operations.
    "watts": ("volts_running", "milliamps_running", lambda volts, milliamps: volts * milliamps / 1000),
}

# The measurement log's columns (the CSV of read and watch), in order: the
# reading's and the port's, the port's status fields, each measurement's raw
# count and converted values, then the derived quantities.
STATUS_COLUMNS = ["function", "detect_status", "class", "fault", "discovery_fail", "function_done",
                  "port_fault"]
LOG_COLUMNS = (["time", "address", "mode", "port"] + STATUS_COLUMNS +
               [column for name, (_, conversions) in MEASUREMENTS.items()
                for column in [name + "_raw", *conversions]] +
               list(DERIVED))

# The fields `set` may change, with their register byte of port index p.
WRITABLE_GLOBAL = [n for n in GLOBAL_BITS]
WRITABLE_PORT = ["discovery_fault_disable", "disconnect_disable", "function", "port_disable",
                 "a_to_d_start", "a_to_d_abort", "class_power_limit_enable"]


def field(byte, bit, width):
    return (byte >> bit) & ((1 << width) - 1)


def register_byte(number, port=0):
    return number * 8 + port


def decode(registers):
    """The decoded reading of {register byte: value}, in the tool's JSON key names."""
    r = registers
    out = {
        "chip": {"id": field(r[0], 0, 2), "revision": field(r[0], 2, 2)},
        "global": {n: field(r[register_byte(num)], bit, w) for n, (num, bit, w) in GLOBAL_BITS.items()},
        "ports": [],
    }
    for p in PORTS:
        port = {"port": p + 1, "port_fault": field(r[0], 4 + p, 1)}
        for name, (num, bit, width) in PORT_FIELDS.items():
            value = field(r[register_byte(num, p)], bit, width)
            if name in CODE_TEXTS:
                port[name] = CODE_TEXTS[name][value]
                port[name + "_code"] = value
            else:
                port[name] = value
        for name, (low, conversions) in MEASUREMENTS.items():
            lo, hi = r[register_byte(low, p)], r[register_byte(low + 1, p)]
            raw = (hi & 0x7F) * 256 + lo
            m = {"raw": raw, "active": hi >> 7}
            m.update({key: raw / divisor for key, divisor in conversions.items()})
            port[name] = m
        converted = {key: value for m in MEASUREMENTS for key, value in port[m].items()}
        port["power"] = {name: formula(converted[first], converted[second])
                         for name, (first, second, formula) in DERIVED.items()}
        out["ports"].append(port)
    return out


def round_half_even(x):
    return round(x)  # Python rounds ties to even
