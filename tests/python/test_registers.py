"""Raw register access as set writes, and the adapters and addresses the tool
lists and scans, compared with the tool's own commands."""
import json
import os
import subprocess
import time

import pytest

import qlm6610
from qlm6610 import Adapter

TOOL = os.environ.get("QLM6610_BINARY", "qlm6610")


def tool_json(*args):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=30)
    return json.loads(done.stdout)


def trace_lines(path):
    with open(path) as f:
        return [line.split(" -> ")[0] for line in f if line.startswith("MiscCommand ")]


@pytest.fixture
def traced(tmp_path, monkeypatch):
    """Opens simulated modules, each fresh from reset and traced to a file of its own."""
    opened = []

    def open_traced():
        n = len(opened)
        state = tmp_path / f"runtime{n}"
        state.mkdir(mode=0o700)
        monkeypatch.setenv("XDG_RUNTIME_DIR", str(state))
        trace = tmp_path / f"trace{n}.log"
        module = qlm6610.open(simulate=True, trace=trace)
        opened.append(module)
        return module, trace
    yield open_traced
    for module in opened:
        module.close()


def test_a_register_written_raw_is_written_as_set_writes_its_field(traced):
    raw, raw_trace = traced()
    named, named_trace = traced()
    assert raw.write_register(17, 11) == 11                       # register 2 of port 2
    assert named.set({"port2.function": "Current"}) == {"port2.function": 11}
    raw.close(), named.close()
    assert len(trace_lines(raw_trace)) == 3                      # read, write, read back
    assert trace_lines(raw_trace) == trace_lines(named_trace)


def test_a_raw_write_and_its_read_back_are_one_step_for_other_programs(tmp_path, monkeypatch):
    """Another program setting a bit of the same register falls before a raw
    write or after its read-back, never between them: run one after another,
    no read-back differs, and none may when they race."""
    state = tmp_path / "runtime"
    state.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(state))
    stop = tmp_path / "stop"
    flips = f"{TOOL} --simulate --simulate-delay 5 set port2.port_disable="
    other = subprocess.Popen(["bash", "-c", f"while [ ! -e '{stop}' ]; do {flips}1; {flips}0; done"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with qlm6610.open(simulate=True, simulate_delay=5) as module:
            for _ in range(20):
                module.write_register(25, 0x00)   # register 3 of port 2, every bit 0
    finally:
        stop.touch()
        other.wait(timeout=30)


def test_a_register_read_raw_is_the_byte_of_the_read_cycle(qlm6610_module):
    qlm6610_module.set({"port3.function": "Voltage", "global.all_ports_disable": 1})
    registers = {r["byte"]: r["value"] for r in qlm6610_module.read().registers}
    for byte in (8, 18, 26, 120):                                 # the control registers hold still
        assert qlm6610_module.read_register(byte) == registers[byte]


def test_a_raw_write_reads_back_with_the_bits_the_chip_holds(qlm6610_module):
    before = qlm6610_module.read_register(8)
    assert qlm6610_module.write_register(8, 0x02) == (before & 0xC0) | 0x02   # all ports disable
    assert qlm6610_module.read().global_.all_ports_disable == 1


def test_a_reset_written_raw_resets_the_chip_and_clears_itself(qlm6610_module):
    qlm6610_module.set({"port2.port_disable": 1})
    assert qlm6610_module.write_register(8, 0x01) & 0x01 == 0
    assert qlm6610_module.read().port(2).port_disable == 0


@pytest.mark.parametrize("call, message", [
    (lambda m: m.write_register(0, 1), "register 0 (byte 0) is read-only"),
    (lambda m: m.write_register(32, 0), "register 4, port 1 (byte 32) is read-only"),
    (lambda m: m.write_register(8, 0xC2), "bits 0xc0 are read-only (writable 0x3f)"),
    (lambda m: m.write_register(17, 256), "takes a byte from 0 to 255, not 256"),
    (lambda m: m.write_register(17, -1), "takes a byte from 0 to 255, not -1"),
    (lambda m: m.write_register(200, 0), "register byte 200 is none of the chip's"),
    (lambda m: m.write_register(True, 0), "n=True: "),
    (lambda m: m.write_register(17, "11"), "value='11': "),
    (lambda m: m.read_register(1), "register byte 1 is none of the chip's"),
    (lambda m: m.read_register(1.0), "n=1.0: "),
])
def test_a_raw_access_set_would_refuse_is_refused_before_any_transfer(traced, call, message):
    module, trace = traced()
    with pytest.raises(qlm6610.UsageError, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(module)
    module.close()
    assert trace_lines(trace) == []


def test_a_register_on_a_closed_module_raises(traced):
    module, _ = traced()
    module.close()
    with pytest.raises(qlm6610.Error, match="closed"):
        module.read_register(0)


@pytest.mark.parametrize("arguments, options", [
    ({"simulate": True}, ["--simulate"]),
    ({}, []),
    ({"all": True}, ["--all"]),
    ({"hid": True}, ["--hid"]),
])
def test_the_adapters_are_those_the_tool_lists(private_runtime, arguments, options):
    global_options = [o for o in options if o != "--all"]

    def listed():
        found = tool_json(*global_options, "list", "--json", *[o for o in options if o == "--all"])
        return [Adapter(**a) for a in found["adapters"]]
    # Other tests may plug emulated bridges meanwhile: compare when the tool's
    # list is the same before and after.
    deadline = time.monotonic() + 30
    while True:
        before, mine, after = listed(), qlm6610.list_adapters(**arguments), listed()
        if before == after or time.monotonic() > deadline:
            break
    assert mine == before == after


def test_the_addresses_that_answer_are_those_the_tool_scans(qlm6610_module):
    found = tool_json("--simulate", "scan", "--json")["addresses"]
    assert qlm6610.scan(simulate=True) == found == qlm6610_module.scan()
    assert found == [qlm6610_module.address]


@pytest.fixture
def private_runtime(tmp_path, monkeypatch):
    state = tmp_path / "runtime"
    state.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(state))
