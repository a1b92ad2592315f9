"""The examples of README.md and docs/*.md, run as a reader types them.

Every fenced block that is an example is run: a transcript (lines starting
with "$ " and the output under them), a block of shell commands (```sh) and a
Python block (```python). Each document gets a fresh simulated module and an
empty folder of its own to run in, with the tree's docs/, scripts/ and build/
beside it, as at the top of a checkout after the build; its blocks run in the
order they are written, so a block may build on the one before, as a reader's
next command does.

A transcript's output must be what the document shows, times masked. An HTML
comment on the line before a block says otherwise:
  <!-- example: output varies -->       run it; its status as shown, output not compared
  <!-- example: not run: REASON -->     a block a test cannot run (a bridge, a window, the
                                        Quick start itself, which CI runs)
  <!-- example: file PATH -->           text of the tree's file PATH, which the next
                                        examples or the tests run: checked to be in that file
A block with neither mark that the test does not know how to run fails, so
every example is either run or says why it is not.

Usage: doc_examples_test.py SOURCE_DIR BUILD_DIR [DOCUMENT...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
ONLY = sys.argv[3:]
del sys.argv[1:]
TIMEOUT_S = 60

MARK = re.compile(r"^<!--\s*example:\s*(.*?)\s*-->\s*$")
# ISO 8601 times as the programs print them, and a `date` of today.
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z")


class Block:
    def __init__(self, document, line, info, lines, mark):
        self.document, self.line, self.info, self.lines, self.mark = document, line, info, lines, mark

    def where(self):
        return f"{os.path.relpath(self.document, SOURCE)}:{self.line}"

    def is_transcript(self):
        return bool(self.lines) and self.lines[0].startswith("$ ")


def blocks_of(document):
    """The fenced blocks of a Markdown file, with the mark before each."""
    with open(document, encoding="utf-8") as f:
        text = f.read().splitlines()
    found, i = [], 0
    while i < len(text):
        fence = re.match(r"^(```+)\s*(.*)$", text[i])
        if not fence:
            i += 1
            continue
        start, info = i, fence.group(2).strip()
        mark = None
        if start > 0 and MARK.match(text[start - 1]):
            mark = MARK.match(text[start - 1]).group(1)
        i += 1
        body = []
        while i < len(text) and not text[i].startswith(fence.group(1)):
            body.append(text[i])
            i += 1
        i += 1
        found.append(Block(document, start + 1, info, body, mark))
    return found


def transcript_steps(lines):
    """[(command, expected output lines)] of a transcript; a command goes on
    over lines ending in a backslash."""
    steps = []
    i = 0
    while i < len(lines):
        command = lines[i][2:]
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command + "\n" + lines[i]
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((command, output))
    return steps


def masked(lines):
    return [TIME.sub("<time>", line.rstrip()) for line in lines]


class Reader:
    """A fresh module and folder, as a reader at the top of a new checkout."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qlm-doc-examples-")
        self.runtime = tempfile.mkdtemp(prefix="qlm-doc-runtime-")
        os.chmod(self.runtime, 0o700)
        for name in ("docs", "scripts"):
            os.symlink(os.path.join(SOURCE, name), os.path.join(self.folder, name))
        os.symlink(BUILD, os.path.join(self.folder, "build"))
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.folder,
                        PYTHONDONTWRITEBYTECODE="1")
        self.env.pop("PYTHONPATH", None)
        # The tool as the README puts it on PATH after the build.
        self.env["PATH"] = os.path.join(BUILD, "app", "cli") + os.pathsep + self.env["PATH"]

    def close(self):
        shutil.rmtree(self.folder, True)
        shutil.rmtree(self.runtime, True)

    def shell(self, command):
        return subprocess.run(["bash", "-c", command], cwd=self.folder, env=self.env,
                              capture_output=True, text=True, timeout=TIMEOUT_S)

    def python(self, source):
        # As the README says to run the package from the build tree.
        env = dict(self.env, PYTHONPATH=os.path.join(BUILD, "python"))
        return subprocess.run([sys.executable, "-c", source], cwd=self.folder, env=env,
                              capture_output=True, text=True, timeout=TIMEOUT_S)


def documents():
    names = ["README.md"] + sorted(os.path.join("docs", n) for n in os.listdir(os.path.join(SOURCE, "docs"))
                                   if n.endswith(".md"))
    return [os.path.join(SOURCE, n) for n in names if not ONLY or n in ONLY]


def is_example(block):
    return block.is_transcript() or block.info in ("sh", "bash", "console", "python")


class DocExamples(unittest.TestCase):
    def run_document(self, document):
        reader = Reader()
        self.addCleanup(reader.close)
        for block in blocks_of(document):
            if block.mark and block.mark.startswith("not run"):
                self.assertRegex(block.mark, r"^not run: \S", f"{block.where()}: say why it is not run")
                continue
            if block.mark and block.mark.startswith("file "):
                path = os.path.join(SOURCE, block.mark[len("file "):])
                with open(path, encoding="utf-8") as f:
                    self.assertIn("\n".join(block.lines).strip(), f.read(),
                                  f"{block.where()} is not the text of {path}")
                continue
            if not is_example(block):
                continue
            with self.subTest(block=block.where()):
                self.run_block(reader, block)

    def run_block(self, reader, block):
        compare = block.mark != "output varies"
        if block.mark not in (None, "output varies"):
            self.fail(f"{block.where()}: unknown mark '{block.mark}'")
        if block.is_transcript():
            for command, expected in transcript_steps(block.lines):
                done = reader.shell(command)
                said = (done.stdout + done.stderr).splitlines()
                # A transcript that shows an error line shows a failing command.
                shows_error = any(re.match(r"^qlm6610(-panel|-serve)?: ", line) for line in expected)
                # Where the output is compared, it says how the command ended
                # (an error is its message); where it varies, a command that
                # shows no error must succeed.
                if not compare and not shows_error:
                    self.assertEqual(done.returncode, 0,
                                     f"{block.where()}: '$ {command}' failed: {done.stderr.strip()}")
                if compare:
                    self.assertEqual(masked(said), masked(expected),
                                     f"{block.where()}: '$ {command}' printed otherwise")
        elif block.info == "python":
            done = reader.python("\n".join(block.lines))
            self.assertEqual(done.returncode, 0, f"{block.where()}: {done.stderr.strip()}")
        else:
            done = reader.shell("set -e\n" + "\n".join(block.lines))
            self.assertEqual(done.returncode, 0, f"{block.where()}: {done.stderr.strip()}")


for _document in documents():
    _name = "test_" + re.sub(r"\W", "_", os.path.relpath(_document, SOURCE))
    setattr(DocExamples, _name, lambda self, d=_document: self.run_document(d))


if __name__ == "__main__":
    unittest.main(verbosity=2)
