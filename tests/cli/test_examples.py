"""The Python example of docs/python.md, run as it stands against the built tool."""
import os
import subprocess
import sys
import unittest

from tool_harness import ToolTestCase, TOOL

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "examples", "stop_on_fault.py")


class Examples(ToolTestCase):
    def test_stop_on_fault_stops_at_the_first_fault(self):
        env = dict(os.environ, PATH=os.path.dirname(TOOL) + os.pathsep + os.environ["PATH"])
        done = subprocess.run([sys.executable, EXAMPLE], capture_output=True, text=True, env=env,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[-1], "watch ended with status 0")
        self.assertRegex(lines[-2], r"^port [1-4]: .+ fault; stopping$")
        self.assertRegex(lines[0], r"^\S+Z  port 1 \S+ +\d+\.\d\d mA$")


if __name__ == "__main__":
    unittest.main()
