"""Saves of the Python module go through the library's safe output: in every
form a replaced file keeps its permission bits, and a process ended by
SIGTERM or SIGHUP while it saves leaves no temporary file."""
import base64
import json
import os
import signal
import stat
import subprocess
import sys
import time

import pytest

import nvf

SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")


@pytest.mark.parametrize("name", ["out.json", "out.ASC", "out.NVF"])
@pytest.mark.parametrize("mode", [0o640, 0o600, 0o444])
def test_a_replaced_file_keeps_its_permission_bits(tmp_path, name, mode):
    path = tmp_path / name
    path.write_bytes(b"old")
    path.chmod(mode)
    nvf.load(SAMPLE).save(str(path))
    assert path.read_bytes() != b"old"
    assert stat.S_IMODE(path.stat().st_mode) == mode
    assert sorted(os.listdir(tmp_path)) == [name]
    # Loaded back by its name, in its form.
    assert nvf.load(str(path)).to_bytes("nvf") == nvf.load(SAMPLE).to_bytes("nvf")


# Saves a large file over and over until it is ended.
SAVER = r"""
import sys
import nvf
f = nvf.load(sys.argv[1])
while True:
    f.save(sys.argv[2])
"""


def big_file(path):
    """The sample with 24 MiB of raw data in its first data record, so that
    each save takes a while."""
    doc = json.loads(nvf.load(SAMPLE).to_json())

    def first_data(records):
        for r in records:
            if "data" in r:
                return r
            found = first_data(r.get("children", []))
            if found:
                return found
        return None

    rec = first_data(doc["records"])
    rec["data"] = base64.b64encode(bytes(range(256)) * (24 * 4096)).decode("ascii")
    nvf.from_json(json.dumps(doc)).save(str(path))


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP])
@pytest.mark.parametrize("name", ["big.json", "big.ASC"])
def test_an_ended_save_leaves_no_temporary_file(tmp_path, sig, name):
    big = tmp_path / "big.NVF"
    big_file(big)
    out = tmp_path / "out"
    out.mkdir()
    proc = subprocess.Popen([sys.executable, "-c", SAVER, str(big), str(out / name)])
    try:
        deadline = time.monotonic() + 60
        seen = False
        while time.monotonic() < deadline and not seen and proc.poll() is None:
            seen = any(".TMP" in n for n in os.listdir(out))
        assert seen, "the save never began"
        proc.send_signal(sig)
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == -sig
    assert all(".TMP" not in n for n in os.listdir(out)), os.listdir(out)
