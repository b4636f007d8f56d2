"""Saves of the Python module go through the library's safe output: in every
form a replaced file keeps its permission bits, and a process ended by
SIGTERM or SIGHUP while it saves leaves no temporary file."""
import base64
import errno
import json
import os
import pickle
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
            seen = any(n != name for n in os.listdir(out))  # its hidden temporary file
        assert seen, "the save never began"
        proc.send_signal(sig)
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == -sig
    assert os.listdir(out) == [], os.listdir(out)


# A save as another user than root (who may write any file), in a child
# process: the outcome as "ok" or the error's class, errno, filename, and
# what became of the file's name.
SAVE_AS_USER = r"""
import errno, json, sys
import nvf
f = nvf.load(sys.argv[1])
before = f.file_name
try:
    f.save(sys.argv[2])
    print(json.dumps({"outcome": "ok"}))
except OSError as e:
    print(json.dumps({"outcome": type(e).__name__, "errno": e.errno, "filename": e.filename,
                      "str": str(e), "kept_name": f.file_name == before}))
"""


def save_as_user(source, target):
    def drop():
        if os.geteuid() == 0:
            os.setgid(65534)
            os.setuid(65534)
    r = subprocess.run([sys.executable, "-c", SAVE_AS_USER, source, target], capture_output=True, text=True,
                       preexec_fn=drop, env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


@pytest.fixture
def shared(tmp_path):
    """A folder that another user can use, with the sample in it."""
    os.chmod(tmp_path, 0o777)
    for up in tmp_path.parents:
        if str(up).startswith("/tmp/pytest-of-"):
            os.chmod(up, os.stat(up).st_mode | 0o005)
    src = tmp_path / "sample.NVF"
    src.write_bytes(open(SAMPLE, "rb").read())
    src.chmod(0o644)
    return tmp_path


def test_a_save_does_what_open_for_writing_would(shared):
    """A file the user may not write is refused and kept, a link is written
    through, a folder and a missing folder are refused under their own
    names, and the file's name changes only when the save succeeded."""
    src = str(shared / "sample.NVF")
    kept = shared / "kept.NVF"
    kept.write_bytes(b"keep")
    kept.chmod(0o444)
    (shared / "a folder.NVF").mkdir()
    r = save_as_user(src, str(kept))
    assert (r["outcome"], r["errno"], r["filename"], r["kept_name"]) == ("FilePermissionError", errno.EACCES, str(kept), True)
    assert kept.read_bytes() == b"keep" and stat.S_IMODE(kept.stat().st_mode) == 0o444
    for target, outcome, number in [(shared / "a folder.NVF", "FileIsADirectoryError", errno.EISDIR),
                                    (shared / "missing" / "x.NVF", "MissingFileError", errno.ENOENT)]:
        r = save_as_user(src, str(target))
        assert (r["outcome"], r["errno"], r["filename"], r["kept_name"]) == (outcome, number, str(target), True)
        assert ".TMP" not in r["str"] and ".tmp" not in r["str"], r["str"]
    # Through a link: the link stays, its target gets the file, its mode kept.
    target = shared / "target.NVF"
    target.write_bytes(b"old")
    target.chmod(0o666)
    link = shared / "link.NVF"
    link.symlink_to("target.NVF")
    assert save_as_user(src, str(link)) == {"outcome": "ok"}
    assert link.is_symlink() and os.readlink(link) == "target.NVF"
    assert target.read_bytes() == open(SAMPLE, "rb").read()
    assert stat.S_IMODE(target.stat().st_mode) == 0o666
    assert sorted(os.listdir(shared)) == ["a folder.NVF", "kept.NVF", "link.NVF", "sample.NVF", "target.NVF"]


def test_a_full_disk_is_an_oserror_with_its_errno(tmp_path):
    disk = tmp_path / "disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", str(disk)], capture_output=True).returncode:
        pytest.skip("no small file system can be mounted here")
    try:
        f = nvf.load(SAMPLE)
        with pytest.raises(nvf.FileError) as e:
            f.save(str(disk / "full.NVF"))
        assert e.value.errno == errno.ENOSPC
        assert e.value.strerror == os.strerror(errno.ENOSPC)
        assert os.strerror(errno.ENOSPC) in str(e.value)
        assert e.value.filename == str(disk / "full.NVF")
        assert os.listdir(disk) == []
        assert f.file_name == SAMPLE
    finally:
        subprocess.run(["umount", str(disk)])


@pytest.mark.parametrize("make", [
    lambda tmp: nvf.load(str(tmp / "nothing.NVF")),
    lambda tmp: nvf.load(str(tmp)),
    lambda tmp: nvf.load(b"NVFX" + bytes(60)),
])
def test_errors_pickle_with_their_place_and_errno(tmp_path, make):
    with pytest.raises(nvf.Error) as caught:
        make(tmp_path)
    e = caught.value
    back = pickle.loads(pickle.dumps(e))
    assert type(back) is type(e) and str(back) == str(e) and back.args == e.args
    for name in ("message", "file", "offset", "line", "record_path"):
        assert getattr(back, name) == getattr(e, name), name
    if isinstance(e, OSError):
        assert (back.errno, back.strerror, back.filename) == (e.errno, e.strerror, e.filename)
        assert e.errno is not None
