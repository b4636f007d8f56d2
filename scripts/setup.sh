#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need: the
# compiler, CMake and GoogleTest, simdjson, SQLite and OpenSSL's libcrypto (the
# archive database) with the sqlite3 command line, pandas and pytest for the Python
# tests (run by the Debian interpreter /usr/bin/python3), pybind11, numpy and
# Dask for the Python module nvf, Chromium for the report test, and clang with its
# runtime libraries for the fuzz targets (fuzz/). Packages already installed are left alone; when all
# are there the script only asks dpkg and ends.
set -euo pipefail

packages=(
  cmake
  g++
  make
  libgtest-dev
  googletest
  clang
  libclang-rt-14-dev  # libFuzzer and the sanitizer runtimes of Debian 12's clang
  libsimdjson-dev     # the JSON parser of the JSON form (records/json)
  libsqlite3-dev      # the archive database of nvf export --to sqlite (records/sqlite), SQLite's C API
  libssl-dev          # OpenSSL's libcrypto (EVP): SHA-256 of nvf archive, nvf verify and the archive database
  libicu-dev          # ICU: letter case and Unicode normalisation of names in nvf archive
  sqlite3             # the tests read the database with the sqlite3 command line
  python3-pandas      # the test that pandas reads the CSV tables of nvf
  python3-pytest
  python3-dev         # the Python module nvf (python/): headers of the Debian interpreter
  pybind11-dev
  python3-numpy
  python3-dask        # nvf.dask and its tests on a local cluster
  python3-distributed
  python3-venv        # pip install of the module into a venv
  python3-setuptools
  python3-wheel       # bdist_wheel for pip install of the module without build isolation
  chromium            # the test that opens, screenshots and prints an nvf report
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" 2>/dev/null | grep -qx 'Status: install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
