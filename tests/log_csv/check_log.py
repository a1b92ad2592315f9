#!/usr/bin/env python3
"""Runs log_sequence and reads its measurement log back with Python's csv
module: the header, RFC 4180 form, and every row against the panel's labels
after its cycle; and the telemetry window's export of the same cycles, which
must be the log byte for byte."""
import csv
import json
import re
import subprocess
import sys
import tempfile



def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    sequence = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sequence, work], check=True, timeout=60)
        with open(work + "/log.csv", "rb") as f:
            raw = f.read()
        with open(work + "/expected.json", encoding="utf-8") as f:
            expected = json.load(f)
        text = raw.decode("utf-8")  # raises on anything but UTF-8
        if b"\r" in raw:
            fail("a CR in the log: lines must end in LF only")
        if not text.endswith("\n"):
            fail("the log does not end with a whole line")
        with open(work + "/log.csv", newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f, strict=True))
        with open(work + "/export.csv", "rb") as f:
            exported = f.read()
        with open(work + "/export.csv", newline="", encoding="utf-8") as f:
            exported_rows = list(csv.reader(f, strict=True))

    if exported != raw:
        fail("the export differs from the log (%d bytes against %d)" % (len(exported), len(raw)))
    if exported_rows != rows:
        fail("the export reads back otherwise than the log")

    # The program's own column list: the header says it, and every column the
    # sequence read off the panel's controls is one of it. The panel shows no
    # watts: the log's are its volts times its milliamps, checked below.
    COLUMNS = expected["columns"]
    if rows[0] != COLUMNS:
        fail("header %r" % rows[0])
    if COLUMNS[:4] != ["time", "address", "mode", "port"] or "watts" not in COLUMNS:
        fail("the program's column list %r" % COLUMNS)
    shown = set(expected["cycles"][0]["ports"][0]) - {"power_answered"} | {"time", "address", "mode"}
    if not shown <= set(COLUMNS):
        fail("columns the panel shows that the log has not: %r" % (shown - set(COLUMNS)))
    SHOWN = [c for c in COLUMNS if c in shown]
    body = rows[1:]
    cycles = expected["cycles"]
    if expected["cut_short"] < 1:
        fail("the sequence has no cycle cut short")
    if len(body) != 4 * len(cycles):
        fail("%d rows for %d completed cycles" % (len(body), len(cycles)))
    modes = {c["mode"] for c in cycles}
    if not {"Auto", "Power Management"} <= modes:
        fail("the sequence has no mode change: %r" % modes)

    powered = unknown = 0
    iso = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
    for n, cycle in enumerate(cycles):
        for p, port in enumerate(cycle["ports"]):
            row = dict(zip(COLUMNS, body[4 * n + p]))
            if len(body[4 * n + p]) != len(COLUMNS):
                fail("cycle %d port %d: %d fields" % (n, p + 1, len(body[4 * n + p])))
            want = dict(port, time=cycle["time"], address=cycle["address"], mode=cycle["mode"])
            if not iso.match(row["time"]):
                fail("time %r is not ISO 8601 UTC with milliseconds" % row["time"])
            for column in SHOWN:
                if row[column] != want[column]:
                    fail("cycle %d port %d, %s: log %r, panel %r"
                         % (n, p + 1, column, row[column], want[column]))
            if not port["power_answered"]:
                if row["watts"] != "":
                    fail("cycle %d port %d: watts %r after a failed read" % (n, p + 1, row["watts"]))
                unknown += 1
                continue
            watts = float(row["volts_running"]) * float(row["milliamps_running"]) / 1000
            if not re.match(r"^\d+\.\d{3}$", row["watts"]) or abs(float(row["watts"]) - watts) > 0.0006:
                fail("cycle %d port %d: watts %r for %s V and %s mA"
                     % (n, p + 1, row["watts"], row["volts_running"], row["milliamps_running"]))
            powered += watts > 1
    if powered == 0 or unknown == 0:
        fail("no row of a powered port (%d) or of a failed read (%d)" % (powered, unknown))
    print("%d cycles, %d rows: the log says what the panel showed" % (len(cycles), len(body)))


if __name__ == "__main__":
    main()
