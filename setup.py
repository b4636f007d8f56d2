"""Builds and installs the Python module nvf (python/nvf).

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation .

The extension nvf._nvf is built by this project's CMake build (target
nvf_python, tests off) for the interpreter that runs pip; nothing is fetched
from the network. NV_CMAKE_BUILD_DIR names a CMake build tree to use as
it is configured (the test python_install uses the project's build tree);
without it the tree is build-python/cmake, kept between installs so that a
second install only rebuilds what changed. NV_BUILD_JOBS gives the parallel
jobs (default 2).
"""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("NV_CMAKE_BUILD_DIR")
        build_dir = given or os.path.join(ROOT, "build-python", "cmake")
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


setup(
    name="nvf",
    version="1.0.0",
    description="The .NVF / .ASC chromatography data files: records, editing, pandas tables, Dask",
    packages=["nvf"],
    package_dir={"": "python"},
    package_data={"nvf": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("nvf._nvf")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-python"}},
    python_requires=">=3.9",
    install_requires=[],
    extras_require={"dask": ["dask", "distributed"]},
    zip_safe=False,
)
