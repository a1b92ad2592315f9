"""The qlm6610 package on the simulated module: readings as the tool prints
them, writes as `set` makes them, snapshots, errors and the adapter's life.
Run with `pytest -p qlm6610.pytest_plugin`; each test's module is its own."""
import datetime
import json
import os
import signal
import subprocess

import pytest

import qlm6610
from qlm6610 import Change, Difference, FieldValue

TOOL = os.environ.get("QLM6610_BINARY", "qlm6610")


def tool(*args):
    """(status, stdout, stderr) of the tool on the same simulated module."""
    done = subprocess.run([TOOL, "--simulate", *args], capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def private_state(tmp_path, monkeypatch):
    """A runtime directory of the test's own, for modules opened by hand."""
    state = tmp_path / "runtime"
    state.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(state))
    return tmp_path


def transfers(trace_path):
    """(code, register, data) of each byte write (1) in a trace file."""
    writes = []
    with open(trace_path) as f:
        for line in f:
            if not line.startswith("MiscCommand "):
                continue
            fields = dict(p.split("=", 1) for p in line.split(" -> ")[0].split()[1:])
            if fields["code"] == "1":
                writes.append((int(fields["register"]), int(fields["data"])))
    return writes


# --- Readings -----------------------------------------------------------------

def test_a_reading_has_the_common_values_as_attributes(qlm6610_module):
    r = qlm6610_module.read()
    assert r.time.tzinfo is not None and r.time.utcoffset() == datetime.timedelta(0)
    assert r.address == 1
    assert isinstance(r.chip_id, int) and isinstance(r.revision, int)
    assert [p.port for p in r.ports] == [1, 2, 3, 4]
    assert r.failed_reads == []
    for p in r.ports:
        assert isinstance(p.power_class, str) and p.power_class.startswith("Class")
        assert p.power_class == p.as_dict()["class"]
        assert isinstance(p.voltage.raw, int)
    assert "power_class" in dir(r.ports[0]) and "class" not in dir(r.ports[0])
    assert [p.power_class_code for p in r.ports] == [p.as_dict()["class_code"] for p in r.ports]
    with pytest.raises(AttributeError):
        r.ports[0].no_such_field


def test_a_port_by_its_number_is_the_lists_port(qlm6610_module):
    r = qlm6610_module.read()
    assert [r.port(n) for n in (1, 2, 3, 4)] == r.ports
    for wrong in (0, 5, -1, True):
        with pytest.raises(qlm6610.UsageError, match=f"port={wrong!r}: .* 1 to 4"):
            r.port(wrong)


def shape(value):
    """The keys and value types of a JSON document, values left out."""
    if isinstance(value, dict):
        return {k: shape(v) for k, v in value.items()}
    if isinstance(value, list):
        return [shape(v) for v in value]
    return type(value).__name__


def settled(document):
    """A reading without the values that move between two reads: the time, the
    measurements of a live module and the power made of them, and whether the
    converter is busy on a port (even a disabled port's temperature is sampled
    now and then: its flag changes every few tens of milliseconds)."""
    d = json.loads(json.dumps(document))
    del d["time"]
    for p in d["ports"]:
        for quantity in ("resistance", "voltage", "current", "temperature", "power"):
            p.pop(quantity)
        p.pop("a_to_d_active")
    d["registers"] = [r["byte"] for r in d["registers"]]
    return d


def test_as_dict_is_the_object_that_read_json_prints(qlm6610_module):
    # Ports switched off hold their states still while the two reads are made.
    qlm6610_module.set({"global.all_ports_disable": 1})
    mine = qlm6610_module.read().as_dict()
    status, out, err = tool("read", "--json")
    assert status == 0, err
    theirs = json.loads(out)
    assert list(mine) == list(theirs)
    assert shape(mine) == shape(theirs)
    assert settled(mine) == settled(theirs)


def test_disable_port_2_read_and_the_port_shows_disable(qlm6610_module):
    """Runs unchanged on the simulated module and on hardware."""
    assert qlm6610_module.set({"port2.port_disable": 1}) == {"port2.port_disable": 1}
    assert qlm6610_module.read().ports[1].detect_status == "Disable"
    qlm6610_module.set({"port2.port_disable": 0})


# --- Writes -------------------------------------------------------------------

def test_set_returns_what_the_chip_reads_back(qlm6610_module):
    assert qlm6610_module.set({"port2.function": "Current", "port3.port_disable": True}) == {
        "port2.function": 11, "port3.port_disable": 1}
    # A bit that clears itself is no failure: the chip has acted on it.
    assert qlm6610_module.set({"global.software_reset": 1}) == {"global.software_reset": 0}
    assert qlm6610_module.read().ports[1].function != "Current"   # the reset undid it


@pytest.mark.parametrize("fields, named", [
    ({"port2.class": 1}, "port2.class"),
    ({"port9.port_disable": 1}, "port9.port_disable"),
    ({"port2.port_disable": 2}, "port2.port_disable"),
    ({"port2.function": "Sideways"}, "Sideways"),
    ({"port1.port_disable": 0, "global.nonsense": 1}, "global.nonsense"),
])
def test_a_field_or_value_the_tool_refuses_is_a_value_error_before_any_write(
        private_state, fields, named):
    trace = private_state / "trace.log"
    with qlm6610.open(simulate=True, trace=trace) as module:
        with pytest.raises(ValueError, match=named.replace(".", r"\.")) as raised:
            module.set(fields)
        assert isinstance(raised.value, qlm6610.Error)
    assert transfers(trace) == []


def with_port2_disabled(module):
    snapshot = module.dump()
    for r in snapshot["registers"]:
        if r["byte"] == 25:                                # register 3 of port 2
            r["value"] |= 0x10
    return snapshot


@pytest.mark.parametrize("write, message", [
    (lambda m: m.set({"port2.port_disable": 1}), "1 of 1 fields read back other than asked"),
    (lambda m: m.set({"port2.port_disable": 1, "port2.class_power_limit_enable": 1}),
     "1 of 2 fields read back other than asked"),
    (lambda m: m.write_register(25, 0x12), "register byte 25 reads back 0x02, written 0x12"),
    (lambda m: m.restore(with_port2_disabled(m)), "1 of 1 registers read back other than written"),
])
def test_a_bit_that_does_not_stick_is_a_read_back_error_with_what_reads_back(
        qlm6610_module, write, message):
    qlm6610_module.bench.bus(loose_bits={25: 0x10})        # port2.port_disable never sticks
    with pytest.raises(qlm6610.ReadBackError, match=message) as raised:
        write(qlm6610_module)
    assert raised.value.values == {"port2.port_disable": 0}
    assert qlm6610_module.read().port(2).port_disable == 0


# --- Snapshots ----------------------------------------------------------------

def test_dump_diff_and_restore_round_trip(qlm6610_module, tmp_path):
    a = qlm6610_module.dump()
    assert a["type"] == "snapshot" and len(a["registers"]) == 51
    assert qlm6610_module.diff(a) == []

    qlm6610_module.set({"port2.function": "Current", "port3.port_disable": 1})
    b = qlm6610_module.dump()
    changed = qlm6610.diff(a, b)
    assert changed == [
        Difference("port2.function", FieldValue(1, "Discovery 1"), FieldValue(11, "Current")),
        Difference("port3.port_disable", FieldValue(0, None), FieldValue(1, None)),
    ]
    assert qlm6610_module.diff(a) == changed
    assert changed[0].b == "11 (Current)" and changed[0].b != "11"   # the texts they were
    # The records are the lines the tool prints for the same files.
    (tmp_path / "a.json").write_text(json.dumps(a))
    (tmp_path / "b.json").write_text(json.dumps(b))
    status, out, _ = tool("diff", str(tmp_path / "a.json"), str(tmp_path / "b.json"))
    assert status == 1
    assert out.splitlines() == [f"{d.field}: {d.a} -> {d.b}" for d in changed]

    planned = qlm6610_module.restore(a, dry_run=True)
    assert planned == [Change(d.field, d.b, d.a) for d in changed]
    assert qlm6610_module.diff(a) == changed          # a dry run writes nothing

    assert qlm6610_module.restore(a) == planned
    assert qlm6610_module.diff(a) == []
    assert qlm6610_module.restore(a) == []            # nothing left to change


def test_snapshots_are_files_too(qlm6610_module, tmp_path):
    path = tmp_path / "board.json"
    path.write_text(json.dumps(qlm6610_module.dump()))
    assert qlm6610.diff(path, str(path)) == []
    assert qlm6610_module.diff(path) == []


@pytest.mark.parametrize("snapshot", [
    {"type": "snapshot"},
    {"type": "reading", "format": 1},
    [],
])
def test_a_malformed_snapshot_is_refused_and_writes_nothing(qlm6610_module, snapshot):
    before = qlm6610_module.dump()
    with pytest.raises(qlm6610.SnapshotError, match="^snapshot"):
        qlm6610_module.restore(snapshot if isinstance(snapshot, dict) else {"x": snapshot})
    assert qlm6610_module.diff(before) == []


def test_a_snapshot_file_that_is_not_there_is_a_snapshot_error(qlm6610_module, tmp_path):
    with pytest.raises(qlm6610.SnapshotError, match="missing.json"):
        qlm6610.diff(tmp_path / "missing.json", qlm6610_module.dump())


# --- Opening, closing, watching ------------------------------------------------

@pytest.mark.parametrize("options, error", [
    ({"simulate": True, "address": 0}, qlm6610.UsageError),
    ({"simulate": True, "address": 32}, qlm6610.UsageError),
    ({"simulate": True, "bus": "3"}, qlm6610.UsageError),
    ({"bus": "/dev/no-such-i2c"}, qlm6610.Error),
])
def test_a_module_that_cannot_be_opened_raises(private_state, options, error):
    with pytest.raises(error) as raised:
        qlm6610.open(**options)
    assert str(raised.value) and "\n" not in str(raised.value)


def test_a_closed_module_raises_and_closing_twice_is_harmless(private_state):
    module = qlm6610.open(simulate=True)
    with module:
        assert not module.closed
    assert module.closed
    module.close()
    with pytest.raises(qlm6610.Error, match="closed"):
        module.read()


def test_watch_yields_count_readings_and_stops_when_the_loop_is_left(qlm6610_module):
    times = [r.time for r in qlm6610_module.watch(interval=0.01, count=3)]
    assert len(times) == 3 and times == sorted(times)
    for taken, _ in enumerate(qlm6610_module.watch(interval=0.01), start=1):
        if taken == 2:
            break
    assert not qlm6610_module.closed


@pytest.mark.parametrize("arguments, named", [
    ({"count": 0}, "count=0"),
    ({"count": -3}, "count=-3"),
    ({"interval": 0}, "interval=0"),
    ({"interval": -0.5}, "interval=-0.5"),
])
def test_a_watch_that_cannot_run_is_refused_at_the_call(private_state, arguments, named):
    trace = private_state / "trace.log"
    with qlm6610.open(simulate=True, trace=trace) as module:
        with pytest.raises(qlm6610.UsageError, match=f"^{named}: "):
            module.watch(**arguments)       # not at the first reading
    assert "MiscCommand" not in trace.read_text()


def test_an_interrupt_during_watch_leaves_the_adapter_closed(qlm6610_module):
    # The interrupt arrives while the watch waits for its next reading: the
    # alarm looks again soon while the program is outside the package (a loaded
    # machine may take long to get the loop that far).
    def interrupt_in_watch(signum, frame):
        if frame is not None and frame.f_code.co_filename == qlm6610.__file__:
            os.kill(os.getpid(), signal.SIGINT)
        else:
            signal.setitimer(signal.ITIMER_REAL, 0.01)
    previous = signal.signal(signal.SIGALRM, interrupt_in_watch)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in qlm6610_module.watch(interval=30):
                pass
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert qlm6610_module.closed


def test_the_manual_has_its_sections():
    assert qlm6610.__doc__.startswith("qlm6610 - ")
    for section in ("SYNOPSIS", "DESCRIPTION", "READINGS", "EXCEPTIONS", "PYTEST"):
        assert f"\n{section}\n" in qlm6610.__doc__
