"""Inside the VM: the Python package on the kernel's i2c-stub. The guest's
init has placed a known byte in every register the read cycle reads (with
Debian's i2cset); the package must return exactly those, and a set must reach
the stub as i2cget then reads it.
Usage: python3 python_stub_check.py BUS CHIP"""
import subprocess
import sys

import qlm6610


def placed(register_byte):
    """The byte the init placed at a register byte (see run-python-vm-test.sh)."""
    return (register_byte * 7 + 3) & 0xFF


def main():
    bus, chip = sys.argv[1], int(sys.argv[2], 0)
    failures = []
    with qlm6610.open(bus=bus, address=chip) as module:
        reading = module.read()
        if reading.failed_reads:
            failures.append(f"failed reads: {reading.failed_reads}")
        for register in reading.registers:
            if register["value"] != placed(register["byte"]):
                failures.append(f"byte {register['byte']}: read {register['value']}, "
                                f"placed {placed(register['byte'])}")
        as_read = reading.as_dict()
        if as_read["chip"]["id"] != reading.chip_id or len(as_read["registers"]) != 51:
            failures.append(f"as_dict disagrees with the attributes: {as_read['chip']}")

        # Port 2's disable bit is bit 4 of its port control register (register
        # 3, byte 25), placed as 1: clear it through the package, read it
        # with i2cget.
        back = module.set({"port2.port_disable": 0})
        if back != {"port2.port_disable": 0}:
            failures.append(f"set read back {back}")
        snapshot = module.dump()
    got = int(subprocess.run(["/usr/sbin/i2cget", "-y", "-a", bus.removeprefix("/dev/i2c-"), hex(chip), "25"],
                             capture_output=True, text=True, check=True).stdout, 0)
    # The write keeps the register's writable bits only; bit 4 must be clear.
    if got & 0x10:
        failures.append(f"i2cget reads register byte 25 as {got:#04x}: port 2 still disabled")
    if [r["value"] for r in snapshot["registers"] if r["byte"] == 25] != [got]:
        failures.append("the snapshot does not hold what i2cget reads")

    for f in failures:
        print("python vm check:", f)
    print("python vm check:", "FAILED" if failures else "passed",
          f"({len(reading.registers)} register bytes)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
