"""One Module shared: between threads (calls follow one another, close() waits
for the call in flight) and across fork() (the child's copy refuses, naming
why). Each race is compared with the same calls made one after another."""
import json
import os
import subprocess
import sys
import textwrap
import threading

import pytest

import qlm6610

DEADLINE = 60  # seconds; a thread that is not done by then has hung


def run_threads(work, count):
    """Runs work(i) on `count` threads at once; returns their results in order."""
    results = [None] * count
    errors = []
    start = threading.Barrier(count)

    def body(i):
        try:
            start.wait(DEADLINE)
            results[i] = work(i)
        except BaseException as e:  # reported below, with the thread's number
            errors.append((i, e))

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(DEADLINE)
        assert not t.is_alive(), "a thread did not finish"
    assert errors == []
    return results


# Each call sets a field of its own, so that the end state does not depend on
# the order the calls ran in.
CALLS = [{f"port{port}.function": function} for port, function in
         zip((1, 2, 3, 4), ("Current", "Voltage", "Temperature", "Current"))] + [
        {f"port{port}.{field}": 1} for port in (1, 2, 3, 4)
        for field in ("port_disable", "disconnect_disable", "class_power_limit_enable")]


def test_sets_and_dumps_from_many_threads_return_what_they_return_one_after_another(
        qlm6610_module, tmp_path, monkeypatch):
    # The calls one after another, on a module of their own.
    alone = tmp_path / "alone"
    alone.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(alone))
    with qlm6610.open(simulate=True) as module:
        expected = [module.set(fields) for fields in CALLS]
        expected_end = module.dump()

    rounds = 5
    def work(i):
        got = []
        for _ in range(rounds):
            got.append(qlm6610_module.set(CALLS[i]))
            snapshot = qlm6610_module.dump()   # one whole document, never two or none
            assert snapshot["type"] == "snapshot" and len(snapshot["registers"]) == 51
        return got
    results = run_threads(work, len(CALLS))
    assert results == [[e] * rounds for e in expected]
    assert qlm6610_module.diff(expected_end) == []   # the control registers alike


def in_a_python_of_its_own(code, private_state):
    """Runs `code` in a new interpreter on the test's simulated module: a crash
    there fails this test rather than ending the session."""
    env = dict(os.environ, XDG_RUNTIME_DIR=str(private_state))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=DEADLINE)
    assert done.returncode == 0, f"status {done.returncode}\n{done.stdout}{done.stderr}"
    return done.stdout


@pytest.fixture
def private_state(tmp_path):
    state = tmp_path / "runtime"
    state.mkdir(mode=0o700)
    return state


def test_close_while_other_threads_read_waits_for_their_reads(private_state):
    # At 1 ms a transfer a read takes 51 ms: the close lands in one.
    out = in_a_python_of_its_own("""
        import threading, qlm6610
        module = qlm6610.open(simulate=True, simulate_delay=1)
        reading = [threading.Event() for _ in range(4)]
        ends = [None] * 4
        def reader(i):
            try:
                while True:
                    r = module.read()
                    assert len(r.ports) == 4 and r.failed_reads == []
                    reading[i].set()
            except qlm6610.Error as e:
                ends[i] = str(e)
        threads = [threading.Thread(target=reader, args=(i,)) for i in range(4)]
        for t in threads: t.start()
        for e in reading: assert e.wait(30)
        closers = [threading.Thread(target=module.close) for _ in range(3)]
        for t in closers: t.start()
        for t in closers + threads: t.join(30)
        assert not any(t.is_alive() for t in closers + threads)
        assert module.closed
        print(sorted(set(ends)))
    """, private_state)
    assert out.strip() == "['the module is closed']"


def test_a_module_in_a_child_after_fork_raises_and_leaves_the_parents_adapter(private_state):
    out = in_a_python_of_its_own("""
        import os, qlm6610
        print(os.getpid(), flush=True)
        module = qlm6610.open(simulate=True)
        module.set({"port1.port_disable": 1})
        child = os.fork()
        if child == 0:
            status = 3
            try:
                module.set({"port2.port_disable": 1})
            except qlm6610.Error as e:
                print("child:", e, flush=True)
                status = 0
            with module:          # leaving it closes the child's copy alone
                pass
            with qlm6610.open(simulate=True) as own:   # a module of its own works
                own.set({"port3.port_disable": 1})
            os._exit(status)
        _, status = os.waitpid(child, 0)
        assert os.waitstatus_to_exitcode(status) == 0, status
        assert not module.closed
        module.set({"port4.port_disable": 1})
        print([p.port_disable for p in module.read().ports])
    """, private_state)
    opener, child, parent = out.strip().splitlines()
    assert f"opened by process {opener};" in child and "fork()" in child
    assert parent == "[1, 0, 1, 1]"
