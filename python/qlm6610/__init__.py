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
        name. Fields are those `qlm6610 set --help` lists.
    Module.dump() -> dict
        The snapshot `qlm6610 dump` writes.
    Module.restore(snapshot, dry_run=False, force=False) -> [str]
        Writes the writable bits of the control registers from a snapshot
        (a dict, or a file's path), as `qlm6610 restore`; returns the lines
        it prints.
    Module.diff(snapshot, all=False) -> [Difference]
        The fields in which a snapshot and the chip differ.
    diff(a, b, all=False) -> [Difference]
        The fields in which two snapshots differ, as `qlm6610 diff A B`.
    Module.close()
        Releases the adapter; a Module is also a context manager.

READINGS
    Reading.time (an aware UTC datetime), .address, .chip_id, .revision,
    .global_ (register 1 and 15 bits by name), .ports (four Port), .registers
    (the bytes in read order), .failed_reads, .as_dict(). A Port has the
    tool's JSON names as attributes (port.function, port.detect_status,
    port.voltage.volts, ...) and power_class for the JSON's "class".

EXCEPTIONS
    Error                 everything the module raises: an adapter that
                          cannot be opened, a bus that does not answer
    UsageError            a field, value or option that the tool refuses;
                          also a ValueError. Nothing was written.
    SnapshotError         a snapshot that is malformed; also a UsageError
    ReadBackError         set or restore read back other than asked;
                          .values holds what was read back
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
    --qlm6610-address N.
"""
from __future__ import annotations

import builtins as _builtins
import datetime as _datetime
import json as _json
import os as _os
import tempfile as _tempfile
import time as _time
from typing import Any, Dict, Iterator, List, Mapping, NamedTuple, Optional, Union

from . import _native

__all__ = [
    "open", "diff", "Module", "Reading", "Port", "Difference",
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
    """The chip read back other than asked; `values` holds what it holds."""

    def __init__(self, message: str, values: Dict[str, int]):
        super().__init__(message)
        self.values = values


class Difference(NamedTuple):
    """One field in which two snapshots (or a snapshot and the chip) differ."""

    field: str
    a: str
    b: str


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
        return _Fields(value) if isinstance(value, dict) else value

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("readings are read-only")

    def __dir__(self) -> List[str]:
        back = {v: k for k, v in self._renamed.items()}
        return sorted(back.get(k, k) for k in self._data)

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self._data!r})"

    def as_dict(self) -> Dict[str, Any]:
        return _json.loads(_json.dumps(self._data))


class Port(_Fields):
    """One port of a reading: the tool's JSON names; `power_class` for "class"."""

    __slots__ = ()
    _renamed = {"power_class": "class", "power_class_code": "class_code"}


class Reading:
    """One read cycle of the module, as `qlm6610 read --json` prints it."""

    def __init__(self, data: Dict[str, Any]):
        self._data = data
        self.time = _datetime.datetime.fromisoformat(data["time"].replace("Z", "+00:00"))
        self.address: int = data["address"]
        self.chip_id: Optional[int] = data["chip"]["id"]
        self.revision: Optional[int] = data["chip"]["revision"]
        self.global_ = _Fields(data["global"])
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


def _differences(out: str) -> List[Difference]:
    found = []
    for line in out.splitlines():
        field, _, change = line.partition(": ")
        a, _, b = change.partition(" -> ")
        found.append(Difference(field, a, b))
    return found


def _run_diff(native: Any, paths: List[str], all: bool, files: List[_SnapshotFile]) -> List[Difference]:
    result = native.run(["diff", *paths] + (["--all"] if all else []))
    message = result.message
    for f in files:
        message = f.message(message)
    if result.status == _EXIT_OK:
        return []
    if result.status == _EXIT_FAILURE:
        return _differences(result.out)
    raise SnapshotError(message)


class Module:
    """An open QLM6610 module; see help(qlm6610)."""

    def __init__(self, native: Any):
        self._native = native

    # -- life --------------------------------------------------------------
    def close(self) -> None:
        """Releases the adapter. Further calls raise Error."""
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
        except _native.NativeError as e:
            raise Error(str(e)) from None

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

    # -- writing -----------------------------------------------------------
    def set(self, fields: Mapping[str, Union[int, str, bool]]) -> Dict[str, int]:
        """Writes named fields as `qlm6610 set`; returns each field as read back."""
        if not fields:
            raise UsageError("no field to set")
        arguments = [f"{name}={int(value) if isinstance(value, bool) else value}"
                     for name, value in fields.items()]
        if problem := _native.check_assignments(arguments):
            raise UsageError(problem)
        result = self._call(self._native.run, ["set", *arguments])
        values: Dict[str, int] = {}
        for line in result.out.splitlines():
            name, _, rest = line.partition("=")
            number = rest.split(" ", 1)[0].rstrip(",")
            values[name] = int(number, 0)
        if result.status == _EXIT_USAGE:
            raise UsageError(result.message)
        if result.status != _EXIT_OK:
            if values and "read back other than asked" in result.message:
                raise ReadBackError(result.message, values)
            raise Error(result.message)
        return values

    # -- snapshots ---------------------------------------------------------
    def dump(self) -> Dict[str, Any]:
        """The chip's snapshot, as `qlm6610 dump` writes it."""
        result = self._call(self._native.run, ["dump"])
        if result.status != _EXIT_OK:
            raise (UsageError if result.status == _EXIT_USAGE else Error)(result.message)
        return _json.loads(result.out)

    def restore(self, snapshot: _Snapshot, dry_run: bool = False, force: bool = False) -> List[str]:
        """Writes the control registers from a snapshot as `qlm6610 restore`."""
        with _SnapshotFile(snapshot) as f:
            args = ["restore", f.path] + (["--dry-run"] if dry_run else []) + (["--force"] if force else [])
            result = self._call(self._native.run, args)
            message = f.message(result.message)
        lines = result.out.splitlines()
        if result.status == _EXIT_USAGE:
            raise SnapshotError(message)
        if result.status != _EXIT_OK:
            if "read back other than asked" in message:
                raise ReadBackError(message, {})
            raise Error(message)
        return lines

    def diff(self, snapshot: _Snapshot, all: bool = False) -> List[Difference]:
        """The fields in which `snapshot` and the chip differ."""
        with _SnapshotFile(snapshot) as f:
            return self._call(_run_diff, self._native, [f.path], all, [f])


def open(simulate: bool = False, bus: Optional[Union[str, int]] = None, hid: bool = False,
         address: int = 1, trace: Optional[Union[str, "_os.PathLike[str]"]] = None,
         simulate_delay: float = 0) -> Module:
    """Opens a module as `qlm6610` does; see help(qlm6610)."""
    args: List[str] = []
    if simulate:
        args.append("--simulate")
    if bus is not None:
        args += ["--bus", str(bus)]
    if hid:
        args.append("--hid")
    args += ["--address", str(address)]
    if trace is not None:
        args += ["--trace", _os.fspath(trace)]
    if simulate_delay:
        args += ["--simulate-delay", str(simulate_delay)]
    try:
        return Module(_native.NativeModule(args))
    except ValueError as e:
        raise UsageError(str(e)) from None
    except _native.NativeError as e:
        raise Error(str(e)) from None


def diff(a: _Snapshot, b: _Snapshot, all: bool = False) -> List[Difference]:
    """The fields in which snapshots `a` and `b` differ, as `qlm6610 diff A B`."""
    native = _native.NativeModule([], False)
    with _SnapshotFile(a) as fa, _SnapshotFile(b) as fb:
        return _run_diff(native, [fa.path, fb.path], all, [fa, fb])
