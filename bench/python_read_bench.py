"""Module.read() on the simulated module against one `qlm6610 --simulate read
--json` process, interleaved rounds, medians. The package's goal: at least
20 times faster than a process per reading.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_read_bench.py build/app/cli/qlm6610
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import qlm6610


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "qlm6610"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory() as state:
        os.environ["XDG_RUNTIME_DIR"] = state
        os.chmod(state, 0o700)
        in_process, per_process = [], []
        with qlm6610.open(simulate=True) as module:
            for _ in range(rounds):
                start = time.perf_counter()
                for _ in range(50):
                    module.read()
                in_process.append((time.perf_counter() - start) / 50)
                start = time.perf_counter()
                for _ in range(5):
                    subprocess.run([tool, "--simulate", "read", "--json"], check=True,
                                   stdout=subprocess.DEVNULL)
                per_process.append((time.perf_counter() - start) / 5)
    a, b = statistics.median(in_process), statistics.median(per_process)
    print(f"Module.read():              {a * 1e6:9.1f} us (median of {rounds} rounds of 50)")
    print(f"qlm6610 read --json process: {b * 1e6:9.1f} us (median of {rounds} rounds of 5)")
    print(f"ratio: {b / a:.1f} times faster in process (goal: at least 20)")


if __name__ == "__main__":
    main()
