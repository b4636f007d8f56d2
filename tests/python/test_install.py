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


def source_files():
    """Every file of the source tree but the CMake build tree the test gives
    and git's, with its change time."""
    skip = {os.path.realpath(os.environ["NV_CMAKE_BUILD_DIR"]), os.path.realpath(os.path.join(SOURCE, ".git"))}
    out = {}
    for top, dirs, files in os.walk(SOURCE):
        dirs[:] = [d for d in dirs if os.path.realpath(os.path.join(top, d)) not in skip]
        for name in files:
            path = os.path.join(top, name)
            out[path] = os.lstat(path).st_mtime_ns
    return out


def test_pip_install_into_a_venv(tmp_path):
    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)])
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PIP_NO_INDEX"] = "1"
    env["NV_PYTHON_BUILD_DIR"] = str(tmp_path / "build")
    before = source_files()
    run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-deps", SOURCE], env=env, cwd=tmp_path)
    # The build wrote nothing into the source tree (a read-only checkout installs).
    assert source_files() == before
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
    # What it needs at run time is declared; the shared libraries the
    # extension needs beyond the C++ runtime come with it.
    meta = run([str(venv / "bin" / "python"), "-c",
                "import importlib.metadata as m; print(m.requires('nvf'))"], env=env).strip()
    assert "numpy" in meta and "pandas" in meta
    # The licence goes with it, with the notices of the libraries it bundles.
    licence = run([str(venv / "bin" / "python"), "-c",
                   "import importlib.metadata as m; d = m.distribution('nvf'); print(d.metadata['License']);"
                   "print(sorted(str(f) for f in d.files if 'LICENSE' in str(f) or 'NOTICES' in str(f)))"],
                  env=env).splitlines()
    assert licence[0] == "MIT"
    files = eval(licence[1])
    assert any(f.endswith("LICENSE") for f in files) and any(f.endswith("THIRD-PARTY-NOTICES.md") for f in files)
    (so,) = [n for n in installed if n.startswith("_nvf") and n.endswith(".so")]
    needed = run(["readelf", "-d", os.path.join(out[0], so)])
    runtime = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so", "libdl.so")
    for line in needed.splitlines():
        if "(NEEDED)" in line:
            lib = line.split("[")[1].rstrip("]")
            assert lib.startswith(runtime) or lib in installed, lib


def test_the_build_declares_what_it_needs():
    with open(os.path.join(SOURCE, "pyproject.toml")) as f:
        text = f.read()
    assert '"wheel"' in text
