"""qlm6610 - the QLM6610 evaluation module from Python

SYNOPSIS
    import qlm6610

    with qlm6610.open(simulate=True) as module:
        module.set({"port2.port_disable": 1})
        reading = module.read()
        print(reading.ports[1].detect_status)        # "Disable"

DESCRIPTION
    The QLM6610 is a four-port power-over-Ethernet power-sourcing controller
    on the I2C bus of a USB-to-I2C bridge. This package reads, watches and
    sets it through the same backends and chip model as the command-line
    tool `qlm6610` and the panel: every value here is what `qlm6610 read
    --json` prints for the same bytes, every write is what `qlm6610 set`
    does, and the errors carry the tool's one-line messages.

    open(simulate=False, bus=None, hid=False, address=1, trace=None,
         simulate_delay=0)
        Opens a module as the tool does and returns a Module. With no
        argument the first free USB-to-I2C bridge of the kernel's i2c-dev;
        bus names one ("/dev/i2c-3", "3", or its adapter name); hid=True
        takes CP2112 and MCP2221 bridges through hidraw (bus then names a
        bridge by serial number or path); simulate=True the simulated
        module that every program of the user shares. address is the
        chip's 7-bit I2C address, 1 to 31. trace names a file that gets one
        line per adapter call. simulate_delay makes each transfer of the
        simulated module take that many milliseconds, as a slow bridge.

    Module.read() -> Reading
        One read cycle: the panel's 51 reads, decoded. A read that failed
        leaves None where its values would be; Reading.failed_reads names
        the register bytes.
    Module.watch(interval=1.0, count=None) -> iterator of Reading
        A reading every interval seconds, count of them or until the loop
        is left. An interval or count that cannot run is refused at the
        call (UsageError), before anything is read.
    Module.set({"FIELD": VALUE, ...}) -> {"FIELD": VALUE read back}
        Writes named fields of the control registers as `qlm6610 set`: a
        software reset first, each register read, written once and read
        back. Values are numbers (0x0b is fine as a string) or a function's
        name. help(qlm6610.Module.set) lists the fields.
    Module.read_register(n) -> int
        One byte read of register byte n (register number x 8 + port index,
        as Reading.registers has them).
    Module.write_register(n, value) -> int
        Writes a control register's byte as set writes one (read, written,
        read back) and returns what reads back.
        A register no field writes, or bits of value that none writes, are
        refused as set refuses them (UsageError), before anything is sent.
    Module.dump() -> dict
        The snapshot `qlm6610 dump` writes.
    Module.restore(snapshot, dry_run=False, force=False) -> [Change]
        Writes the writable bits of the control registers from a snapshot
        (a dict, or a file's path), as `qlm6610 restore`; returns the fields
        it changed, each Change(field, before, after) ([] when the chip
        held the snapshot's settings already); with dry_run=True the ones it
        would change, sending nothing.
    Module.diff(snapshot, all=False) -> [Difference]
        The fields in which a snapshot and the chip differ: each
        Difference(field, a, b), a and b FieldValue(number, text) with the
        text of a code (None for a plain number); str() of one is the
        tool's "11 (Current)".
    diff(a, b, all=False) -> [Difference]
        The fields in which two snapshots differ, as `qlm6610 diff A B`.
    Module.scan() -> [int]
        The addresses 1 to 31 that answer on the module's adapter.
    scan(simulate=False, bus=None, hid=False) -> [int]
        The same on the adapter that open() with these arguments would take.
    list_adapters(simulate=False, hid=False, all=False) -> [Adapter]
        The adapters open() would choose from, as `qlm6610 list`: each
        Adapter(name, node, adapter, usb); all=True every I2C bus.
    Module.close()
        Releases the adapter; a Module is also a context manager.

SIMULATED BENCH
    Module.bench (a Bench) sets up the simulated module as `qlm6610 bench`
    does, in the state every program on the module shares; each call checks
    its arguments first (ValueError, nothing changed) and returns the bench
    as `qlm6610 bench --json` prints it:
        plug(port, pd_class=0, watts=None, milliamps=None, device="pd",
             surge=None, leaves_after=None), unplug(port), short(port),
        legacy(port, ...), bad_signature(port, too="low"), supply(volts),
        ambient(celsius), bus(no_answer=, failing=, loose_bits=, hang_ms=,
        transfer_ms=), clock(mode, step=, factor=), advance(seconds),
        reset(), start(scenario), show()
    With clock("frozen") the module's time moves only by advance(), so a
    test neither waits nor depends on the machine's speed.

READINGS
    reading.time (an aware UTC datetime), reading.address, reading.chip_id,
    reading.revision, reading.global_ (register 1 and 15 bits by name),
    reading.ports (the four Port), reading.port(n) (the Port of number n,
    1 to 4), reading.registers (the bytes in read order, each {"byte",
    "value"}), reading.failed_reads (the bytes whose read failed; their
    values are None), reading.as_dict() (read --json's object). A value
    whose read failed is None.

{reading_keys}

EXCEPTIONS
    Error                 everything the module raises: an adapter that
                          cannot be opened, a bus that does not answer
    UsageError            a field, value or argument that the tool refuses,
                          named as Python has it (address=40); also a
                          ValueError. Nothing was written.
    SnapshotError         a snapshot that is malformed; also a UsageError
    ReadBackError         set, restore or write_register read back other
                          than asked: .values holds each field that differs
                          as read back ({"port2.port_disable": 0})
    KeyboardInterrupt during a read or watch leaves the adapter closed.

THREADS AND PROCESSES
    A Module may be shared between threads: its calls run one at a time, in
    the order they come, each whole (what set() returns is its own read
    back); close() waits for the call in flight, and calls after it raise
    Error. A Module belongs to the process that opened it: in a child made
    by fork() every call raises Error saying so, and close() (or leaving a
    with block) there lets go of the child's copy without touching the
    parent's adapter. A child opens a module of its own.

PYTEST
    `pytest -p qlm6610.pytest_plugin` (or the installed entry point) gives
    the fixture qlm6610_module: a simulated module of the test's own, or the
    hardware named by --qlm6610-bus BUS / --qlm6610-hid and
    --qlm6610-address N. The simulated one starts on a frozen clock with its
    ports powered, on the bench of @pytest.mark.qlm6610_bench(ports=...,
    supply=..., clock=..., scenario=...) or of the fixture's argument; the
    fixture qlm6610_scenario(scenario) starts it on a scenario.
"""
from __future__ import annotations

import builtins as _builtins
import datetime as _datetime
import json as _json
import os as _os
import re as _re
import tempfile as _tempfile
import textwrap as _textwrap
import time as _time
from typing import Any, Dict, Iterator, List, Mapping, NamedTuple, Optional, Tuple, Union

from . import _bench, _native
from ._bench import Bench

__all__ = [
    "open", "diff", "scan", "list_adapters", "Module", "Bench", "Reading", "Port", "Global",
    "Measurement", "FieldValue", "Difference", "Change", "Adapter",
    "Error", "UsageError", "SnapshotError", "ReadBackError", "__version__",
]
__version__ = _native.version()

# The tool's exit statuses.
_EXIT_OK, _EXIT_FAILURE, _EXIT_USAGE = 0, 1, 2


class Error(Exception):
    """Raised by qlm6610: the tool's one-line message of what went wrong."""


class UsageError(Error, ValueError):
    """A field, value, option or file that the tool refuses; nothing was written."""


class SnapshotError(UsageError):
    """A snapshot that is malformed, or a snapshot file that cannot be read."""


class ReadBackError(Error):
    """The chip read back other than asked; `values` holds each differing
    field as it reads back."""

    def __init__(self, message: str, values: Dict[str, int]):
        super().__init__(message)
        self.values = values


class FieldValue(NamedTuple):
    """A field's value: the number, and the text of its code (None where the
    field's values are plain numbers). str() is the tool's "11 (Current)"."""

    number: int
    text: Optional[str]

    def __str__(self) -> str:
        return str(self.number) if self.text is None else f"{self.number} ({self.text})"

    # Equal to its text too, as Difference's a and b were texts before.
    def __eq__(self, other: object) -> bool:
        return str(self) == other if isinstance(other, str) else tuple.__eq__(self, other)

    def __ne__(self, other: object) -> bool:
        return not self == other

    __hash__ = tuple.__hash__


def _field_value(data: Mapping[str, Any]) -> FieldValue:
    return FieldValue(data["number"], data["text"])


class Difference(NamedTuple):
    """One field in which two snapshots (or a snapshot and the chip) differ."""

    field: str
    a: FieldValue
    b: FieldValue


class Change(NamedTuple):
    """One field that restore() changed (or, in a dry run, would change)."""

    field: str
    before: FieldValue
    after: FieldValue


class Adapter(NamedTuple):
    """An adapter as `qlm6610 list` shows it: its name, its device node (None
    for a bridge without one), the adapter's own name and whether it is USB."""

    name: str
    node: Optional[str]
    adapter: str
    usb: bool


# -- the tool's options as Python's arguments ---------------------------------

# (keyword, the tool's option, a flag): open()'s arguments and the methods'
# that stand for an option of the tool, to build command lines and to say the
# tool's messages in Python's terms.
_ARGUMENTS: Tuple[Tuple[str, str, bool], ...] = (
    ("simulate", "--simulate", True), ("bus", "--bus", False), ("hid", "--hid", True),
    ("address", "--address", False), ("trace", "--trace", False),
    ("simulate_delay", "--simulate-delay", False),
    ("dry_run", "--dry-run", True), ("force", "--force", True), ("all", "--all", True),
)
_BY_OPTION = {option: (keyword, flag) for keyword, option, flag in _ARGUMENTS}


def _python_terms(message: str, given: Mapping[str, Any]) -> str:
    """The tool's message with its options named as the caller gave them:
    "address=40: takes a 7-bit address from 1 to 31" for the tool's "--address
    takes a 7-bit address from 1 to 31, not '40'"."""
    def value_taken(m: "_re.Match[str]") -> str:
        keyword, _ = _BY_OPTION[m.group(1)]
        value = given.get(keyword, m.group(3))
        return f"{keyword}={value!r}: takes {m.group(2)}"
    options = "|".join(_re.escape(o) for o in sorted(_BY_OPTION, key=len, reverse=True))
    message = _re.sub(rf"^({options}) takes (.*), not '(.*)'$", value_taken, message)
    message = message.replace("'qlm6610 set --help'", "help(qlm6610.Module.set)")

    def named(m: "_re.Match[str]") -> str:
        keyword, flag = _BY_OPTION[m.group(0)]
        return f"{keyword}=True" if flag else keyword
    return _re.sub(rf"(?<![\w-])({options})(?![\w-])", named, message)


def _command_line(**arguments: Any) -> List[str]:
    """The tool's options for the arguments given (those not None, False or 0)."""
    args: List[str] = []
    for keyword, option, flag in _ARGUMENTS:
        value = arguments.get(keyword)
        if value is None or value is False or (keyword == "simulate_delay" and not value):
            continue
        args += [option] if flag else [option, _os.fspath(value) if keyword == "trace" else str(value)]
    return args


# -- readings -----------------------------------------------------------------

class _Fields:
    """Read-only attributes over one object of the tool's JSON."""

    __slots__ = ("_data",)
    _renamed: Dict[str, str] = {}

    def __init__(self, data: Mapping[str, Any]):
        object.__setattr__(self, "_data", data)

    def __getattr__(self, name: str) -> Any:
        key = self._renamed.get(name, name)
        try:
            value = self._data[key]
        except KeyError:
            raise AttributeError(name) from None
        return Measurement(value) if isinstance(value, dict) else value

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("readings are read-only")

    def __dir__(self) -> List[str]:
        return _attribute_names(type(self), self._data)

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self._data!r})"

    def as_dict(self) -> Dict[str, Any]:
        return _json.loads(_json.dumps(self._data))


def _attribute_names(kind: type, data: Mapping[str, Any]) -> List[str]:
    back = {v: k for k, v in getattr(kind, "_renamed", {}).items()}
    return [back.get(k, k) for k in data]


class Measurement(_Fields):
    """One measurement of a port: raw, active and its converted values (or a
    port's power in watts)."""

    __slots__ = ()


class Global(_Fields):
    """Register 1 and 15 bits by name."""

    __slots__ = ()


class Port(_Fields):
    """One port of a reading: the tool's JSON names; `power_class` for "class"."""

    __slots__ = ()
    _renamed = {"power_class": "class", "power_class_code": "class_code"}


def _reading_keys() -> str:
    """The attributes of a reading's parts, as the tool's JSON has them, for
    the manual."""
    data = _json.loads(_native.reading_keys_json())
    port = data["ports"][0]
    plain = [k for k in _attribute_names(Port, port) if not isinstance(port[Port._renamed.get(k, k)], dict)]
    measured = [f"{k}.{m}" for k, v in port.items() if isinstance(v, dict) for m in v]

    def listed(title: str, prefix: str, names: List[str]) -> str:
        return f"    {title}\n" + _textwrap.fill(
            ", ".join(f"{prefix}.{n}" for n in names), width=76, initial_indent=" " * 6,
            subsequent_indent=" " * 6, break_on_hyphens=False, break_long_words=False)
    return "\n\n".join([
        listed("reading.global_ (Global):", "global_", list(data["global"])),
        listed("A Port, as port = reading.port(1), the tool's JSON keys (power_class and\n"
               "    power_class_code for its \"class\" and \"class_code\"):", "port", plain),
        listed("Its measurements (Measurement):", "port", measured),
    ])


class Reading:
    """One read cycle of the module, as `qlm6610 read --json` prints it."""

    def __init__(self, data: Dict[str, Any]):
        self._data = data
        self.time = _datetime.datetime.fromisoformat(data["time"].replace("Z", "+00:00"))
        self.address: int = data["address"]
        self.chip_id: Optional[int] = data["chip"]["id"]
        self.revision: Optional[int] = data["chip"]["revision"]
        self.global_ = Global(data["global"])
        self.ports: List[Port] = [Port(p) for p in data["ports"]]
        self.registers: List[Dict[str, Any]] = data["registers"]
        self.failed_reads: List[int] = [r["byte"] for r in data["registers"] if r["value"] is None]

    def port(self, number: int) -> Port:
        """The port of this number, as the module's labels count them (1 to 4):
        reading.port(2) is reading.ports[1]."""
        for p in self.ports:
            if p.port == number and not isinstance(number, bool):
                return p
        numbers = [p.port for p in self.ports]
        raise UsageError(f"port={number!r}: the ports are numbered {numbers[0]} to {numbers[-1]}")

    def as_dict(self) -> Dict[str, Any]:
        """The object that `qlm6610 read --json` prints, key for key."""
        return _json.loads(_json.dumps(self._data))

    def __repr__(self) -> str:
        failed = f", {len(self.failed_reads)} failed reads" if self.failed_reads else ""
        return f"<Reading of address {self.address} at {self.time.isoformat()}{failed}>"


# -- snapshots ----------------------------------------------------------------

_Snapshot = Union[Mapping[str, Any], str, "_os.PathLike[str]"]


class _SnapshotFile:
    """A snapshot given as a dict, as a file of its own for the tool's commands."""

    def __init__(self, snapshot: _Snapshot):
        self._dir: Optional[_tempfile.TemporaryDirectory] = None
        if isinstance(snapshot, Mapping):
            self._dir = _tempfile.TemporaryDirectory(prefix="qlm6610-")
            self.path = _os.path.join(self._dir.name, "snapshot.json")
            with _builtins.open(self.path, "w") as f:
                _json.dump(snapshot, f)
            self.name = "snapshot"
        else:
            self.path = _os.fspath(snapshot)
            self.name = self.path

    def message(self, text: str) -> str:
        # The tool names the file; a dict's file is ours, not the caller's.
        return text.replace(self.path, self.name) if self._dir else text

    def __enter__(self) -> "_SnapshotFile":
        return self

    def __exit__(self, *exc: Any) -> None:
        if self._dir:
            self._dir.cleanup()


def _run_diff(native: Any, paths: List[str], all: bool, files: List[_SnapshotFile]) -> List[Difference]:
    result = native.run(["diff", *paths] + (["--all"] if all else []))
    message = _python_terms(result.message, {"all": all})
    for f in files:
        message = f.message(message)
    if result.status == _EXIT_OK:
        return []
    if result.status == _EXIT_FAILURE:
        return [Difference(d["field"], _field_value(d["a"]), _field_value(d["b"]))
                for d in _json.loads(result.results)]
    raise SnapshotError(message)


# -- the module ---------------------------------------------------------------

class Module:
    """An open QLM6610 module; see help(qlm6610)."""

    def __init__(self, native: Any):
        self._native = native

    # -- life --------------------------------------------------------------
    def close(self) -> None:
        """Releases the adapter, once the call in flight is done. Further
        calls raise Error."""
        self._native.close()

    @property
    def closed(self) -> bool:
        return self._native.closed

    @property
    def adapter(self) -> str:
        """The adapter's name, as `qlm6610 list` shows it."""
        return self._native.adapter_name

    @property
    def address(self) -> int:
        """The chip's 7-bit I2C address."""
        return self._native.address

    def __enter__(self) -> "Module":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"on {self.adapter!r}"
        return f"<qlm6610.Module at address {self.address} {state}>"

    def _call(self, call: Any, *args: Any) -> Any:
        try:
            return call(*args)
        except KeyboardInterrupt:
            self.close()
            raise
        except _native.NativeUsageError as e:
            raise UsageError(str(e)) from None
        except _native.NativeError as e:
            raise Error(str(e)) from None

    def _run(self, args: List[str], given: Mapping[str, Any]) -> Any:
        """A command of the tool on this module, its messages in Python's terms."""
        result = self._call(self._native.run, args)
        return result, _python_terms(result.message, given)

    # -- reading -----------------------------------------------------------
    def read(self) -> Reading:
        """One read cycle, decoded (failed reads as None)."""
        try:
            return Reading(_json.loads(self._call(self._native.read_json)))
        except KeyboardInterrupt:
            self.close()
            raise

    def watch(self, interval: float = 1.0, count: Optional[int] = None) -> Iterator[Reading]:
        """Yields a reading every `interval` seconds, `count` of them or for ever."""
        # Checked here, at the call, not at the first reading.
        if interval <= 0:
            raise UsageError(f"interval={interval!r}: the interval must be more than 0 seconds")
        if count is not None and count < 1:
            raise UsageError(f"count={count!r}: the count must be at least 1")
        return self._readings(interval, count)

    def _readings(self, interval: float, count: Optional[int]) -> Iterator[Reading]:
        taken = 0
        next_time = _time.monotonic()
        try:
            while count is None or taken < count:
                yield self.read()
                taken += 1
                if count is not None and taken >= count:
                    break
                next_time += interval
                delay = next_time - _time.monotonic()
                if delay > 0:
                    _time.sleep(delay)
                else:
                    next_time = _time.monotonic()  # a slow bus: keep the interval from now
        except KeyboardInterrupt:
            self.close()
            raise

    def scan(self) -> List[int]:
        """The 7-bit addresses 1 to 31 that answer on this module's adapter."""
        return _scan_on(self._call, self._native, {})

    def read_register(self, n: int) -> int:
        """One byte read of register byte `n` (register number x 8 + port index)."""
        return self._call(self._native.read_register, _register_number(n))

    def write_register(self, n: int, value: int) -> int:
        """Writes control register byte `n` as set writes one; returns what reads back."""
        written = self._call(self._native.write_register, _register_number(n), _register_number(value, "value"))
        if differing := _json.loads(written.differing):
            fields = ", ".join(f"{k}={v}" for k, v in differing.items())
            raise ReadBackError(f"register byte {n} reads back 0x{written.read_back:02x}, "
                                f"written 0x{value:02x}: {fields}", differing)
        return written.read_back

    # -- the simulated bench -----------------------------------------------
    @property
    def bench(self) -> "_bench.Bench":
        """The simulated module's bench and clock; see help(qlm6610.Bench)."""
        return _bench.Bench(self._run_bench)

    def _run_bench(self, args: List[str], file: Optional[Any] = None) -> Dict[str, Any]:
        result = self._call(self._native.run, ["bench", *args, "--json"])
        message = result.message.replace(file[0], file[1]) if file else result.message
        if result.status == _EXIT_USAGE:
            raise UsageError(message)
        if result.status != _EXIT_OK:
            raise Error(message)
        return _json.loads(result.out)

    # -- writing -----------------------------------------------------------
    def set(self, fields: Mapping[str, Union[int, str, bool]]) -> Dict[str, int]:
        """Writes named fields as `qlm6610 set`; returns each field as read back."""
        if not fields:
            raise UsageError("no field to set")
        arguments = [f"{name}={int(value) if isinstance(value, bool) else value}"
                     for name, value in fields.items()]
        if problem := _native.check_assignments(arguments):
            raise UsageError(_python_terms(problem, {}))
        result, message = self._run(["set", *arguments], {})
        found = _json.loads(result.results)
        values = {r["field"]: r["read_back"]["number"] for r in found}
        if result.status == _EXIT_USAGE:
            raise UsageError(message)
        if result.status != _EXIT_OK:
            differing = {r["field"]: r["read_back"]["number"] for r in found
                         if r["read_back"] != r["asked"] and not r["clears_itself"]}
            if differing:
                raise ReadBackError(message, differing)
            raise Error(message)
        return values

    # -- snapshots ---------------------------------------------------------
    def dump(self) -> Dict[str, Any]:
        """The chip's snapshot, as `qlm6610 dump` writes it."""
        result, message = self._run(["dump"], {})
        if result.status != _EXIT_OK:
            raise (UsageError if result.status == _EXIT_USAGE else Error)(message)
        return _json.loads(result.out)

    def restore(self, snapshot: _Snapshot, dry_run: bool = False, force: bool = False) -> List[Change]:
        """Writes the control registers from a snapshot as `qlm6610 restore`;
        returns the fields it changed (with dry_run, would change)."""
        with _SnapshotFile(snapshot) as f:
            args = ["restore", f.path] + _command_line(dry_run=dry_run, force=force)
            result, message = self._run(args, {"dry_run": dry_run, "force": force})
            message = f.message(message)
        registers = _json.loads(result.results)
        if result.status == _EXIT_USAGE:
            raise SnapshotError(message)
        if result.status != _EXIT_OK:
            differing = {k: v for r in registers for k, v in r["differing"].items()}
            if differing:
                raise ReadBackError(message, differing)
            raise Error(message)
        return [Change(c["field"], _field_value(c["before"]), _field_value(c["after"]))
                for r in registers for c in r["changes"]]

    def diff(self, snapshot: _Snapshot, all: bool = False) -> List[Difference]:
        """The fields in which `snapshot` and the chip differ."""
        with _SnapshotFile(snapshot) as f:
            return self._call(_run_diff, self._native, [f.path], all, [f])


def _register_number(n: Any, name: str = "n") -> int:
    if isinstance(n, bool) or not isinstance(n, int):
        raise UsageError(f"{name}={n!r}: a register byte and its value are whole numbers")
    return n


def _scan_on(call: Any, native: Any, given: Mapping[str, Any]) -> List[int]:
    result = call(native.run, ["scan", "--json"])
    if result.status == _EXIT_USAGE:
        raise UsageError(_python_terms(result.message, given))
    if not result.out:  # the adapter could not be opened
        raise Error(_python_terms(result.message, given))
    return list(_json.loads(result.out)["addresses"])


def _native_call(call: Any, *args: Any) -> Any:
    try:
        return call(*args)
    except ValueError as e:
        raise UsageError(str(e)) from None
    except _native.NativeError as e:
        raise Error(str(e)) from None


def open(simulate: bool = False, bus: Optional[Union[str, int]] = None, hid: bool = False,
         address: int = 1, trace: Optional[Union[str, "_os.PathLike[str]"]] = None,
         simulate_delay: float = 0) -> Module:
    """Opens a module as `qlm6610` does; see help(qlm6610)."""
    given = dict(simulate=simulate, bus=bus, hid=hid, address=address, trace=trace,
                 simulate_delay=simulate_delay)
    try:
        return Module(_native.NativeModule(_command_line(**given)))
    except ValueError as e:
        raise UsageError(_python_terms(str(e), given)) from None
    except _native.NativeError as e:
        raise Error(_python_terms(str(e), given)) from None


def scan(simulate: bool = False, bus: Optional[Union[str, int]] = None, hid: bool = False) -> List[int]:
    """The 7-bit addresses 1 to 31 that answer on the adapter open() would take."""
    given = dict(simulate=simulate, bus=bus, hid=hid)
    try:
        native = _native.NativeModule(_command_line(**given), False)
    except ValueError as e:
        raise UsageError(_python_terms(str(e), given)) from None
    return _scan_on(_native_call, native, given)


def list_adapters(simulate: bool = False, hid: bool = False, all: bool = False) -> List[Adapter]:
    """The adapters open() would choose from, as `qlm6610 list`."""
    given = dict(simulate=simulate, hid=hid, all=all)
    try:
        native = _native.NativeModule(_command_line(simulate=simulate, hid=hid), False)
    except ValueError as e:
        raise UsageError(_python_terms(str(e), given)) from None
    result = _native_call(native.run, ["list", "--json"] + _command_line(all=all))
    if result.status != _EXIT_OK:
        raise (UsageError if result.status == _EXIT_USAGE else Error)(_python_terms(result.message, given))
    return [Adapter(a["name"], a["node"], a["adapter"], a["usb"])
            for a in _json.loads(result.out)["adapters"]]


def diff(a: _Snapshot, b: _Snapshot, all: bool = False) -> List[Difference]:
    """The fields in which snapshots `a` and `b` differ, as `qlm6610 diff A B`."""
    native = _native.NativeModule([], False)
    with _SnapshotFile(a) as fa, _SnapshotFile(b) as fb:
        return _run_diff(native, [fa.path, fb.path], all, [fa, fb])


# The manual names what the C++ side has: the reading's keys and set's fields.
__doc__ = (__doc__ or "").replace("{reading_keys}", _reading_keys())
Module.set.__doc__ = (Module.set.__doc__ or "") + "\n\n" + _native.settable_fields_help()
