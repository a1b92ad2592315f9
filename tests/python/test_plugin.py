"""The pytest plugin: every test gets a simulated module of its own."""
import pytest

pytest_plugins = ["pytester"]


def test_tests_never_see_each_others_settings(pytester):
    pytester.makepyfile(
        """
        def test_a_disables_port_2(qlm6610_module):
            qlm6610_module.set({"port2.port_disable": 1})
            assert qlm6610_module.read().ports[1].detect_status == "Disable"

        def test_b_finds_port_2_as_after_reset(qlm6610_module):
            assert qlm6610_module.read().ports[1].detect_status != "Disable"
        """
    )
    result = pytester.runpytest_subprocess("-p", "qlm6610.pytest_plugin")
    result.assert_outcomes(passed=2)


def test_the_hardware_options_are_there(pytester):
    result = pytester.runpytest_subprocess("-p", "qlm6610.pytest_plugin", "--help")
    result.stdout.fnmatch_lines(["*--qlm6610-bus=BUS*", "*--qlm6610-hid*", "*--qlm6610-address=N*"])


def test_a_bus_that_is_not_there_fails_the_test_with_the_tools_message(pytester):
    pytester.makepyfile("def test_x(qlm6610_module):\n    pass\n")
    result = pytester.runpytest_subprocess("-p", "qlm6610.pytest_plugin",
                                           "--qlm6610-bus", "/dev/no-such-i2c")
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["E *qlm6610.*Error: *no-such-i2c*"])
