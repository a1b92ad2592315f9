"""Watches the simulated module, prints port 1's state at every reading, and
stops the watch at the first port fault. Run: python3 stop_on_fault.py"""
import json
import subprocess

watch = subprocess.Popen(["qlm6610", "--simulate", "watch", "--json", "--interval", "250"],
                         stdout=subprocess.PIPE, text=True)
for line in watch.stdout:
    record = json.loads(line)
    if record["type"] == "reading":
        port1 = record["ports"][0]
        print(f"{record['time']}  port 1 {port1['detect_status']:<9} {port1['current']['milliamps_running']:7.2f} mA")
    elif record["kind"] == "fault" and record["to"] != "None":
        print(f"port {record['port']}: {record['to']} fault; stopping")
        watch.terminate()  # SIGTERM: watch ends after the current reading, status 0
print("watch ended with status", watch.wait())
