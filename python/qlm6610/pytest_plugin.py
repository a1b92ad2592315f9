"""pytest plugin of qlm6610: the fixture `qlm6610_module`.

Load it with `pytest -p qlm6610.pytest_plugin`, or let the installed entry
point load it. By default each test gets a simulated module of its own, in a
private state directory, so that no test sees another's settings; with
`--qlm6610-bus BUS` or `--qlm6610-hid` (and `--qlm6610-address N`) the tests
run on that hardware instead, unchanged.
"""
from __future__ import annotations

import os
import tempfile
from typing import Iterator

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


@pytest.fixture
def qlm6610_module(request: pytest.FixtureRequest) -> Iterator[qlm6610.Module]:
    """An open module: the test's own simulated one, or the hardware asked for."""
    config = request.config
    bus = config.getoption("--qlm6610-bus")
    hid = config.getoption("--qlm6610-hid")
    address = config.getoption("--qlm6610-address")
    if bus is not None or hid:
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
                yield module
        finally:
            mp.undo()
