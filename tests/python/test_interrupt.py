"""Ctrl-C while the module saves or converts a large file: the work ends
within moments, nothing half-written is left, a replaced file stays as it
was, and KeyboardInterrupt is raised."""
import os
import signal
import subprocess
import sys
import time

import pytest

import nvf

NVMKBENCH = os.environ["NVMKBENCH"]
PACKAGE_DIR = os.path.dirname(os.path.dirname(nvf.__file__))

# The child loads the large file, says "go" as it starts the work, and says
# "interrupted" when KeyboardInterrupt reaches it (or "done" if it ends).
CHILD = r"""
import os, sys, time
import nvf
f = nvf.load(sys.argv[1])
work = sys.argv[2]
data = open(sys.argv[3], "rb").read() if work == "load_bytes" else None
print("go", flush=True)
try:
    if work == "to_bytes":
        data = f.to_bytes("json")
    elif work == "load":
        nvf.load(sys.argv[3])
    elif work == "load_bytes":
        nvf.load(data)
    else:
        f.save(sys.argv[3])
    print("done", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    d = tmp_path_factory.mktemp("big")
    path = d / "big.NVF"
    subprocess.run([NVMKBENCH, "peaks", "400000", str(path)], check=True, capture_output=True)
    text = d / "big text.ASC"
    nvf.load(path).save(text)
    return path, text


@pytest.mark.parametrize("work, output, existing", [
    ("save", "out.json", None),          # a new file: none is left
    ("save", "out.ASC", b"kept\r\n"),    # a file replaced: it stays as it was
    ("to_bytes", None, None),
    ("load", None, None),                # the text file, read in full otherwise
    ("load_bytes", None, None),          # the same text, as bytes in memory
])
def test_ctrl_c_ends_the_work_and_leaves_nothing_half_written(big, tmp_path, work, output, existing):
    path, text = big
    out = tmp_path / (output or "none")
    if existing is not None:
        out.write_bytes(existing)
    args = [sys.executable, "-c", CHILD, str(path), work, str(text if work.startswith("load") else out)]
    env = dict(os.environ, PYTHONPATH=PACKAGE_DIR)
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert proc.stdout.readline().strip() == "go"
        # Soon after the start: a JSON save of the file takes well under a
        # second on a quiet machine.
        time.sleep(0.05)
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        said = proc.stdout.readline().strip()
        took = time.monotonic() - sent
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert said == "interrupted", proc.stderr.read()
    # The work itself takes several seconds; taken at its next read or write.
    assert took < 2.0
    left = sorted(p.name for p in tmp_path.iterdir())
    if existing is not None:
        assert left == [output] and out.read_bytes() == existing
    else:
        assert left == []
