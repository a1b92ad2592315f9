"""The simulated module's bench from Python: `Module.bench`.

Each method is one run of `qlm6610 bench` on the module: every argument is
checked first, and a bad one raises ValueError (UsageError) before anything
changes. A change goes into the module's shared state, so that a panel,
`qlm6610 watch` or an exporter on the same module sees it at its next read.
"""
from __future__ import annotations

import json as _json
import numbers as _numbers
import os as _os
from typing import Any, Callable, Dict, List, Mapping, Optional, Union

_KINDS = ("nothing", "pd", "legacy", "low-signature", "high-signature", "short")
_CLOCKS = ("wall", "frozen", "stepped", "speed")


def _number(name: str, value: Any, low: float, high: float, low_open: bool = False) -> str:
    if isinstance(value, bool) or not isinstance(value, _numbers.Real):
        raise ValueError(f"{name}={value!r}: a number is wanted")
    if not (low < value if low_open else low <= value) or value > high:
        above = "above " if low_open else ""
        raise ValueError(f"{name}={value!r}: out of range ({above}{low:g} to {high:g})")
    return repr(float(value)) if isinstance(value, float) else str(value)


def _whole(name: str, value: Any, low: int, high: int) -> str:
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise ValueError(f"{name}={value!r}: a whole number is wanted")
    if not low <= value <= high:
        raise ValueError(f"{name}={value!r}: out of range ({low} to {high})")
    return str(value)


def _port(port: Any) -> str:
    return "port" + _whole("port", port, 1, 4)


def _load(key: str, watts: Optional[float], milliamps: Optional[float], prefix: str = "") -> List[str]:
    if watts is not None and milliamps is not None:
        raise ValueError(f"{prefix}watts and {prefix}milliamps: give one, not both")
    if watts is not None:
        return [f"{key}.watts={_number(prefix + 'watts', watts, 0, 100, low_open=True)}"]
    if milliamps is not None:
        return [f"{key}.milliamps={_number(prefix + 'milliamps', milliamps, 0, 2000)}"]
    return []


class Bench:
    """What hangs on the simulated module's ports, its supply, room, bus and clock."""

    def __init__(self, run: Callable[..., Any]):
        # `run(arguments, file=None)` runs `qlm6610 bench ARGUMENTS --json` and
        # returns its document; `file` (path, name) is named so in messages.
        self._run = run

    # -- what is plugged in ------------------------------------------------
    def plug(self, port: int, pd_class: Optional[int] = 0, watts: Optional[float] = None,
             milliamps: Optional[float] = None, device: str = "pd",
             surge: Optional[Mapping[str, float]] = None,
             leaves_after: Optional[float] = None) -> Dict[str, Any]:
        """Plugs a device into `port` (1 to 4): by default a powered device
        ("pd") of class `pd_class` (0 to 4) drawing `watts` or `milliamps`;
        `device` may name "legacy", "low-signature", "high-signature",
        "short" or "nothing" instead. `surge` ({"every": s, "for": s, "watts"
        or "milliamps": between}) makes the load surge; `leaves_after` pulls
        the device out that many seconds after it is plugged in."""
        key = _port(port)
        if device not in _KINDS:
            raise ValueError(f"device={device!r}: one of {', '.join(_KINDS)}")
        args = [f"{key}={device}"]
        if device == "pd":
            if pd_class is not None:
                args.append(f"{key}.class={_whole('pd_class', pd_class, 0, 4)}")
        elif pd_class not in (None, 0):
            raise ValueError(f"pd_class={pd_class!r}: only a powered device (\"pd\") has a class")
        takes_load = device in ("pd", "legacy")
        if not takes_load and (watts, milliamps, surge, leaves_after) != (None, None, None, None):
            raise ValueError(f"device={device!r} draws no load of its own")
        args += _load(key, watts, milliamps)
        if surge is not None:
            unknown = set(surge) - {"every", "for", "watts", "milliamps"}
            if unknown:
                raise ValueError(f"surge: unknown key {sorted(unknown)[0]!r}")
            if "every" not in surge or "for" not in surge:
                raise ValueError("surge: 'every' and 'for' (seconds) are both needed")
            args.append(f"{key}.surge.every={_number('surge every', surge['every'], 0, 1e9, low_open=True)}")
            args.append(f"{key}.surge.for={_number('surge for', surge['for'], 0, 1e9)}")
            args += _load(f"{key}.surge", surge.get("watts"), surge.get("milliamps"), "surge ")
        if leaves_after is not None:
            args.append(f"{key}.leaves_after={_number('leaves_after', leaves_after, 0, 1e9, low_open=True)}")
        return self._run(args)

    def unplug(self, port: int) -> Dict[str, Any]:
        """Pulls out what is plugged into `port`: an open cable."""
        return self._run([f"{_port(port)}=nothing"])

    def short(self, port: int) -> Dict[str, Any]:
        """Shorts `port`'s pair: no signature, and a powered port overloads."""
        return self._run([f"{_port(port)}=short"])

    def legacy(self, port: int, watts: Optional[float] = None,
               milliamps: Optional[float] = None) -> Dict[str, Any]:
        """Plugs in a legacy device (no valid signature, found by its capacitance)."""
        return self.plug(port, pd_class=None, watts=watts, milliamps=milliamps, device="legacy")

    def bad_signature(self, port: int, too: str = "low") -> Dict[str, Any]:
        """A signature resistance too "low" or too "high": the port keeps searching."""
        if too not in ("low", "high"):
            raise ValueError(f"too={too!r}: 'low' or 'high'")
        return self._run([f"{_port(port)}={too}-signature"])

    # -- the module --------------------------------------------------------
    def supply(self, volts: float) -> Dict[str, Any]:
        """The port supply, V (below 45 or above 57 the chip shuts powered ports off)."""
        return self._run([f"supply_volts={_number('volts', volts, 0, 80)}"])

    def ambient(self, celsius: float) -> Dict[str, Any]:
        """The room's temperature, degrees C (from 140 the chip shuts down)."""
        return self._run([f"ambient_celsius={_number('celsius', celsius, -40, 150)}"])

    def bus(self, no_answer: Optional[bool] = None, failing: Optional[Mapping[int, int]] = None,
            loose_bits: Optional[Mapping[int, int]] = None, hang_ms: Optional[int] = None,
            transfer_ms: Optional[float] = None) -> Dict[str, Any]:
        """Breaks the bus: `no_answer`; `failing` {register byte: status} (0
        mends one); `loose_bits` {register byte: bits a write leaves at 0};
        `hang_ms` each transfer times out after that long (0: no more);
        `transfer_ms` each transfer takes that long."""
        args: List[str] = []
        if no_answer is not None:
            if not isinstance(no_answer, bool):
                raise ValueError(f"no_answer={no_answer!r}: True or False is wanted")
            args.append(f"bus.no_answer={'true' if no_answer else 'false'}")
        for name, table, high in (("failing", failing, 32767), ("loose_bits", loose_bits, 255)):
            for register, value in (table or {}).items():
                args.append(f"bus.{name}.{_whole(name + ' register byte', register, 0, 127)}="
                            f"{_whole(name + ' value', value, 0, high)}")
        if hang_ms is not None:
            args.append(f"bus.hang_ms={_whole('hang_ms', hang_ms, 0, 60000)}")
        if transfer_ms is not None:
            args.append(f"bus.transfer_ms={_number('transfer_ms', transfer_ms, 0, 100)}")
        if not args:
            raise ValueError("bus(): nothing to change")
        return self._run(args)

    # -- the clock ---------------------------------------------------------
    def clock(self, mode: str, step: Optional[float] = None,
              factor: Optional[float] = None) -> Dict[str, Any]:
        """How the module's time runs: "wall", "frozen", "stepped" (`step`
        seconds on at each read cycle) or "speed" (`factor` times the wall clock)."""
        if mode not in _CLOCKS:
            raise ValueError(f"mode={mode!r}: one of {', '.join(_CLOCKS)}")
        if (step is not None) != (mode == "stepped"):
            raise ValueError("step= goes with mode='stepped', and only with it")
        if (factor is not None) != (mode == "speed"):
            raise ValueError("factor= goes with mode='speed', and only with it")
        if mode == "stepped":
            return self._run([f"clock=stepped:{_number('step', step, 0, 3600, low_open=True)}"])
        if mode == "speed":
            return self._run([f"clock=speed:{_number('factor', factor, 0, 1000, low_open=True)}"])
        return self._run([f"clock={mode}"])

    def advance(self, seconds: float) -> Dict[str, Any]:
        """Moves the module's time on by `seconds`."""
        return self._run([f"advance={_number('seconds', seconds, 0, 1e9)}"])

    # -- the whole bench ---------------------------------------------------
    def reset(self) -> Dict[str, Any]:
        """The module as when first powered: today's bench, the wall clock, time 0."""
        return self._run(["--reset"])

    def start(self, scenario: Union[Mapping[str, Any], str, "_os.PathLike[str]"]) -> Dict[str, Any]:
        """Starts the module on a scenario (a dict, or a file's path) at time 0."""
        if isinstance(scenario, Mapping):
            import tempfile
            with tempfile.TemporaryDirectory(prefix="qlm6610-") as folder:
                path = _os.path.join(folder, "scenario.json")
                with open(path, "w") as f:
                    _json.dump(scenario, f)
                return self._run(["--scenario", path], file=(path, "scenario"))
        return self._run(["--scenario", _os.fspath(scenario)])

    def show(self) -> Dict[str, Any]:
        """The bench, the clock and the changes to come, as `qlm6610 bench --json`."""
        return self._run([])

    def __repr__(self) -> str:
        return "<qlm6610 bench: see help(qlm6610.Bench)>"
