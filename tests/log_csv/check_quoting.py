#!/usr/bin/env python3
"""Fields that need quoting, written by the log's CSV writer (csv_rows) and
read back by Python's csv module: each must come back as it went in."""
import csv
import io
import json
import subprocess
import sys


# (what the field holds, the field)
CASES = [
    ("a comma", "Reads failed, 3 of 51"),
    ("a quote", 'the "Current" function'),
    ("quotes only", '""'),
    ("a quote at each end", '"x"'),
    ("a line feed", "line one\nline two"),
    ("a carriage return", "before\rafter"),
    ("CR LF", "a\r\nb"),
    ("all of them", '",\n\r,"'),
    ("a comma alone", ","),
    ("a trailing blank", "Voltage "),
    ("a leading blank", " x"),
    ("nothing", ""),
    ("UTF-8", "\u00b0C \u2192 \u2026"),
    ("plain", "Power On"),
]


def main():
    # As many fields as the log has columns: the writer's own count.
    COLUMNS = int(subprocess.run([sys.argv[1], "--columns"], capture_output=True, text=True,
                                 timeout=30, check=True).stdout)
    rows = []
    for shift in range(len(CASES)):
        # Each case in every position, the first and the last column included.
        rows.append([CASES[(shift + i) % len(CASES)][1] for i in range(COLUMNS)])
    # Bytes both ways: a text pipe would turn the CRs into line feeds itself.
    done = subprocess.run([sys.argv[1]],
                          input="".join(json.dumps(r) + "\n" for r in rows).encode("utf-8"),
                          capture_output=True, timeout=30, check=True)
    text = done.stdout.decode("utf-8")
    back = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    failures = 0
    if len(back) != len(rows):
        print("FAIL: %d rows written, %d read back" % (len(rows), len(back)))
        return 1
    for n, (wrote, read) in enumerate(zip(rows, back)):
        for i, (w, r) in enumerate(zip(wrote, read)):
            if w != r:
                name = next(name for name, field in CASES if field == w)
                print("FAIL: row %d column %d (%s): wrote %r, read back %r" % (n, i, name, w, r))
                failures += 1
        if len(read) != COLUMNS:
            print("FAIL: row %d has %d fields" % (n, len(read)))
            failures += 1
    # Quoted only where needed: a plain field goes out as it stands.
    if ",Power On," not in text:
        print("FAIL: a plain field was quoted")
        failures += 1
    if failures:
        return 1
    print("%d rows of %d fields read back as written" % (len(rows), COLUMNS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
