"""pip installs the module into a virtual environment of the Debian
interpreter, and that environment imports it from anywhere (the extension
comes from the project's build tree: NV_CMAKE_BUILD_DIR)."""
import os
import subprocess
import sys

SOURCE = os.environ["NV_SOURCE_DIR"]
SAMPLE = os.path.join(SOURCE, "samples", "sample.NVF")


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, **kw)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_pip_install_into_a_venv(tmp_path):
    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)])
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PIP_NO_INDEX"] = "1"
    run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-deps", SOURCE], env=env, cwd=tmp_path)
    script = (
        "import os, nvf, nvf.dask\n"
        "print(os.path.dirname(nvf.__file__))\n"
        "print(sorted(os.listdir(os.path.dirname(nvf.__file__))))\n"
        "f = nvf.load(%r)\n"
        "print(f.children[0].name, len(f.records('NVPR')), len(nvf.table([%r], 'NVPR')))\n" % (SAMPLE, SAMPLE))
    out = run([str(venv / "bin" / "python"), "-c", script], env=env, cwd=tmp_path).splitlines()
    assert out[0].startswith(str(venv))
    installed = eval(out[1])
    for name in ["__init__.py", "__init__.pyi", "_nvf.pyi", "dask.py", "py.typed"]:
        assert name in installed
    assert any(n.startswith("_nvf") and n.endswith(".so") for n in installed)
    assert out[2] == "Std 1 4 4"
