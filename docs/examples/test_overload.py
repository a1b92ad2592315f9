"""Overload and retry on the simulated bench, in well under a second: the
module's clock is the test's, so nothing waits for the chip's timers.

    PYTHONPATH=build/python pytest -p qlm6610.pytest_plugin docs/examples/test_overload.py
"""
import pytest


@pytest.mark.qlm6610_bench(ports={2: {"pd_class": 3, "milliamps": 300}})
def test_a_load_over_the_limit_shuts_the_port_off_until_its_retry(qlm6610_module):
    bench = qlm6610_module.bench
    assert qlm6610_module.read().port(2).detect_status == "Power On"

    bench.plug(port=2, pd_class=3, milliamps=450)   # more than the 400 mA a class 3 may draw
    bench.advance(seconds=0.1)
    port = qlm6610_module.read().port(2)
    assert (port.detect_status, port.fault) == ("Fault", "Overload")

    bench.plug(port=2, pd_class=3, milliamps=300)   # back within the limit
    bench.advance(seconds=30)                       # the chip retries 30 s after the fault
    bench.advance(seconds=1.1)
    port = qlm6610_module.read().port(2)
    assert (port.detect_status, port.fault) == ("Power On", "None")


@pytest.mark.qlm6610_bench()   # the default bench; skipped on hardware
def test_a_supply_dip_is_a_uv_ov_fault_of_every_powered_port(qlm6610_module):
    qlm6610_module.bench.supply(volts=44)
    faults = [p.fault for p in qlm6610_module.read().ports]
    assert faults == ["UV/OV", "None", "UV/OV", "Overload"]   # port 2 is open, port 4 overloaded
