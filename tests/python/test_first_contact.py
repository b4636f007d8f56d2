"""What an analyst meets first: signatures that inspect and help show, stubs
that say the same, records that pickle, and the examples and the README's
Python code running as they are."""
import ast
import inspect
import os
import pickle
import re
import subprocess
import sys

import pytest

import nvf

SOURCE_DIR = os.environ["NV_SOURCE_DIR"]
SAMPLE = os.path.join(SOURCE_DIR, "samples", "sample.NVF")
PACKAGE = os.path.dirname(nvf.__file__)


def public_callables():
    """(name, object) of every public function, class and method of nvf and
    nvf.dask."""
    import nvf.dask

    out = []
    for module in (nvf, nvf.dask):
        for name in module.__all__:
            obj = getattr(module, name)
            if inspect.isfunction(obj) or inspect.isbuiltin(obj):
                out.append(("%s.%s" % (module.__name__, name), obj))
    for cls in (nvf.File, nvf.Record, nvf.Fields, nvf.Scaled):
        for name, obj in vars(cls).items():
            if callable(obj) and (not name.startswith("_") or name == "__init__"):
                out.append(("nvf.%s.%s" % (cls.__name__, name), obj))
    out.append(("nvf.File", nvf.File))
    return out


@pytest.mark.parametrize("name, obj", public_callables(), ids=lambda v: v if isinstance(v, str) else "")
def test_every_public_callable_shows_its_parameters(name, obj):
    signature = inspect.signature(obj)
    text = inspect.getdoc(obj) if not isinstance(obj, type) else ""
    if name.endswith(".set"):
        assert list(signature.parameters) == ["self", "name", "value", "truncate"]
        assert signature.parameters["truncate"].default is False
        assert text.startswith("Sets a stored field")  # the docstring without pybind11's line


def stub_functions(path, prefix):
    """{qualified name: ast.FunctionDef} of a stub file's functions and the
    methods of its classes."""
    tree = ast.parse(open(path, encoding="utf-8").read())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            out[prefix + node.name] = node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not any(
                        isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
                    out["%s%s.%s" % (prefix, node.name, item.name)] = item
    return out


def stub_names(path):
    tree = ast.parse(open(path, encoding="utf-8").read())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.ImportFrom):
            names.update(a.asname or a.name for a in node.names)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(t.id for t in node.targets if isinstance(t, ast.Name))
    return names


def parameters_of_stub(fn):
    a = fn.args
    out = []
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    for arg, d in zip(positional, defaults):
        out.append((arg.arg, "positional", d))
    for arg, d in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "keyword", d))
    return out


def parameters_of(obj):
    out = []
    for p in inspect.signature(obj).parameters.values():
        if p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD):
            continue
        out.append((p.name, "keyword" if p.kind == p.KEYWORD_ONLY else "positional", p.default))
    return out


def test_the_stubs_name_every_public_name_with_its_parameters():
    import nvf.dask

    stubs = {}
    stubs.update(stub_functions(os.path.join(PACKAGE, "_nvf.pyi"), "nvf."))
    stubs.update(stub_functions(os.path.join(PACKAGE, "__init__.pyi"), "nvf."))
    stubs.update(stub_functions(os.path.join(PACKAGE, "dask.pyi"), "nvf.dask."))
    assert set(nvf.__all__) <= stub_names(os.path.join(PACKAGE, "__init__.pyi"))
    assert set(nvf.dask.__all__) <= stub_names(os.path.join(PACKAGE, "dask.pyi"))
    checked = 0
    for name, fn in stubs.items():
        owner, attr = name.rsplit(".", 1)
        if attr.startswith("_") and attr != "__init__" or attr in ("__len__", "__iter__", "__enter__", "__exit__",
                                                                    "__getitem__", "__setitem__"):
            continue
        obj = eval(owner, {"nvf": nvf})  # noqa: S307 - our own module's names
        if not hasattr(obj, attr):
            pytest.fail("the stub names %s, which the module does not have" % name)
        got = parameters_of(getattr(obj, attr) if not (attr == "__init__" and owner == "nvf.File") else nvf.File)
        want = parameters_of_stub(fn)
        if owner == "nvf.File" and attr == "__init__":
            want = want[1:]
        assert [(n, k) for n, k, _ in got] == [(n, k) for n, k, _ in want], name
        for (n, _k, default), (_n, _k2, stub_default) in zip(got, want):
            if stub_default is None:
                assert default is inspect.Parameter.empty, (name, n)
            elif not (isinstance(stub_default, ast.Constant) and stub_default.value is Ellipsis):
                assert default == ast.literal_eval(stub_default), (name, n)
        checked += 1
    assert checked > 30


# ---- records pickle ---------------------------------------------------------------------

def test_a_record_pickles_with_its_fields_and_path():
    f = nvf.load(SAMPLE)
    peaks = f.records("NVPR")
    again = pickle.loads(pickle.dumps(peaks))
    assert [p.path for p in again] == [p.path for p in peaks]
    assert [dict(p.fields) for p in again] == [dict(p.fields) for p in peaks]
    # Records pickled together come back in one detached copy of their file.
    assert again[0].parent == again[1].parent and again[0].parent.path == peaks[0].parent.path
    again[0].fields["PeakName"] = "Changed"
    assert peaks[0].fields["PeakName"] != "Changed"
    # One copy of the file, not one a record.
    assert len(pickle.dumps(peaks)) < 1.5 * len(pickle.dumps(f))
    # A record alone, the file object above the top records, a record of an
    # edited file: as they are when pickled.
    sample = f.children[0]
    sample.fields["SampleName"] = "Edited"
    assert pickle.loads(pickle.dumps(sample)).fields["SampleName"] == "Edited"
    assert pickle.loads(pickle.dumps(f.root)).type == "NVF"
    gone = f.records("NVPR")[1]
    gone.remove()
    with pytest.raises(nvf.RecordError, match="removed"):
        pickle.dumps(gone)


# ---- examples -----------------------------------------------------------------------------

def run_python(args, cwd, timeout=240):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(PACKAGE))
    return subprocess.run([sys.executable, *args], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout)


def test_the_peaks_example_runs(tmp_path):
    script = os.path.join(SOURCE_DIR, "examples", "python", "peaks_table.py")
    done = run_python([script, SAMPLE], tmp_path)
    assert done.returncode == 0, done.stderr
    assert "Glycine: X 1 min -> 1.05 min (stored 63 s)" in done.stdout
    done = run_python([script], tmp_path)
    assert done.returncode != 0 and "usage:" in done.stderr


def test_the_dask_example_runs_with_its_main_guard(tmp_path):
    pytest.importorskip("distributed")
    script = os.path.join(SOURCE_DIR, "examples", "python", "dask_archive.py")
    for folder in ("run a", "run b"):
        os.mkdir(tmp_path / folder)
        nvf.load(SAMPLE).save(str(tmp_path / folder / "x.NVF"))
    done = run_python([script, "out", "run */x.NVF"], tmp_path)
    assert done.returncode == 0, done.stderr
    assert re.search(r"Std 1\s+41.5", done.stdout)
    assert (tmp_path / "out" / "run a" / "x.ASC").is_file() and (tmp_path / "out" / "run b" / "x.ASC").is_file()


def python_blocks(path):
    text = open(path, encoding="utf-8").read()
    return re.findall(r"```python\n(.*?)```", text, re.S)


def test_the_readme_python_code_runs():
    """The README's Python section runs as written, from the source folder
    (its cluster's example is examples/python/dask_archive.py)."""
    readme = os.path.join(SOURCE_DIR, "README.md")
    blocks = [b for b in python_blocks(readme) if "import nvf" in b and "tcp://" not in b]
    assert blocks
    for block in blocks:
        done = run_python(["-c", block], SOURCE_DIR)
        assert done.returncode == 0, block + done.stderr


def test_the_module_docstring_example_runs():
    doc = inspect.getdoc(nvf)
    code = "\n".join(line[4:] for line in doc.splitlines() if line.startswith("    "))
    done = run_python(["-c", code], SOURCE_DIR)
    assert done.returncode == 0, code + done.stderr
