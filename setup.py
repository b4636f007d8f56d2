"""Builds and installs the Python module nvf (python/nvf).

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation .

The extension nvf._nvf is built by this project's CMake build (target
nvf_python, tests off) for the interpreter that runs pip; nothing is fetched
from the network. NV_CMAKE_BUILD_DIR names a CMake build tree to use as
it is configured (the test python_install uses the project's build tree);
without it the tree is NV_PYTHON_BUILD_DIR/cmake or one in the temporary
directory (nothing is written into the source tree). NV_BUILD_JOBS gives the parallel
jobs (default 2).
"""
import hashlib
import os
import re
import shutil
import tempfile
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# Everything the build writes goes outside the source tree (which may be
# read-only): NV_PYTHON_BUILD_DIR, else a folder in the temporary directory
# named after the source tree, kept between installs so that a second
# install only rebuilds what changed.
BUILD_BASE = os.environ.get("NV_PYTHON_BUILD_DIR") or os.path.join(
    tempfile.gettempdir(), "nvf-python-build-%s" % hashlib.sha1(ROOT.encode()).hexdigest()[:12])


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("NV_CMAKE_BUILD_DIR")
        build_dir = given or os.path.join(BUILD_BASE, "cmake")
        jobs = os.environ.get("NV_BUILD_JOBS", "2")
        # A build tree that is given and configured is used as it is (its
        # interpreter must be the one behind this one's venv).
        if not (given and os.path.exists(os.path.join(build_dir, "CMakeCache.txt"))):
            subprocess.check_call([
                "cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                "-DNV_PYTHON=ON", "-DPYTHON_EXECUTABLE=" + sys.executable,
            ])
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "nvf_python", "-j", jobs])
        built = os.path.join(build_dir, "python", "nvf")
        names = [n for n in os.listdir(built) if n.startswith("_nvf") and n.endswith(".so")]
        if len(names) != 1:
            raise RuntimeError("the CMake build made no single _nvf module in " + built)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, names[0]), target)
        # The shared libraries it needs beyond the C and C++ runtime (simdjson)
        # go beside it: the extension finds them there ($ORIGIN).
        for path in bundled_libraries(target):
            shutil.copyfile(path, os.path.join(os.path.dirname(target), os.path.basename(path)))


# Libraries every Linux system with a C++ compiler's runtime has.
RUNTIME = ("linux-vdso", "libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so",
           "libdl.so", "librt.so")


def bundled_libraries(extension):
    """The paths of the shared libraries extension needs that are not the
    runtime's, as the dynamic loader finds them."""
    out = subprocess.run(["ldd", extension], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if not rest or name.startswith(RUNTIME):
            continue
        path = rest.split(" (")[0].strip()
        if not os.path.isfile(path):
            raise RuntimeError("the extension needs %s, which is not installed" % name)
        found.append(path)
    return found


def _version():
    """The package's __version__ (its one home is python/nvf/__init__.py)."""
    with open(os.path.join(ROOT, "python", "nvf", "__init__.py"), encoding="utf-8") as f:
        return re.search(r'^__version__ = "([^"]+)"', f.read(), re.M).group(1)


def _egg_base():
    path = os.path.join(BUILD_BASE, "egg-info")
    os.makedirs(path, exist_ok=True)
    return path


setup(
    name="nvf",
    version=_version(),
    description="The .NVF / .ASC chromatography data files: records, editing, pandas tables, Dask",
    packages=["nvf"],
    package_dir={"": "python"},
    package_data={"nvf": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("nvf._nvf")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join(BUILD_BASE, "setuptools")},
             "egg_info": {"egg_base": _egg_base()}},
    license="MIT",
    license_files=["LICENSE", "THIRD-PARTY-NOTICES.md"],
    classifiers=["License :: OSI Approved :: MIT License"],
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"dask": ["dask", "distributed"]},
    zip_safe=False,
)
