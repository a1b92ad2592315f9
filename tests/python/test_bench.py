"""Module.bench: the simulated bench from Python, and the fixtures that start on one."""
import pytest

import qlm6610

pytest_plugins = ["pytester"]


def statuses(module):
    return [(p.detect_status, p.fault) for p in module.read().ports]


def test_the_fixture_starts_frozen_with_the_default_bench_powered(qlm6610_module):
    assert statuses(qlm6610_module) == [("Power On", "None"), ("Searching", "None"),
                                        ("Power On", "None"), ("Fault", "Overload")]
    assert qlm6610_module.bench.show()["clock"] == {"mode": "frozen", "seconds": 2.0}
    assert statuses(qlm6610_module) == statuses(qlm6610_module)


def test_a_class_four_device_at_its_power_is_powered_and_measured(qlm6610_module):
    bench = qlm6610_module.bench
    bench.plug(port=2, pd_class=4, watts=25.5)
    assert qlm6610_module.read().port(2).detect_status == "Searching"
    bench.advance(seconds=1.1)
    port = qlm6610_module.read().port(2)
    assert (port.detect_status, port.power_class, port.fault) == ("Power On", "Class 4", "None")
    assert port.current.milliamps_running == pytest.approx(25.5 / 48 * 1000, rel=0.03)


@pytest.mark.parametrize("change, port, seen", [
    (lambda b: b.unplug(1), 1, ("Fault", "DC Disconnect")),
    (lambda b: b.short(3), 3, ("Fault", "Overload")),
    (lambda b: b.supply(volts=44), 1, ("Fault", "UV/OV")),
    (lambda b: b.ambient(celsius=145), 3, ("Fault", "Thermal")),
    # A device swapped faster than the chip's disconnect time: the port stays powered.
    (lambda b: b.plug(1, pd_class=2, milliamps=120), 1, ("Power On", "None")),
])
def test_a_change_under_a_powered_port(qlm6610_module, change, port, seen):
    change(qlm6610_module.bench)
    qlm6610_module.bench.advance(seconds=0.5)
    p = qlm6610_module.read().port(port)
    assert (p.detect_status, p.fault) == seen


@pytest.mark.parametrize("call, message", [
    (lambda b: b.plug(port=5), "port=5: out of range (1 to 4)"),
    (lambda b: b.plug(port="2"), "port='2': a whole number is wanted"),
    (lambda b: b.plug(port=2, pd_class=5), "pd_class=5: out of range (0 to 4)"),
    (lambda b: b.plug(port=2, watts=0), "watts=0: out of range (above 0 to 100)"),
    (lambda b: b.plug(port=2, watts=3, milliamps=4), "watts and milliamps: give one, not both"),
    (lambda b: b.plug(port=2, device="phone"), "device='phone': one of nothing, pd, legacy, "
                                               "low-signature, high-signature, short"),
    (lambda b: b.plug(port=2, device="short", watts=3), "device='short' draws no load of its own"),
    (lambda b: b.plug(port=2, surge={"every": 10}), "surge: 'every' and 'for' (seconds) are both needed"),
    (lambda b: b.plug(port=4, surge={"every": 10, "for": 20, "watts": 3}),
     "port4.surge.for: the surge lasts longer than its period; nothing was changed"),
    (lambda b: b.supply(volts="44"), "volts='44': a number is wanted"),
    (lambda b: b.bus(failing={200: 5}), "failing register byte=200: out of range (0 to 127)"),
    (lambda b: b.clock("fast"), "mode='fast': one of wall, frozen, stepped, speed"),
    (lambda b: b.clock("stepped"), "step= goes with mode='stepped', and only with it"),
    (lambda b: b.advance(seconds=-1), "seconds=-1: out of range (0 to 1e+09)"),
    (lambda b: b.start({"version": 1, "start": {"ports": {"5": {}}}}),
     'snapshot'),
])
def test_a_bad_argument_raises_value_error_and_changes_nothing(qlm6610_module, call, message):
    before = qlm6610_module.bench.show()
    with pytest.raises(ValueError) as raised:
        call(qlm6610_module.bench)
    if message != "snapshot":
        assert str(raised.value) == message
    else:
        assert str(raised.value) == ('scenario: start.ports: no port "5" (ports are "1" to "4")')
    assert qlm6610_module.bench.show() == before


def test_a_failing_register_is_a_failed_read_and_loose_bits_fail_the_read_back(qlm6610_module):
    qlm6610_module.bench.bus(failing={32: 5})
    assert qlm6610_module.read().failed_reads == [32]
    qlm6610_module.bench.bus(failing={32: 0}, loose_bits={24 + 1: 0x10})
    assert qlm6610_module.read().failed_reads == []
    with pytest.raises(qlm6610.ReadBackError) as raised:
        qlm6610_module.set({"port2.port_disable": 1})
    assert raised.value.values == {"port2.port_disable": 0}


def test_a_bus_with_no_answer_fails_every_read(qlm6610_module):
    qlm6610_module.bench.bus(no_answer=True)
    assert len(qlm6610_module.read().failed_reads) == 51


def test_the_bench_belongs_to_the_simulated_module():
    # A module opened on no simulated module (here: none at all) has no bench.
    with pytest.raises(qlm6610.Error):
        with qlm6610.open(bus="/dev/no-such-i2c") as module:
            module.bench.show()


def test_the_fixture_starts_on_the_bench_of_a_marker_or_its_argument(pytester):
    pytester.makepyfile(
        """
        import pytest

        @pytest.mark.qlm6610_bench(ports={2: {"pd_class": 4, "watts": 25.5}, 3: "short"}, supply=46)
        def test_marker(qlm6610_module):
            ports = qlm6610_module.read().ports
            assert [p.detect_status for p in ports] == ["Power On", "Power On", "Searching", "Fault"]
            assert ports[1].power_class == "Class 4"
            assert qlm6610_module.bench.show()["bench"]["supply_volts"] == 46

        @pytest.mark.parametrize("qlm6610_module", [{"ports": {1: "nothing"}, "powered": False}],
                                 indirect=True)
        def test_argument(qlm6610_module):
            assert qlm6610_module.bench.show()["clock"]["seconds"] == 0
            qlm6610_module.bench.advance(30)
            assert qlm6610_module.read().port(1).detect_status == "Searching"

        def test_scenario(qlm6610_scenario):
            module = qlm6610_scenario({"version": 1, "clock": {"mode": "frozen"},
                                       "start": {"ports": {"1": {"device": "short"}}},
                                       "changes": [{"at": 5, "ports": {"1": {"device": "pd"}}}]})
            module.bench.advance(4)
            assert module.read().port(1).detect_status == "Searching"
            module.bench.advance(2)
            assert module.read().port(1).detect_status == "Power On"

        @pytest.mark.qlm6610_bench(suply=44)
        def test_misspelt(qlm6610_module):
            pass
        """
    )
    result = pytester.runpytest_subprocess("-p", "qlm6610.pytest_plugin")
    result.assert_outcomes(passed=3, errors=1)
    result.stdout.fnmatch_lines(["*unknown setting 'suply'*"])


def test_a_test_that_chooses_a_bench_is_skipped_on_hardware(pytester):
    pytester.makepyfile(
        """
        import pytest

        @pytest.mark.qlm6610_bench()
        def test_default_bench(qlm6610_module):
            pass

        @pytest.mark.qlm6610_bench(supply=44)
        def test_dip(qlm6610_module):
            pass

        def test_any_module(qlm6610_module):
            pass
        """
    )
    result = pytester.runpytest_subprocess("-p", "qlm6610.pytest_plugin", "-rs",
                                           "--qlm6610-bus", "/dev/no-such-i2c")
    result.assert_outcomes(skipped=2, errors=1)
    result.stdout.fnmatch_lines(["*the test chooses a simulated bench; the module is real hardware*"])
