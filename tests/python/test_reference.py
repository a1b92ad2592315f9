"""What the package says of itself holds: every name its manual and docs give
exists, its type stubs are the readings' keys with their types (no Any), and
its messages name arguments as Python has them."""
import ast
import json
import os
import pydoc
import re
import subprocess
import sys

import pytest

import qlm6610
from qlm6610 import _native

DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")
STUBS = os.path.join(os.path.dirname(qlm6610.__file__), "__init__.pyi")

# "reading.port(1).voltage.volts_running", "module.set", "Reading.failed_reads"...
NAMED = re.compile(r"(?<![\w.])(reading|Reading|port|Port|global_|module|Module)"
                   r"((?:\.[A-Za-z_]\w*)+)")


def test_every_name_the_manual_and_docs_give_exists(qlm6610_module):
    reading = qlm6610_module.read()
    roots = {"reading": reading, "port": reading.port(1), "global_": reading.global_,
             "module": qlm6610_module}
    roots.update(Reading=reading, Port=roots["port"], Module=qlm6610_module)
    manual = pydoc.render_doc(qlm6610, renderer=pydoc.plaintext)
    with open(DOCS) as f:
        docs = f.read()
    for text, at_least in ((manual, 50), (docs, 5)):
        named = {(root, path) for root, path in NAMED.findall(text)}
        assert len(named) >= at_least
        for root, path in sorted(named):
            value = roots[root]
            for part in path.strip(".").split("."):
                assert hasattr(value, part), f"{root}{path} in the manual does not exist"
                value = getattr(value, part)


def test_the_manual_lists_every_key_of_a_reading():
    keys = json.loads(_native.reading_keys_json())
    port = keys["ports"][0]
    for name in keys["global"]:
        assert f"global_.{name}" in qlm6610.__doc__
    for name, value in port.items():
        name = {"class": "power_class", "class_code": "power_class_code"}.get(name, name)
        for part in value if isinstance(value, dict) else [None]:
            assert f"port.{name}" + (f".{part}" if part else "") in qlm6610.__doc__.replace("\n      ", " ")


def stub_classes():
    with open(STUBS) as f:
        tree = ast.parse(f.read())
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            fields = {n.target.id: ast.unparse(n.annotation) for n in node.body
                      if isinstance(n, ast.AnnAssign)}
            bases = [ast.unparse(b) for b in node.bases]
            for base in bases:
                fields = {**classes.get(base, {}), **fields}
            classes[node.name] = fields
    return classes


PYTHON_TYPES = {"Optional[int]": (int, type(None)), "int": (int,), "Optional[str]": (str, type(None)),
                "Optional[float]": (float, type(None))}


def check_stub(fields, data, renamed, classes, where):
    """The stub's attributes are `data`'s keys in order, each value of its type."""
    assert list(fields) == [renamed.get(k, k) for k in data], where
    for key, value in data.items():
        annotation = fields[renamed.get(key, key)]
        if isinstance(value, dict):
            check_stub(classes[annotation], value, {}, classes, f"{where}.{key}")
        else:
            assert "Any" not in annotation
            assert isinstance(value, PYTHON_TYPES[annotation]), f"{where}.{key}: {value!r}"


def test_the_stubs_type_every_key_of_a_reading(qlm6610_module):
    classes = stub_classes()
    data = qlm6610_module.read().as_dict()
    check_stub(classes["Global"], data["global"], {}, classes, "global_")
    for port in data["ports"]:
        check_stub(classes["Port"], port, {"class": "power_class", "class_code": "power_class_code"},
                   classes, "port")
    assert all("Any" not in t for t in classes["Reading"].values())
    for name in qlm6610.__all__:
        assert re.search(rf"^(class|def) {name}\b|^{name}:", open(STUBS).read(), re.M), name


def test_a_type_checker_sees_every_reading_value_typed(tmp_path):
    keys = json.loads(_native.reading_keys_json())
    lines = ["import qlm6610", "module = qlm6610.open(simulate=True)", "r = module.read()",
             "p = r.port(2)", "x0 = r.time", "x1 = r.chip_id", "x2 = r.registers[0]['value']"]
    lines += [f"g{i} = r.global_.{k}" for i, k in enumerate(keys["global"])]
    for i, (k, v) in enumerate(keys["ports"][0].items()):
        k = {"class": "power_class", "class_code": "power_class_code"}.get(k, k)
        lines += [f"p{i}_{j} = p.{k}.{m}" for j, m in enumerate(v)] if isinstance(v, dict) else [f"p{i} = p.{k}"]
    typed = tmp_path / "typed.py"
    typed.write_text("\n".join(lines) + "\n")
    wrong = tmp_path / "wrong.py"
    wrong.write_text("import qlm6610\nv = qlm6610.open().read().port(1).voltage.volts\n")

    def mypy(path, *options):
        env = dict(os.environ, MYPYPATH=os.path.dirname(os.path.dirname(qlm6610.__file__)))
        return subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"),
                               "--no-error-summary", *options, str(path)],
                              env=env, capture_output=True, text=True, timeout=120)
    done = mypy(typed, "--disallow-any-expr")
    assert done.returncode == 0, done.stdout + done.stderr
    done = mypy(wrong)
    assert done.returncode == 1 and 'has no attribute "volts"' in done.stdout, done.stdout + done.stderr


def another_chips_snapshot(module):
    snapshot = module.dump()
    snapshot["chip"]["id"] += 1
    chip = next(r for r in snapshot["registers"] if r["byte"] == 0)
    chip["value"] += 1   # the id is register 0's lowest bits
    return snapshot


@pytest.mark.parametrize("call, message", [
    (lambda m: qlm6610.open(simulate=True, address=40), "address=40: takes a 7-bit address from 1 to 31"),
    (lambda m: qlm6610.open(simulate=True, address="x"), "address='x': takes a 7-bit address from 1 to 31"),
    (lambda m: qlm6610.open(simulate=True, bus="3"),
     "bus names a real bus and cannot be used with simulate=True"),
    (lambda m: qlm6610.open(simulate=True, simulate_delay=500),
     "simulate_delay=500: takes milliseconds from 0 to 100"),
    (lambda m: qlm6610.open(simulate_delay=5),
     "simulate_delay paces the simulated module and needs simulate=True"),
    (lambda m: m.set({"global.nonsense": 1}),
     "unknown field 'global.nonsense' (help(qlm6610.Module.set) lists them)"),
    (lambda m: m.restore(another_chips_snapshot(m)),
     "the snapshot is of chip id 3, the chip at address 1 has id 2; force=True restores it anyway"),
    (lambda m: qlm6610.scan(simulate=True, bus="1"),
     "bus names a real bus and cannot be used with simulate=True"),
])
def test_messages_name_the_arguments_as_python_has_them(qlm6610_module, call, message):
    with pytest.raises(qlm6610.UsageError) as raised:
        call(qlm6610_module)
    assert str(raised.value) == message


def test_set_lists_its_fields_in_its_help():
    text = pydoc.render_doc(qlm6610.Module.set, renderer=pydoc.plaintext)
    for field in ("global.all_ports_disable", "portN.function", "portN.port_disable"):
        assert field in text
