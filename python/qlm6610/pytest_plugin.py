"""pytest plugin of qlm6610: the fixtures `qlm6610_module` and `qlm6610_scenario`.

Load it with `pytest -p qlm6610.pytest_plugin`, or let the installed entry
point load it. By default each test gets a simulated module of its own, in a
private state directory, so that no test sees another's settings; with
`--qlm6610-bus BUS` or `--qlm6610-hid` (and `--qlm6610-address N`) the tests
run on that hardware instead, unchanged.

The simulated module starts on the bench the test chooses, with the marker
`@pytest.mark.qlm6610_bench(...)` or as the fixture's argument
(`@pytest.mark.parametrize("qlm6610_module", [{...}], indirect=True)`):

    ports={2: {"pd_class": 4, "watts": 25.5}, 3: "short"}   Bench.plug's
                  arguments, or a device's name ("nothing", "legacy", ...)
    supply=44, ambient=30, bus={"failing": {32: 5}}         the module
    clock="frozen" (the default), "wall", ("stepped", 1), ("speed", 10)
    powered=True  (the default) the ports are already powered: the module's
                  time is 2 s on, so a test starts where it means to
    scenario=PATH or dict   start on a scenario instead (its own clock)

A test that chooses a bench (an empty marker says it needs one) is skipped on
hardware: the bench is the simulated module's.
"""
from __future__ import annotations

import os
import tempfile
from typing import Any, Callable, Dict, Iterator, Mapping, Optional, Union

import pytest

import qlm6610


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("qlm6610", "QLM6610 evaluation module")
    group.addoption("--qlm6610-bus", metavar="BUS", default=None,
                    help="run on the module on this bus (i2c-dev node, number or name; "
                         "with --qlm6610-hid a bridge's serial number or path)")
    group.addoption("--qlm6610-hid", action="store_true", default=False,
                    help="run on a module behind a CP2112 or MCP2221 HID bridge")
    group.addoption("--qlm6610-address", metavar="N", type=int, default=1,
                    help="the chip's 7-bit I2C address (default 1)")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "qlm6610_bench(ports=, supply=, ambient=, bus=, clock=, powered=, scenario=): "
                   "the simulated bench the qlm6610_module fixture starts on")


# The module's time a bench starts at: every port's discovery, classification
# and ramp is done (a legacy device's takes longest, 1.6 s).
_POWERED_SECONDS = 2.0
_BENCH_KEYS = {"ports", "supply", "ambient", "bus", "clock", "powered", "scenario"}


def _chosen_bench(request: pytest.FixtureRequest) -> Optional[Dict[str, Any]]:
    """The bench a test chose (a marker, even an empty one, or an argument); None: none."""
    chosen: Dict[str, Any] = {}
    marker = request.node.get_closest_marker("qlm6610_bench")
    param = getattr(request, "param", None)
    if marker is None and param is None:
        return None
    if marker is not None:
        if marker.args:
            raise qlm6610.UsageError("qlm6610_bench takes its settings by name (ports=..., supply=...)")
        chosen.update(marker.kwargs)
    if param is not None:
        if not isinstance(param, Mapping):
            raise qlm6610.UsageError(f"qlm6610_module's argument is a bench's settings (a dict), not {param!r}")
        chosen.update(param)
    unknown = set(chosen) - _BENCH_KEYS
    if unknown:
        raise qlm6610.UsageError(f"qlm6610_bench: unknown setting {sorted(unknown)[0]!r} "
                                 f"(one of {', '.join(sorted(_BENCH_KEYS))})")
    return chosen


def _set_up(module: qlm6610.Module, chosen: Mapping[str, Any]) -> None:
    bench = module.bench
    if "scenario" in chosen:
        bench.start(chosen["scenario"])
        return
    clock = chosen.get("clock", "frozen")
    if isinstance(clock, (tuple, list)):
        mode, value = clock
        bench.clock(mode, **({"step": value} if mode == "stepped" else {"factor": value}))
    else:
        bench.clock(clock)
    for port, device in (chosen.get("ports") or {}).items():
        if isinstance(device, str):
            bench.plug(port, pd_class=None, device=device)
        else:
            bench.plug(port, **device)
    if "supply" in chosen:
        bench.supply(chosen["supply"])
    if "ambient" in chosen:
        bench.ambient(chosen["ambient"])
    if "bus" in chosen:
        bench.bus(**chosen["bus"])
    if chosen.get("powered", True):
        bench.advance(_POWERED_SECONDS)


@pytest.fixture
def qlm6610_module(request: pytest.FixtureRequest) -> Iterator[qlm6610.Module]:
    """An open module: the test's own simulated one on the bench it chose, or the hardware asked for."""
    config = request.config
    bus = config.getoption("--qlm6610-bus")
    hid = config.getoption("--qlm6610-hid")
    address = config.getoption("--qlm6610-address")
    chosen = _chosen_bench(request)
    if bus is not None or hid:
        if chosen is not None:
            pytest.skip("the test chooses a simulated bench; the module is real hardware")
        with qlm6610.open(bus=bus, hid=hid, address=address) as module:
            yield module
        return
    # The simulated module lives in the user's runtime directory; a private one
    # gives this test a module fresh from reset that nobody else sees.
    with tempfile.TemporaryDirectory(prefix="qlm6610-test-") as state:
        os.chmod(state, 0o700)
        mp = pytest.MonkeyPatch()
        mp.setenv("XDG_RUNTIME_DIR", state)
        try:
            with qlm6610.open(simulate=True, address=address) as module:
                _set_up(module, chosen or {})
                yield module
        finally:
            mp.undo()


@pytest.fixture
def qlm6610_scenario(qlm6610_module: qlm6610.Module) -> Callable[..., qlm6610.Module]:
    """Starts the test's module on a scenario (a dict, or a file's path) at
    time 0 and returns it: `module = qlm6610_scenario({"version": 1, ...})`."""
    def start(scenario: Union[Mapping[str, Any], str, "os.PathLike[str]"]) -> qlm6610.Module:
        qlm6610_module.bench.start(scenario)
        return qlm6610_module
    return start
