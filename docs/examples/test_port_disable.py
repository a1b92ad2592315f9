"""A bench test as a test engineer writes it: the same file runs on the
simulated module and on hardware.

    PYTHONPATH=build/python pytest -p qlm6610.pytest_plugin docs/examples/test_port_disable.py
    PYTHONPATH=build/python pytest -p qlm6610.pytest_plugin --qlm6610-bus /dev/i2c-3 \
        docs/examples/test_port_disable.py

(from the build tree; once the package is installed, plain `pytest` does)
"""
import pytest

import qlm6610


def test_a_disabled_port_shows_disable_and_draws_nothing(qlm6610_module):
    qlm6610_module.set({"port2.port_disable": 1})
    port2 = qlm6610_module.read().ports[1]
    assert port2.detect_status == "Disable"
    assert port2.current.milliamps_running < 1.0


@pytest.mark.parametrize("function", ["Current", "Voltage", "Temperature"])
def test_a_function_written_is_the_function_read(qlm6610_module, function):
    qlm6610_module.set({"port3.function": function})
    assert qlm6610_module.read().ports[2].function.strip() == function


def test_a_read_only_field_is_refused_before_anything_is_written(qlm6610_module):
    before = qlm6610_module.dump()
    with pytest.raises(ValueError, match="read-only"):
        qlm6610_module.set({"port1.class": 2})
    assert qlm6610_module.diff(before) == []
