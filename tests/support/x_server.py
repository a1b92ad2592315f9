"""What the tests and benchmarks that drive a panel on a display share: an X
server of their own, and waiting on a condition with a deadline."""
import os
import select
import subprocess
import time


def wait_for(condition, what, deadline_s, poll_s=0.05):
    """The condition's first true value, asked every `poll_s` until
    `deadline_s` have passed; AssertionError naming `what` then."""
    until = time.monotonic() + deadline_s
    while time.monotonic() < until:
        value = condition()
        if value:
            return value
        time.sleep(poll_s)
    raise AssertionError("gave up waiting for " + what)


class PrivateXServer:
    """Xvfb on a display number it picks itself (-displayfd), so that no
    test holds a fixed one; `name` is ":N", `server` the process."""

    def __init__(self, screen="1400x1100x24", deadline_s=20):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        until = time.monotonic() + deadline_s
        try:
            while not number.endswith(b"\n"):
                left = until - time.monotonic()
                if left <= 0 or not select.select([read], [], [], left)[0]:
                    break
                chunk = os.read(read, 16)
                if not chunk:  # the server ended without a display
                    break
                number += chunk
        finally:
            os.close(read)
        if not number.strip():
            self.server.kill()
            self.server.wait()
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(20)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
