"""qlm6610-setup.exe under wine: a silent install puts the programs under
Program Files, the Start-menu entry and the uninstaller's registration in
place, the installed programs run, and a silent uninstall leaves nothing.
QLM6610_SETUP is the installer, QLM6610_PANEL the panel's file name when the
build made the panel (else empty), QLM_WINE the wine program; WINEPREFIX is
the build's own, shared with the other Windows tests, and wine's menu
builder is off (windows_tests.cmake)."""
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

SETUP = os.environ["QLM6610_SETUP"]
PANEL = os.environ.get("QLM6610_PANEL", "")
WINE = os.environ.get("QLM_WINE", "wine")
VERSION = os.environ["QLM_VERSION"]
PUBLISHER = os.environ["QLM_PUBLISHER"]
PRODUCT = os.environ["QLM_PRODUCT"]
DRIVE_C = os.path.join(os.environ["WINEPREFIX"], "drive_c")
DEADLINE_S = 60

START_MENU = os.path.join(DRIVE_C, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QLM6610"
DEFAULT_FOLDER = r"C:\Program Files\QLM6610"
# A folder of the user's choice, with a blank in its name.
OTHER_PARENT = r"C:\QLM Tools"
OTHER_FOLDER = OTHER_PARENT + r"\QLM6610"
PANEL_LINK = f"{PRODUCT}.lnk"
TOOL_LINK = "QLM6610 Command Prompt.lnk"
LINKS = (PANEL_LINK, TOOL_LINK)


def wine(*args, runtime=None):
    env = dict(os.environ)
    if runtime:
        env["XDG_RUNTIME_DIR"] = runtime
    # Files, not pipes: the wine server and services that a run starts keep
    # its outputs open until they end, seconds later.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([WINE, *args], stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                              timeout=DEADLINE_S, env=env)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())


def registry_values(key):
    """The key's values as `reg query` lists them ({} when there is no key)."""
    done = wine("reg", "query", key)
    if done.returncode != 0:
        return {}
    values = {}
    for line in done.stdout.decode().splitlines():
        parts = line.strip().split("    ", 2)
        if len(parts) == 3:
            values[parts[0]] = (parts[1], parts[2])
    return values


def read_link(path):
    """What a shell link (.lnk) starts: its target's local path, its working
    folder and its arguments, read by the layout of the shell link format."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 0)
    flags, = struct.unpack_from("<I", data, 0x14)
    at = header_size
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        info_size, = struct.unpack_from("<I", data, at)
        base_offset, = struct.unpack_from("<I", data, at + 16)
        start = at + base_offset
        target = data[start:data.index(b"\0", start)].decode("latin-1")
        at += info_size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            width = 2 if flags & 0x80 else 1  # IsUnicode
            raw = data[at + 2:at + 2 + count * width]
            # (wine's links count a closing NUL in; Windows' do not.)
            strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    return target, strings.get("working_dir"), strings.get("arguments", "")


def listing(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"after {DEADLINE_S} s still not: {what}")
        time.sleep(0.1)


def unix_path(windows_path):
    assert windows_path[:3] == "C:\\"
    return os.path.join(DRIVE_C, *windows_path[3:].split("\\"))


def uninstalled(folder):
    return lambda: not os.path.exists(unix_path(folder)) and not registry_values(UNINSTALL_KEY)


class InstallAndUninstall(unittest.TestCase):
    def setUp(self):
        # The prefix outlives a run: a run that failed half-way leaves its
        # install, or what its uninstall did not remove.
        for folder in (DEFAULT_FOLDER, OTHER_PARENT):
            shutil.rmtree(unix_path(folder), ignore_errors=True)
        for link in LINKS:
            if os.path.exists(os.path.join(START_MENU, link)):
                os.remove(os.path.join(START_MENU, link))
        if registry_values(UNINSTALL_KEY):
            self.assertEqual(wine("reg", "delete", UNINSTALL_KEY, "/f").returncode, 0)
        self.start_menu_before = listing(START_MENU)
        self.runtime = tempfile.mkdtemp(prefix="qlm-wine-runtime-")
        self.addCleanup(shutil.rmtree, self.runtime, True)

    def test_silent_install_run_and_silent_uninstall(self):
        self.install()
        self.check_files(DEFAULT_FOLDER)
        self.check_registration(DEFAULT_FOLDER)
        self.check_start_menu(DEFAULT_FOLDER)
        self.check_programs_run(DEFAULT_FOLDER)
        self.uninstall(DEFAULT_FOLDER)

    def test_a_second_install_goes_where_the_first_went(self):
        self.addCleanup(shutil.rmtree, unix_path(OTHER_PARENT), True)
        # As typed in a console: /D= last, unquoted (wine joins the two
        # arguments with a blank).
        self.install("/D=" + OTHER_FOLDER.split(" ")[0], OTHER_FOLDER.split(" ", 1)[1])
        self.check_files(OTHER_FOLDER)
        self.install()
        self.check_files(OTHER_FOLDER)
        self.assertFalse(os.path.exists(unix_path(DEFAULT_FOLDER)))
        self.check_registration(OTHER_FOLDER)
        self.check_start_menu(OTHER_FOLDER)
        self.uninstall(OTHER_FOLDER)

    def install(self, *options):
        done = wine(SETUP, "/S", *options)
        self.assertEqual(done.returncode, 0, done.stderr)

    def check_files(self, folder):
        programs = ["qlm6610.exe"] + ([PANEL] if PANEL else [])
        self.assertEqual(sorted(os.listdir(unix_path(folder))), sorted(programs + ["uninstall.exe"]))

    def check_registration(self, folder):
        values = registry_values(UNINSTALL_KEY)
        files = unix_path(folder)
        size_kib = sum(os.path.getsize(os.path.join(files, f)) for f in os.listdir(files)) // 1024
        uninstaller = folder + r"\uninstall.exe"
        icon_of = PANEL or "qlm6610.exe"
        expected = {
            "DisplayName": ("REG_SZ", PRODUCT),
            "DisplayVersion": ("REG_SZ", VERSION),
            "Publisher": ("REG_SZ", PUBLISHER),
            "InstallLocation": ("REG_SZ", folder),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "DisplayIcon": ("REG_SZ", f'"{folder}\\{icon_of}",0'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        self.assertEqual({k: v for k, v in values.items() if k != "EstimatedSize"}, expected)
        kind, size = values["EstimatedSize"]
        self.assertEqual(kind, "REG_DWORD")
        self.assertAlmostEqual(int(size, 16), size_kib, delta=1)

    def check_start_menu(self, folder):
        added = sorted(set(listing(START_MENU)) - set(self.start_menu_before))
        if PANEL:
            self.assertEqual(added, [PANEL_LINK])
            target, working, arguments = read_link(os.path.join(START_MENU, added[0]))
            self.assertEqual((target, working, arguments), (f"{folder}\\{PANEL}", folder, ""))
        else:
            # The tool alone: a command prompt in the install folder.
            self.assertEqual(added, [TOOL_LINK])
            target, working, arguments = read_link(os.path.join(START_MENU, added[0]))
            self.assertEqual(target.lower(), r"c:\windows\system32\cmd.exe")
            self.assertEqual((working, arguments), (folder, "/K qlm6610.exe --help"))

    def check_programs_run(self, folder):
        done = wine(folder + r"\qlm6610.exe", "--simulate", "read", "--json", runtime=self.runtime)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout)["type"], "reading")
        done = wine(folder + r"\qlm6610.exe", "--version")
        self.assertEqual(done.stdout.decode().split(), ["qlm6610", VERSION])
        if PANEL:
            done = wine(f"{folder}\\{PANEL}", "--version")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn(VERSION, done.stdout.decode())

    def uninstall(self, folder):
        # Windows' own way: the registered command, a quoted program and /S.
        command = registry_values(UNINSTALL_KEY)["QuietUninstallString"][1]
        program, option = re.fullmatch(r'"([^"]+)" (/S)', command).groups()
        done = wine(program, option)
        self.assertEqual(done.returncode, 0, done.stderr)
        # The uninstaller runs on from a copy of itself in the temporary
        # folder and returns at once; the key goes last.
        wait_until(uninstalled(folder), f"{folder} and the uninstall key gone")
        self.assertEqual(listing(START_MENU), self.start_menu_before)


if __name__ == "__main__":
    unittest.main()
