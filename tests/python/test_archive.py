"""nvf archive and nvf verify, run as programs: the bag as sha256sum and
diff see it, its verification rows, faults that verify must name, --update,
and an interruption that must leave nothing."""
import csv
import fcntl
import hashlib
import json
import html
import io
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import urllib.parse

import pytest

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")
ODD_NAME = "x&<y>'\".NVF"  # a name that HTML must escape and a link must encode
MTIME = 1_600_000_000  # the sources' modification time (2020-09-13)


def nvf(*args, env=None, check=None):
    r = subprocess.run([NVF, *args], capture_output=True, text=True, env=env)
    if check is not None:
        assert r.returncode == check, (r.returncode, r.stderr)
    return r


def sample_bytes():
    with open(SAMPLE, "rb") as f:
        return f.read()


def padded_bytes():
    """The sample with a non-zero byte in the padding of a short text (the
    sample name "Std 1" in its String[20]): it loads, but the library's save
    writes that byte as zero."""
    data = bytearray(sample_bytes())
    at = data.find(b"\x05Std 1")
    assert at > 0 and data[at + 6] == 0
    data[at + 6] = ord("x")
    return bytes(data), at + 6


def write(path, data, mtime=MTIME):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def make_sources(root, broken=True):
    src = os.path.join(root, "src")
    write(os.path.join(src, "sample.NVF"), sample_bytes())
    write(os.path.join(src, "sub", "padded.nvf"), padded_bytes()[0])
    write(os.path.join(src, "sub", ODD_NAME), sample_bytes())
    # The ASC form of the sample, as nvf convert writes it.
    asc_dir = os.path.join(root, "asc")
    os.makedirs(asc_dir)
    nvf("convert", "--to", "asc", "-o", asc_dir, SAMPLE, check=0)
    with open(os.path.join(asc_dir, "sample.ASC"), "rb") as f:
        write(os.path.join(src, "sub", "text.ASC"), f.read())
    if broken:
        write(os.path.join(src, "sub", "broken.NVF"), b"NVFX" + bytes(60))
    # Not a data file: left out.
    write(os.path.join(src, "notes.txt"), b"not archived")
    return src


def rows(bag):
    with open(os.path.join(bag, "data", "verification.csv"), newline="", encoding="utf-8") as f:
        return {r["path"]: r for r in csv.DictReader(f)}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def payload(bag):
    files = []
    for d, _, names in os.walk(os.path.join(bag, "data")):
        files += [os.path.relpath(os.path.join(d, n), bag) for n in names]
    return sorted(files)


@pytest.fixture(scope="module")
def built():
    tmp = tempfile.mkdtemp()
    src = make_sources(tmp)
    bag = os.path.join(tmp, "bag")
    r = nvf("archive", "-j", "2", "-o", bag, src)
    yield tmp, src, bag, r
    shutil.rmtree(tmp, ignore_errors=True)


def test_bag_completes_with_a_broken_original_and_exit_1(built):
    _, src, bag, r = built
    assert r.returncode == 1, r.stderr
    assert "nvf: %s: " % os.path.join(src, "sub", "broken.NVF") in r.stderr
    assert re.search(r"nvf archive: 5 originals, .*1 not loading, 0 failed", r.stderr)
    with open(os.path.join(bag, "bagit.txt")) as f:
        assert f.read() == "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n"
    # The broken original is kept byte for byte, without JSON or report.
    with open(os.path.join(bag, "data", "originals", "sub", "broken.NVF"), "rb") as f:
        assert f.read() == b"NVFX" + bytes(60)
    assert not os.path.exists(os.path.join(bag, "data", "json", "sub", "broken.NVF.json"))
    assert not os.path.exists(os.path.join(bag, "data", "originals", "notes.txt"))


def test_sha256sum_checks_the_manifests(built):
    _, _, bag, _ = built
    for manifest in ("manifest-sha256.txt", "tagmanifest-sha256.txt"):
        r = subprocess.run(["sha256sum", "--strict", "-c", manifest], cwd=bag, capture_output=True, text=True)
        assert r.returncode == 0, r.stdout + r.stderr
    with open(os.path.join(bag, "manifest-sha256.txt")) as f:
        listed = sorted(line.split("  ", 1)[1].rstrip("\n") for line in f)
    assert listed == payload(bag)


def test_bag_info_and_originals(built):
    _, src, bag, _ = built
    with open(os.path.join(bag, "bag-info.txt")) as f:
        info = dict(line.rstrip("\n").split(": ", 1) for line in f)
    files = payload(bag)
    octets = sum(os.path.getsize(os.path.join(bag, p)) for p in files)
    assert info["Payload-Oxum"] == "%d.%d" % (octets, len(files))
    assert re.fullmatch(r"\d{4}-\d\d-\d\d", info["Bagging-Date"])
    assert re.fullmatch(r"nvf \S+", info["Bag-Software-Agent"])
    assert info["Original-Count"] == "5"
    assert "data/originals" in info["External-Description"]
    for name in ("sample.NVF", "sub/padded.nvf", "sub/text.ASC", "sub/" + ODD_NAME):
        kept = os.path.join(bag, "data", "originals", name)
        with open(kept, "rb") as a, open(os.path.join(src, name), "rb") as b:
            assert a.read() == b.read(), name
        assert int(os.stat(kept).st_mtime) == MTIME, name
    tables = os.listdir(os.path.join(bag, "data", "tables"))
    assert "peaks.csv" in tables and "samples.csv" in tables
    with open(os.path.join(bag, "data", "tables", "samples.csv"), encoding="utf-8") as f:
        text = f.read()
    # The rows of all files, in the order of their paths in the bag.
    order = [m for m in re.findall(r"data/originals/[^,\r\n\"]*", text)]
    assert order == sorted(order) and len(set(order)) == 4


def test_a_file_without_records_is_kept_but_is_no_true_copy(tmp_path):
    src = str(tmp_path / "src")
    write(os.path.join(src, "a.NVF"), sample_bytes())
    write(os.path.join(src, "empty.NVF"), b"")
    bag = str(tmp_path / "bag")
    r = nvf("archive", "-o", bag, src)
    assert r.returncode == 1, r.stderr
    assert "nvf: %s: the file is empty: it holds no records" % os.path.join(src, "empty.NVF") in r.stderr
    assert re.search(r"nvf archive: 2 originals, 1 true cop.*1 not loading", r.stderr), r.stderr
    e = rows(bag)["data/originals/empty.NVF"]
    assert e["loads"] == "no: the file is empty: it holds no records" and e["true copy"] == ""
    assert "data/originals/empty.NVF" in payload(bag)
    nvf("verify", bag, check=0)


@pytest.mark.parametrize("length", [230, 246, 255])
def test_long_names_fail_no_run(tmp_path, length):
    """A name near the limit of 255 bytes: the bag holds the original, its
    JSON where the name leaves room for it, and a dated name for an older
    version however long the name; the rest of the run goes on."""
    src = str(tmp_path / "src")
    name = "n" * (length - 4) + ".NVF"
    write(os.path.join(src, name), sample_bytes())
    write(os.path.join(src, "short.NVF"), sample_bytes())
    bag = str(tmp_path / "bag")
    r = nvf("archive", "-o", bag, src)
    fits = length + len(".json") <= 255
    assert r.returncode == (0 if fits else 1), r.stderr
    if not fits:
        assert "its name is too long for its JSON and report in the bag (%d bytes" % (length + 5) in r.stderr
    assert "data/originals/" + name in payload(bag)
    # Changed: the older version gets its dated name, cut to fit.
    data = bytearray(sample_bytes())
    data[data.find(b"Std 1") + 4] = ord("2")
    write(os.path.join(src, name), bytes(data), mtime=MTIME + 86400)
    r = nvf("archive", "--update", "-o", bag, src)
    assert "updated " + bag in r.stderr, r.stderr
    originals = [p for p in payload(bag) if p.startswith("data/originals/")]
    assert len(originals) == 3 and all(len(os.path.basename(p)) <= 255 for p in originals)
    nvf("verify", bag, check=0)


def test_verification_rows(built):
    _, _, bag, _ = built
    r = rows(bag)
    assert list(r) == sorted(r)
    s = r["data/originals/sample.NVF"]
    assert s["loads"] == "yes" and s["true copy"] == "yes"
    assert s["sha256"] == hashlib.sha256(sample_bytes()).hexdigest() == s["sha256 from json"]
    assert int(s["records"]) > 10 and s["bytes"] == str(len(sample_bytes()))
    # The ASC original comes back from its JSON byte for byte too.
    a = r["data/originals/sub/text.ASC"]
    assert (a["loads"], a["true copy"]) == ("yes", "yes")
    assert a["records"] == s["records"]
    # The padding byte: no true copy, with the first difference and why.
    _, at = padded_bytes()
    p = r["data/originals/sub/padded.nvf"]
    assert p["loads"] == "yes"
    # The first difference at its offset in hex, as every place of nvf gives one.
    assert p["true copy"].startswith("no: at offset 0x%X: " % at), p["true copy"]
    assert "not zero" in p["true copy"] and "writes zeros" in p["true copy"]
    assert "save-differs" in p["findings"]
    assert p["sha256 from json"] != p["sha256"]
    b = r["data/originals/sub/broken.NVF"]
    assert b["loads"].startswith("no: ") and "offset 0" in b["loads"]
    assert b["true copy"] == "" and b["records"] == ""


def test_json_of_a_changed_save_still_imports(built):
    _, _, bag, _ = built
    r = subprocess.run([NVF, "import", "-o", "-", os.path.join(bag, "data", "json", "sub", "padded.nvf.json")],
                       capture_output=True)
    assert r.returncode == 0, r.stderr
    back = r.stdout
    data, at = padded_bytes()
    assert len(back) == len(data)
    assert [i for i in range(len(data)) if back[i] != data[i]] == [at]
    assert hashlib.sha256(back).hexdigest() == rows(bag)["data/originals/sub/padded.nvf"]["sha256 from json"]


def test_index_lists_every_original_escaped_and_linked(built):
    _, _, bag, _ = built
    with open(os.path.join(bag, "data", "index.html"), encoding="utf-8") as f:
        page = f.read()
    assert "x&amp;&lt;y&gt;&#39;&quot;.NVF" in page
    assert "<y>" not in page
    for href in re.findall(r'href="([^"]*)"', page):
        assert "&" not in href.replace("&amp;", "") and "<" not in href
        path = re.sub(r"%([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), href.replace("&amp;", "&"))
        assert os.path.isfile(os.path.join(bag, "data", path)), href
    # One row per original in its folder's table, linked to it.
    listed = [urllib.parse.unquote(html.unescape(h))
              for h in re.findall(r'<tr class="o[^"]*"><td class="name"><a href="([^"]*)"', page)]
    assert sorted(listed) == sorted("originals/" + p[len("data/originals/"):] for p in rows(bag))
    assert "Std 1" in page  # a sample name
    assert "does not load" in page and "not a true copy" in page
    assert page.count(hashlib.sha256(sample_bytes()).hexdigest()) == 2  # the sample and its copy of the odd name
    # Nothing the page would fetch: its style and script are in it.
    assert not re.search(r"<link|\ssrc=|https?:", page)


def test_index_puts_the_failures_first_then_each_folder_with_its_counts(built):
    _, _, bag, _ = built
    with open(os.path.join(bag, "data", "index.html"), encoding="utf-8") as f:
        page = f.read()
    failures = re.search(r'<section id="failures".*?</section>', page, re.S).group(0)
    assert re.findall(r'<tr class="f"><td class="name"><a href="originals/([^"]*)"', failures) == \
        ["sub/broken.NVF", "sub/padded.nvf"]
    headings = re.findall(r'<h2><span class="folder">([^<]*)</span> <span class="counts">\(([^)]*)\)', page)
    assert headings == [("(top folder)", "1 original, 1 true copy, 0 not true copies, 0 not loading"),
                        ("sub/", "4 originals, 2 true copies, 1 not a true copy, 1 not loading")]
    assert page.index('id="failures"') < page.index('class="folder"')


def test_index_of_a_bag_without_failures_says_so(tmp_path):
    write(str(tmp_path / "src" / "a.NVF"), sample_bytes())
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, str(tmp_path / "src"), check=0)
    with open(os.path.join(bag, "data", "index.html"), encoding="utf-8") as f:
        page = f.read()
    assert "<h2>Failures</h2><p>None: every original loads and is a true copy.</p>" in page
    assert '<tr class="f">' not in page and page.count('<tr class="o">') == 1


def test_verify_passes_on_the_bag(built):
    _, _, bag, _ = built
    r = nvf("verify", bag, check=0)
    assert r.stderr.startswith("nvf verify: %s: " % bag) and "valid" in r.stderr
    assert "3 true copies" in r.stderr and "1 given back as the library saves them" in r.stderr
    assert "1 without JSON" in r.stderr


def flip(path, at=None):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        i = len(data) // 2 if at is None else at
        data[i] ^= 0x01
        f.seek(0)
        f.write(data)


def fault_lines(r, bag):
    return [l for l in r.stderr.splitlines() if l.startswith("nvf: %s: " % bag)]


def test_verify_names_every_flipped_payload_file(built):
    tmp, _, bag, _ = built
    copy = os.path.join(tmp, "flipped")
    shutil.copytree(bag, copy)
    for p in payload(copy):
        flip(os.path.join(copy, p))
        r = nvf("verify", "-j", "2", copy)
        flip(os.path.join(copy, p))
        assert r.returncode == 1, p
        assert any(l.startswith("nvf: %s: %s: " % (copy, p)) for l in fault_lines(r, copy)), (p, r.stderr)
    nvf("verify", copy, check=0)


@pytest.mark.parametrize("case", ["removed", "added", "tag file", "no bagit.txt", "oxum"])
def test_verify_names_the_file(built, case):
    tmp, _, bag, _ = built
    copy = os.path.join(tmp, "case-" + case.replace(" ", "-"))
    shutil.copytree(bag, copy)
    if case == "removed":
        os.remove(os.path.join(copy, "data", "reports", "sample.NVF.html"))
        named, why = "data/reports/sample.NVF.html", "missing"
    elif case == "added":
        write(os.path.join(copy, "data", "originals", "extra.NVF"), sample_bytes())
        named, why = "data/originals/extra.NVF", "not listed in manifest-sha256.txt"
    elif case == "tag file":
        with open(os.path.join(copy, "bag-info.txt"), "a") as f:
            f.write("Contact-Name: someone\n")
        named, why = "bag-info.txt", "checksum"
    elif case == "no bagit.txt":
        os.remove(os.path.join(copy, "bagit.txt"))
        named, why = "bagit.txt", "missing"
    else:
        info = os.path.join(copy, "bag-info.txt")
        with open(info) as f:
            text = re.sub(r"Payload-Oxum: (\d+)", lambda m: "Payload-Oxum: %d" % (int(m.group(1)) + 1), f.read())
        with open(info, "w") as f:
            f.write(text)
        named, why = "bag-info.txt", "Payload-Oxum"
    r = nvf("verify", copy)
    assert r.returncode == 1
    lines = [l for l in fault_lines(r, copy) if l.startswith("nvf: %s: %s: " % (copy, named))]
    assert lines and why in lines[0], r.stderr


def rehash(bag, path):
    """Lists path's new checksum in the manifest, and the manifest's in the
    tag manifest: a change that the checksums do not show."""
    for manifest, entry in (("manifest-sha256.txt", path), ("tagmanifest-sha256.txt", "manifest-sha256.txt")):
        name = os.path.join(bag, manifest)
        with open(name) as f:
            lines = f.read().splitlines()
        lines = ["%s  %s" % (sha256(os.path.join(bag, entry)), entry) if l.endswith("  " + entry) else l for l in lines]
        with open(name, "w") as f:
            f.write("\n".join(lines) + "\n")


def test_verify_imports_each_json(built):
    tmp, _, bag, _ = built
    copy = os.path.join(tmp, "json-edited")
    shutil.copytree(bag, copy)
    json_path = "data/json/sample.NVF.json"
    with open(os.path.join(copy, json_path), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(copy, json_path), "w", encoding="utf-8") as f:
        f.write(text.replace('"Std 1"', '"Std 2"', 1))
    rehash(copy, json_path)
    r = nvf("verify", copy)
    assert r.returncode == 1
    assert fault_lines(r, copy) == [
        "nvf: %s: %s: imports to bytes other than the original's and other than the library's save of it"
        % (copy, json_path)]
    # A JSON that no longer imports: the reader's message with its place.
    with open(os.path.join(copy, json_path), "w", encoding="utf-8") as f:
        f.write(text.replace('"SampleName": "Std 1"', '"SampleName": 5', 1))
    rehash(copy, json_path)
    r = nvf("verify", copy)
    assert r.returncode == 1
    (line,) = [l for l in fault_lines(r, copy) if l.startswith("nvf: %s: %s: " % (copy, json_path))]
    assert "/records/0/fields/SampleName" in line and "expected a text" in line


def test_two_bags_differ_only_in_their_dates(built):
    tmp, src, _, _ = built
    env = dict(os.environ)
    bags = []
    for i, epoch in enumerate(("1700000000", "1800000000", "1800000000")):
        env["SOURCE_DATE_EPOCH"] = epoch
        bags.append(os.path.join(tmp, "again%d" % i))
        nvf("archive", "-j", str(i + 1), "-o", bags[-1], src, env=env, check=1)
    same = subprocess.run(["diff", "-r", bags[1], bags[2]], capture_output=True, text=True)
    assert same.returncode == 0 and same.stdout == ""
    d = subprocess.run(["diff", "-r", bags[0], bags[1]], capture_output=True, text=True)
    assert d.returncode == 1
    changed = [l for l in d.stdout.splitlines() if l.startswith(("<", ">"))]
    files = sorted(set(re.findall(r"^diff -r \S+?/again0/(\S+) ", d.stdout, re.M)))
    assert files == ["bag-info.txt", "data/events.csv", "data/index.html", "manifest-sha256.txt",
                     "tagmanifest-sha256.txt"], d.stdout
    for l in changed:
        assert (re.match(r"[<>] Bagging-Date: 20(23-11-14|27-01-15)$", l)
                or re.match(r'[<>] <p class="date">Bagged on 20(23-11-14|27-01-15) by nvf', l)
                or re.match(r"[<>] 20(23-11-14T22:13:20|27-01-15T08:00:00)Z,(run|added),", l)
                or re.match(r"[<>] [0-9a-f]{64}  (data/index.html|data/events.csv|bag-info.txt|manifest-sha256.txt)$",
                            l)), l
    # The date in bag-info.txt and the index, the time of each event (a run,
    # five originals added), and the checksums of those files.
    assert len(changed) == 2 * (2 + 6 + 4)


def test_an_existing_bag_is_refused_without_update(built):
    _, src, bag, _ = built
    before = sha256(os.path.join(bag, "manifest-sha256.txt"))
    r = nvf("archive", "-o", bag, src)
    assert r.returncode == 1
    assert r.stderr == "nvf: %s: already exists; use --update to add to it\n" % bag
    assert sha256(os.path.join(bag, "manifest-sha256.txt")) == before
    assert nvf("archive", src).returncode == 2
    assert nvf("archive", "-o", bag).returncode == 2


def test_update_adds_a_new_and_a_changed_file(tmp_path):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    before = rows(bag)
    # One new file, one changed (the padding byte mended).
    write(os.path.join(src, "new", "late.NVF"), sample_bytes(), mtime=MTIME + 100)
    write(os.path.join(src, "sub", "padded.nvf"), sample_bytes(), mtime=MTIME + 200)
    r = nvf("archive", "--update", "-o", bag, src, check=0)
    assert "(1 changed, 3 unchanged)" in r.stderr
    after = rows(bag)
    dated = "data/originals/sub/padded.2020-09-13T122640Z.nvf"
    assert sorted(after) == sorted(list(before) + ["data/originals/new/late.NVF", dated])
    # The older version under its dated name, with its JSON and report.
    assert after[dated]["sha256"] == before["data/originals/sub/padded.nvf"]["sha256"]
    assert after[dated]["state"].startswith("superseded: the older version of data/originals/sub/padded.nvf, on ")
    assert [r["state"] for p, r in after.items() if p != dated] == ["current"] * (len(after) - 1)
    assert after[dated]["true copy"].startswith("no: ")
    assert after["data/originals/sub/padded.nvf"]["true copy"] == "yes"
    assert after["data/originals/new/late.NVF"]["true copy"] == "yes"
    for p in ("data/json/sub/padded.2020-09-13T122640Z.nvf.json", "data/reports/sub/padded.2020-09-13T122640Z.nvf.html",
              "data/json/new/late.NVF.json", "data/reports/new/late.NVF.html"):
        assert os.path.isfile(os.path.join(bag, p)), p
    assert int(os.stat(os.path.join(bag, dated)).st_mtime) == MTIME
    with open(os.path.join(bag, "bag-info.txt")) as f:
        assert "Original-Count: 6\n" in f.read()
    with open(os.path.join(bag, "data", "index.html"), encoding="utf-8") as f:
        assert f.read().count('<tr class="o') == 6
    for manifest in ("manifest-sha256.txt", "tagmanifest-sha256.txt"):
        assert subprocess.run(["sha256sum", "--quiet", "-c", manifest], cwd=bag).returncode == 0
    nvf("verify", bag, check=0)
    assert not [n for n in os.listdir(str(tmp_path)) if n.startswith(".bag")]
    # Nothing new: the bag stays as it was but for its date.
    r = nvf("archive", "--update", "-o", bag, src, check=0)
    assert "(0 changed, 5 unchanged)" in r.stderr
    assert rows(bag) == after


@pytest.mark.parametrize("newcomer", ["run.2020-09-13T122640Z.NVF", "RUN.2020-09-13t122640z.nvf"])
def test_a_dated_name_never_takes_the_place_of_a_new_source(tmp_path, newcomer):
    first = str(tmp_path / "first")
    write(os.path.join(first, "run.NVF"), sample_bytes())
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, first, check=0)
    # The file changed, and a new source has the name its older version
    # would get (letter case aside, in the second case).
    src = str(tmp_path / "src")
    changed = padded_bytes()[0]
    write(os.path.join(src, "run.NVF"), changed)
    newcomer_bytes = sample_bytes()
    write(os.path.join(src, newcomer), newcomer_bytes)
    r = nvf("archive", "--update", "-o", bag, src, check=0)
    assert "3 originals (1 changed" in r.stderr, r.stderr
    got = originals(bag)
    assert len(got) == 3, got
    assert got["run.NVF"] == hashlib.sha256(changed).hexdigest()
    assert got[newcomer] == hashlib.sha256(newcomer_bytes).hexdigest()
    dated = [n for n in got if n not in ("run.NVF", newcomer)]
    assert dated == ["run.2020-09-13T122640Z-2.NVF"], got
    assert len(rows(bag)) == 3
    nvf("verify", bag, check=0)


@pytest.mark.parametrize("umask", [0o022, 0o027, 0o077])
def test_the_bags_folders_follow_the_umask(tmp_path, umask):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    old = os.umask(umask)
    try:
        nvf("archive", "-o", bag, src, check=0)
    finally:
        os.umask(old)
    for d, dirs, _ in os.walk(bag):
        for p in [d] + [os.path.join(d, n) for n in dirs]:
            assert stat.S_IMODE(os.stat(p).st_mode) == 0o777 & ~umask, p


def rewrite_manifests(bag):
    """What anyone who edits a bag would do: the manifests, the tag manifest
    and Payload-Oxum made to match the payload as it is now."""
    files = payload(bag)
    with open(os.path.join(bag, "manifest-sha256.txt"), "w", newline="\n") as f:
        for p in files:
            f.write("%s  %s\n" % (sha256(os.path.join(bag, p)), p))
    info_path = os.path.join(bag, "bag-info.txt")
    with open(info_path) as f:
        info = f.read()
    size = sum(os.path.getsize(os.path.join(bag, p)) for p in files)
    info = re.sub(r"Payload-Oxum: .*", "Payload-Oxum: %d.%d" % (size, len(files)), info)
    with open(info_path, "w", newline="\n") as f:
        f.write(info)
    tags = os.path.join(bag, "tagmanifest-sha256.txt")
    if os.path.exists(tags):
        with open(tags, "w", newline="\n") as f:
            for t in ("bag-info.txt", "bagit.txt", "manifest-sha256.txt"):
                f.write("%s  %s\n" % (sha256(os.path.join(bag, t)), t))


def change_a_padding_byte(bag):
    path = os.path.join(bag, "data", "originals", "sub", "padded.nvf")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"\x05Std 1") + 7
    data[at] ^= 0x01
    with open(path, "wb") as f:
        f.write(data)


def remove(bag, *paths):
    for p in paths:
        os.remove(os.path.join(bag, p))


def edit(bag, path, change):
    path = os.path.join(bag, path)
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    changed = change(text)
    assert changed != text
    with open(path, "w", newline="", encoding="utf-8") as f:
        f.write(changed)


def set_original_count(bag, n):
    path = os.path.join(bag, "bag-info.txt")
    with open(path) as f:
        info = f.read()
    with open(path, "w", newline="\n") as f:
        f.write(re.sub(r"Original-Count: \d+", "Original-Count: %d" % n, info))


# Each tampering, the manifests made to match where the case says so, and a
# fault nvf verify must name.
TAMPERING = {
    "a padding byte of an original": (change_a_padding_byte, True,
                                      "data/originals/sub/padded.nvf: data/verification.csv gives its sha256 as "),
    "an original with its JSON and report removed": (
        lambda b: remove(b, "data/originals/sample.NVF", "data/json/sample.NVF.json", "data/reports/sample.NVF.html"),
        True, "data/originals/sample.NVF: listed in data/verification.csv, but not in the bag"),
    "the original count": (lambda b: set_original_count(b, 12), True,
                           "bag-info.txt: Original-Count is 12, the bag holds 5 originals"),
    "the JSON of an original that loads removed": (
        lambda b: remove(b, "data/json/sample.NVF.json"), True,
        "data/json/sample.NVF.json: missing, while its original loads (data/verification.csv)"),
    "the JSON given to an original that does not load": (
        lambda b: shutil.copy(os.path.join(b, "data", "json", "sample.NVF.json"),
                              os.path.join(b, "data", "json", "sub", "broken.NVF.json")), True,
        "data/json/sub/broken.NVF.json: there, while its original does not load (data/verification.csv)"),
    "verification.csv removed": (lambda b: remove(b, "data/verification.csv"), True,
                                 "data/verification.csv: missing"),
    "index.html removed": (lambda b: remove(b, "data/index.html"), True, "data/index.html: missing"),
    "an original added without a row": (
        lambda b: shutil.copy(SAMPLE, os.path.join(b, "data", "originals", "extra.NVF")), True,
        "data/originals/extra.NVF: has no row in data/verification.csv"),
    "an element the profile requires removed": (
        lambda b: edit(b, "bag-info.txt", lambda t: re.sub(r"Bagging-Date: .*\n", "", t)), True,
        "bag-info.txt: no Bagging-Date (the bag's profile requires it)"),
    "a state that is none": (
        lambda b: edit(b, "data/verification.csv", lambda t: t.replace(",current\r\n", ",fine\r\n", 1)), True,
        "data/originals/sample.NVF: data/verification.csv gives its state as \"fine\", not \"current\""),
    "a JSON in a bag that holds none": (
        lambda b: edit(b, "bag-info.txt", lambda t: t.replace("Nvf-Derived-Files: json, reports", "Nvf-Derived-Files: reports")),
        True, "data/json/sample.NVF.json: there, while bag-info.txt says the bag holds no such files (Nvf-Derived-Files)"),
    "the tag manifest removed": (lambda b: remove(b, "tagmanifest-sha256.txt"), False,
                                 "tagmanifest-sha256.txt: missing: nothing fixes the bag's tag files"),
    "the tag manifest removed, Original-Count changed": (
        lambda b: (remove(b, "tagmanifest-sha256.txt"), set_original_count(b, 12)), False,
        "bag-info.txt: Original-Count is 12, the bag holds 5 originals"),
}


@pytest.mark.parametrize("case", sorted(TAMPERING))
def test_verify_finds_a_bag_whose_own_records_disagree(built, tmp_path, case):
    _, _, bag, _ = built
    copy = str(tmp_path / "bag")
    shutil.copytree(bag, copy)
    tamper, rewrite, fault = TAMPERING[case]
    tamper(copy)
    if rewrite:
        rewrite_manifests(copy)
    r = nvf("verify", copy)
    assert r.returncode == 1, r.stderr
    assert ("nvf: %s: %s" % (copy, fault)) in r.stderr, r.stderr


def test_an_update_keeps_what_others_added_to_the_bag(tmp_path):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    # As an archivist adds to a bag: elements of bag-info.txt, a tag file
    # in the tag manifest, manifests of another algorithm.
    with open(os.path.join(bag, "bag-info.txt"), "a", newline="\n") as f:
        f.write("Source-Organization: Lab 4\nContact-Name: A. Novak\nExternal-Identifier: LAB4-2019\n")
    with open(os.path.join(bag, "notes.txt"), "w") as f:
        f.write("Received from the instrument room.\n")
    with open(os.path.join(bag, "manifest-sha512.txt"), "w", newline="\n") as f:
        for p in payload(bag):
            with open(os.path.join(bag, p), "rb") as g:
                f.write("%s  %s\n" % (hashlib.sha512(g.read()).hexdigest(), p))
    tags = ["bag-info.txt", "bagit.txt", "manifest-sha256.txt", "manifest-sha512.txt", "notes.txt"]
    for algorithm in ("sha256", "sha512"):
        with open(os.path.join(bag, "tagmanifest-%s.txt" % algorithm), "w", newline="\n") as f:
            for t in tags:
                with open(os.path.join(bag, t), "rb") as g:
                    f.write("%s  %s\n" % (hashlib.new(algorithm, g.read()).hexdigest(), t))
    nvf("verify", bag, check=0)
    # An update that adds a file and renames a changed one.
    write(os.path.join(src, "new.NVF"), sample_bytes())
    write(os.path.join(src, "sample.NVF"), padded_bytes()[0])
    r = nvf("archive", "--update", "-o", bag, src, check=0)
    assert "(1 changed" in r.stderr, r.stderr
    r = nvf("verify", bag, check=0)
    with open(os.path.join(bag, "bag-info.txt")) as f:
        info = f.read()
    for line in ("Source-Organization: Lab 4\n", "Contact-Name: A. Novak\n", "External-Identifier: LAB4-2019\n"):
        assert line in info
    assert info.count("Original-Count:") == 1
    for algorithm in ("sha256", "sha512"):
        with open(os.path.join(bag, "tagmanifest-%s.txt" % algorithm)) as f:
            assert sorted(line.split("  ", 1)[1].strip() for line in f) == tags
        for manifest in ("manifest-%s.txt" % algorithm, "tagmanifest-%s.txt" % algorithm):
            check = subprocess.run([algorithm + "sum", "--quiet", "-c", manifest], cwd=bag, capture_output=True)
            assert check.returncode == 0, check.stdout
    with open(os.path.join(bag, "manifest-sha512.txt")) as f:
        listed = sorted(line.split("  ", 1)[1].strip() for line in f)
    assert listed == payload(bag)


def test_a_receipt_kept_apart_proves_the_bag_unchanged(tmp_path):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    receipt = bag + ".receipt"
    printed = nvf("verify", "--receipt", bag, check=0).stdout
    with open(receipt) as f:
        assert f.read() == printed
    assert printed.startswith("nvf bag receipt\nBag: bag\n")
    assert "Original-Count: 4\n" in printed
    kept = str(tmp_path / "kept.receipt")
    shutil.copy(receipt, kept)
    nvf("verify", "--receipt", kept, bag, check=0)
    # Edited with every manifest made to match: only the receipt tells.
    change_a_padding_byte(bag)
    with open(os.path.join(bag, "data", "verification.csv"), "rb") as f:
        table = f.read()
    with open(os.path.join(bag, "data", "originals", "sub", "padded.nvf"), "rb") as f:
        now = hashlib.sha256(f.read()).hexdigest()
    old = rows(bag)["data/originals/sub/padded.nvf"]["sha256"]
    with open(os.path.join(bag, "data", "verification.csv"), "wb") as f:
        f.write(table.replace(old.encode(), now.encode()))
    rewrite_manifests(bag)
    r = nvf("verify", "--receipt", kept, bag)
    assert r.returncode == 1
    assert "nvf: %s: tagmanifest-sha256.txt: its sha256 is " % bag in r.stderr, r.stderr
    assert ": the bag is not the one it was" in r.stderr
    # An update writes the receipt of the bag as it then is (the edited
    # original taken for an older version of its source).
    write(os.path.join(src, "new.NVF"), sample_bytes())
    nvf("archive", "--update", "-o", bag, src, check=0)
    with open(receipt) as f:
        assert f.read() == nvf("verify", "--receipt", bag, check=0).stdout
    with open(kept, "w") as f:
        f.write("not a receipt\n")
    r = nvf("verify", "--receipt", kept, bag)
    assert r.returncode == 1
    assert r.stderr == "nvf: %s: is no receipt of a bag (its first line is not \"nvf bag receipt\")\n" % kept


def test_the_events_of_a_bag_are_kept_across_updates(tmp_path):
    first = str(tmp_path / "first")
    write(os.path.join(first, "a.NVF"), sample_bytes())
    bag = str(tmp_path / "bag")
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    nvf("archive", "-o", bag, first, env=env, check=0)
    write(os.path.join(first, "a.NVF"), padded_bytes()[0])
    write(os.path.join(first, "b.NVF"), sample_bytes())
    env["SOURCE_DATE_EPOCH"] = "1800000000"
    nvf("archive", "--update", "-o", bag, first, env=env, check=0)
    with open(os.path.join(bag, "data", "events.csv"), newline="", encoding="utf-8") as f:
        events = [(r["time"], r["event"], r["path"], r["detail"]) for r in csv.DictReader(f)]
    first_run, update = "2023-11-14T22:13:20Z", "2027-01-15T08:00:00Z"
    dated = "data/originals/a.%s.NVF" % time.strftime("%Y-%m-%dT%H%M%SZ", time.gmtime(MTIME))
    assert [e[:3] for e in events] == [
        (first_run, "run", ""),
        (first_run, "added", "data/originals/a.NVF"),
        (update, "update", ""),
        (update, "added", "data/originals/a.NVF"),
        (update, "added", "data/originals/b.NVF"),
        (update, "superseded", dated),
    ]
    assert re.fullmatch(r"nvf \S+: 1 originals \(0 changed, 0 unchanged\); sources " + re.escape(first), events[0][3])
    assert re.fullmatch(r"nvf \S+: 3 originals \(1 changed, 0 unchanged\); sources " + re.escape(first), events[2][3])
    assert events[5][3] == "the older version of data/originals/a.NVF"
    nvf("verify", bag, check=0)


def test_a_dry_run_tells_what_would_be_done_and_writes_nothing(tmp_path):
    src = str(tmp_path / "src")
    write(os.path.join(src, "a.NVF"), sample_bytes())
    bag = str(tmp_path / "out" / "bag")
    r = nvf("archive", "--dry-run", "-o", bag, src, check=0)
    assert r.stdout == "add data/originals/a.NVF\n"
    assert r.stderr == ("nvf archive: would add 1 originals (0 changed), leave 0 unchanged, mark 0 removed; 0 failed; "
                        "%s not written (--dry-run)\n" % bag)
    assert not os.path.exists(os.path.dirname(bag))
    nvf("archive", "-o", bag, src, check=0)
    before = tree(str(tmp_path / "out"))
    write(os.path.join(src, "a.NVF"), padded_bytes()[0])
    write(os.path.join(src, "b.NVF"), sample_bytes())
    r = nvf("archive", "--update", "--dry-run", "-o", bag, src, check=0)
    dated = "data/originals/a.%s.NVF" % time.strftime("%Y-%m-%dT%H%M%SZ", time.gmtime(MTIME))
    assert r.stdout == "add data/originals/a.NVF\nadd data/originals/b.NVF\nsupersede data/originals/a.NVF as %s\n" % dated
    assert "would add 2 originals (1 changed), leave 0 unchanged" in r.stderr
    assert tree(str(tmp_path / "out")) == before


def test_each_report_links_back_to_the_index_its_original_and_its_json(built):
    _, _, bag, _ = built
    reports = os.path.join(bag, "data", "reports")
    seen = 0
    for d, _, names in os.walk(reports):
        for n in names:
            with open(os.path.join(d, n), encoding="utf-8") as f:
                nav = re.search(r"<nav>(.*?)</nav>", f.read())
            assert nav, n
            hrefs = re.findall(r'href="([^"]*)"', nav.group(1))
            assert len(hrefs) == 3, hrefs
            targets = [os.path.normpath(os.path.join(d, urllib.parse.unquote(html.unescape(h)))) for h in hrefs]
            original = os.path.relpath(os.path.join(d, n), reports)[: -len(".html")]
            assert targets == [os.path.join(bag, "data", "index.html"),
                               os.path.join(bag, "data", "originals", original),
                               os.path.join(bag, "data", "json", original + ".json")]
            assert all(os.path.exists(t) for t in targets), targets
            seen += 1
    assert seen == 4  # every original that loads


def many_sources(root, count):
    src = os.path.join(root, "many")
    data = sample_bytes()
    for i in range(count):
        write(os.path.join(src, "d%02d" % (i % 20), "f%04d.NVF" % i), data)
    return src


def tree(root):
    """Every file below root with its bytes' checksum and its mode."""
    out = {}
    for d, dirs, names in os.walk(root):
        for n in dirs + names:
            p = os.path.join(d, n)
            out[os.path.relpath(p, root)] = None if os.path.isdir(p) else sha256(p)
    return out


def interrupt(args, folder, name, sig=signal.SIGTERM):
    """Starts nvf, sends sig once its temporary folder has files in it,
    and returns its exit status."""
    p = subprocess.Popen([NVF, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.time() + 60
    started = False
    while time.time() < deadline and p.poll() is None:
        temps = [n for n in os.listdir(folder)
                 if n.startswith("." + name + ".") and os.path.isdir(os.path.join(folder, n))]
        if temps and sum(len(f) for _, _, f in os.walk(os.path.join(folder, temps[0]))) > 20:
            started = True
            break
        time.sleep(0.005)
    assert started and p.poll() is None, "the run ended before it could be interrupted"
    p.send_signal(sig)
    _, errors = p.communicate(timeout=60)
    interrupt.stderr = errors.decode("utf-8")
    return p.returncode


def test_interruption_leaves_nothing(tmp_path):
    src = many_sources(str(tmp_path), 1500)
    bag = str(tmp_path / "out" / "bag")
    os.makedirs(os.path.dirname(bag))
    assert interrupt(["archive", "-j", "2", "-o", bag, src], os.path.dirname(bag), "bag") == 128 + signal.SIGTERM
    assert os.listdir(os.path.dirname(bag)) == []
    # The files under way are finished, the rest not started; no line about
    # a file but the summary's.
    lines = interrupt.stderr.splitlines()
    assert len(lines) == 1, lines
    assert re.match(r"nvf archive: \d+ originals, \d+ true copies, 0 not loading, 0 failed, "
                    r"\d+ not started, interrupted by SIGTERM; .*; " + re.escape(bag) + " not written$", lines[0])


def test_interrupted_update_leaves_the_bag_as_it_was(tmp_path):
    first = str(tmp_path / "first")
    write(os.path.join(first, "a.NVF"), sample_bytes())
    bag = str(tmp_path / "out" / "bag")
    os.makedirs(os.path.dirname(bag))
    nvf("archive", "-o", bag, first, check=0)
    before = tree(bag)
    src = many_sources(str(tmp_path), 1500)
    status = interrupt(["archive", "--update", "-j", "2", "-o", bag, src], os.path.dirname(bag), "bag")
    assert status == 128 + signal.SIGTERM
    assert interrupt.stderr.splitlines()[-1].endswith(bag + " left as it was"), interrupt.stderr
    assert "interrupted by SIGTERM" in interrupt.stderr
    assert sorted(os.listdir(os.path.dirname(bag))) == ["bag", "bag.receipt"]
    assert tree(bag) == before


def variant(n):
    """The sample with the n-th other byte in a padding: it loads, and its
    bytes differ from those of every other n."""
    data = bytearray(padded_bytes()[0])
    data[padded_bytes()[1]] = ord("a") + n
    return bytes(data)


def originals_of(bag, stem):
    """The checksums of the originals in the bag whose name starts with stem."""
    folder = os.path.join(bag, "data", "originals", os.path.dirname(stem))
    return {sha256(os.path.join(folder, n)) for n in os.listdir(folder) if n.startswith(os.path.basename(stem))}


def test_two_updates_at_once_keep_every_original(tmp_path):
    # Each run brings its own version of one file; run at once, the second
    # takes the bag as the first left it, so every version stays.
    base = many_sources(str(tmp_path), 150)
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, base, check=0)
    kept = originals_of(bag, "d00/f0000")
    for trial in range(3):
        runs = []
        for k in range(2):
            src = str(tmp_path / ("trial%d-%d" % (trial, k)))
            shutil.copytree(base, src)
            n = 2 * trial + k
            write(os.path.join(src, "d00", "f0000.NVF"), variant(n), mtime=MTIME + 1000 * (n + 1))
            kept.add(hashlib.sha256(variant(n)).hexdigest())
            runs.append(src)
        procs = [subprocess.Popen([NVF, "archive", "--update", "-j", "2", "-o", bag, src], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True) for src in runs]
        for p in procs:
            err = p.communicate(timeout=300)[1]
            assert p.returncode == 0, err
            assert "; updated %s\n" % bag in err, err
        nvf("verify", bag, check=0)
        assert originals_of(bag, "d00/f0000") == kept
        assert len(rows(bag)) == 150 + len(kept) - 1
    assert not os.path.exists(os.path.join(str(tmp_path), ".bag.lock"))


@pytest.mark.parametrize("case", ["first run", "update", "verify"])
def test_a_run_waits_while_another_holds_the_bag(tmp_path, case):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    if case != "first run":
        nvf("archive", "-o", bag, src, check=0)
    before = tree(bag) if os.path.exists(bag) else None
    args, outcome = {"first run": (["archive", "-o", bag, src], "; wrote " + bag),
                     "update": (["archive", "--update", "-o", bag, src], "; updated " + bag),
                     "verify": (["verify", bag], "; valid, ")}[case]
    lock_file = os.path.join(str(tmp_path), ".bag.lock")
    with open(lock_file, "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        p = subprocess.Popen([NVF, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # Its first line (or, should it not wait, the end of its output).
        first = p.stderr.readline()
        assert first == "nvf: %s: is in use by another run; waiting for it to end (up to 60 s)\n" % bag
        assert p.poll() is None
        assert (tree(bag) if os.path.exists(bag) else None) == before
    rest = p.communicate(timeout=300)[1]
    assert p.returncode == 0, rest
    assert outcome in rest
    assert not os.path.exists(lock_file)


def test_the_work_folder_of_a_killed_run_is_removed_by_the_next(tmp_path):
    src = many_sources(str(tmp_path), 1500)
    out = str(tmp_path / "out")
    bag = os.path.join(out, "bag")
    os.makedirs(out)
    assert interrupt(["archive", "-j", "2", "-o", bag, src], out, "bag", signal.SIGKILL) == -signal.SIGKILL
    work = [n for n in os.listdir(out) if os.path.isdir(os.path.join(out, n))]
    assert len(work) == 1 and re.fullmatch(r"\.bag\.[A-Za-z0-9]{6}", work[0]), work
    # Names like it that are no work folder of this bag: left alone.
    alike = [".bag.abc12", ".bag.abc1234", ".bag.ab-123", ".bag2.abc123", ".Bag.abc123", "bag.abc123", "..bag.abc123"]
    for n in alike:
        os.makedirs(os.path.join(out, n, "data"))
    write(os.path.join(out, ".bag.file99"), b"a file, not a folder")
    r = nvf("archive", "-o", bag, make_sources(str(tmp_path), broken=False), check=0)
    said = [line for line in r.stderr.splitlines() if "interrupted run" in line]
    assert said == ["nvf: %s: removed the work folder of an interrupted run (%s)" % (bag, work[0])]
    assert sorted(os.listdir(out)) == sorted(["bag", "bag.receipt", ".bag.file99"] + alike)
    nvf("verify", bag, check=0)


def originals(bag):
    """The bag's originals: name below data/originals -> its bytes' checksum."""
    top = os.path.join(bag, "data", "originals")
    return {os.path.relpath(os.path.join(d, n), top): sha256(os.path.join(d, n))
            for d, _, names in os.walk(top) for n in names}


def kill_update(bag, src, when):
    """Runs nvf archive --update of bag from src and SIGKILLs it when(p, t0)
    says so (or lets it end); returns whether it was killed."""
    p = subprocess.Popen([NVF, "archive", "--update", "-j", "2", "-o", bag, src],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.time()
    while p.poll() is None and not when(t0):
        time.sleep(0.0005)
    killed = p.poll() is None
    if killed:
        p.kill()
    p.wait(timeout=120)
    return killed and p.returncode == -signal.SIGKILL


@pytest.fixture(scope="module")
def to_update(tmp_path_factory):
    """A bag of 60 files and sources in which each of them changed: an
    update moves some 400 files into the bag."""
    root = str(tmp_path_factory.mktemp("killed"))
    first = many_sources(os.path.join(root, "first"), 60)
    changed = os.path.join(root, "changed", "many")
    for d, _, names in os.walk(first):
        for n in names:
            write(os.path.join(changed, os.path.relpath(os.path.join(d, n), first)), padded_bytes()[0])
    bag = os.path.join(root, "bag")
    nvf("archive", "-o", bag, first, check=0)
    before = originals(bag)
    done = os.path.join(root, "done", "bag")
    shutil.copytree(bag, done)
    t0 = time.time()
    nvf("archive", "--update", "-o", done, changed, check=0)
    return bag, changed, before, originals(done), time.time() - t0


def killed_copy(to_update, tmp_path, when):
    bag, changed, _, _, _ = to_update
    copy = str(tmp_path / "bag")
    shutil.copytree(bag, copy)
    shutil.copy(bag + ".receipt", copy + ".receipt")
    return copy, kill_update(copy, changed, when)


@pytest.mark.parametrize("next_run", ["verify", "update"])
def test_an_update_killed_at_any_moment_is_whole_after_the_next_run(to_update, tmp_path, next_run):
    bag, changed, before, after, seconds = to_update
    journal = lambda b: os.path.join(os.path.dirname(b), ".bag.journal")
    # Every tenth of a second of the update (on a slow build, such as the
    # sanitizers', 12 moments spread over it), and the moment its moves begin.
    step = max(0.1, seconds / 12)
    moments = [("at %.2f s" % (k * step), lambda t0, k=k: time.time() - t0 >= k * step)
               for k in range(1, int(seconds / step) + 2)]
    moments.append(("as the moves begin", None))
    completed = 0
    for name, when in moments:
        case = tmp_path / name.replace(" ", "_")
        case.mkdir()
        if when is None:
            copy = str(case / "bag")
            when = lambda t0, copy=copy: os.path.exists(journal(copy))
        copy, killed = killed_copy(to_update, case, when)
        if os.path.exists(journal(copy)):
            completed += 1
        if next_run == "verify":
            r = nvf("verify", copy)
            assert r.returncode == 0, (name, r.stderr)
        else:
            r = nvf("archive", "--update", "-o", copy, changed)
            assert r.returncode == 0, (name, r.stderr)
            nvf("verify", copy, check=0)
        # The bag is the one before the update or the one after it.
        assert originals(copy) in (before, after), name
        assert not os.path.exists(journal(copy)), name
        if next_run == "update":
            assert sorted(os.listdir(str(case))) == ["bag", "bag.receipt"], (name, os.listdir(str(case)))
        # The receipt is the bag's as it now is.
        with open(copy + ".receipt") as f:
            assert f.read() == nvf("verify", "--receipt", copy, check=0).stdout, name
        if killed and originals(copy) == after and next_run == "verify" and completed:
            assert ("nvf: %s: completed the update that an interrupted run began" % copy) in r.stderr
    # Seen to work where it matters: a kill among the moves was completed.
    assert completed >= 1


@pytest.mark.parametrize("text, why", [
    ("not a journal\n", "line 1"),
    ("nvf archive journal 1\nwork ../elsewhere\n", "line 2"),
    ("nvf archive journal 1\nwork .bag.abc123\nrename data/originals/a.NVF\nto /etc/passwd\n", "line 4"),
    ("nvf archive journal 1\nwork .bag.abc123\nrename ../../x\nto data/y\n", "line 3"),
])
def test_a_journal_nvf_did_not_write_is_refused(tmp_path, text, why):
    src = make_sources(str(tmp_path), broken=False)
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    before = tree(bag)
    with open(str(tmp_path / ".bag.journal"), "w") as f:
        f.write(text)
    message = "nvf: %s: the journal of an interrupted update (.bag.journal) is not one nvf archive wrote: %s" % (bag, why)
    r = nvf("archive", "--update", "-o", bag, src)
    assert r.returncode == 1 and r.stderr.splitlines()[0] == message, r.stderr
    r = nvf("verify", bag)
    assert r.returncode == 1 and "an update that a run began is not complete (.bag.journal): " in r.stderr, r.stderr
    assert tree(bag) == before


@pytest.mark.parametrize("case", ["missing source", "one place twice"])
def test_refused_before_anything_is_written(tmp_path, case):
    a, b = str(tmp_path / "a"), str(tmp_path / "b")
    write(os.path.join(a, "x.NVF"), sample_bytes())
    if case == "missing source":
        args, named, why = [a, str(tmp_path / "nothing")], str(tmp_path / "nothing"), "No such file"
    elif case == "one place twice":
        write(os.path.join(b, "x.NVF"), sample_bytes())
        args = [os.path.join(a, "x.NVF"), os.path.join(b, "x.NVF")]
        named, why = args[1], "would be data/originals/x.NVF in the bag, as %s is" % args[0]
    out = str(tmp_path / "out")
    os.makedirs(out)
    r = nvf("archive", "-o", os.path.join(out, "bag"), *args)
    assert r.returncode == 1
    assert ("nvf: %s: " % named) in r.stderr and why in r.stderr, r.stderr
    assert os.listdir(out) == []


def path_name(text):
    r"""The bytes of a name from its text in verification.csv's "source name"
    (a backslash doubled, a byte that is not UTF-8 as \xHH)."""
    return re.sub(rb"\\\\|\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]) if m.group(1) else b"\\",
                  text.encode())


def test_names_one_file_system_would_take_for_one_are_kept_under_names_of_their_own(tmp_path):
    src = os.path.join(str(tmp_path), "src").encode()
    data = {}
    for n, name in enumerate([b"x.NVF", b"X.nvf", "caf\u00e9.NVF".encode(), "cafe\u0301.NVF".encode(),
                              b"m\xfcller.NVF", b"plain.NVF", b"\xe9" * 240 + b".NVF"]):
        raw = bytearray(sample_bytes())
        raw[raw.find(b"\x05Std 1") + 5] = ord("0") + n  # each file its own sample name, so its own bytes
        data[name] = bytes(raw)
        write(os.path.join(src, name), data[name])
    bag = str(tmp_path / "bag")
    r = nvf("archive", "-o", bag, os.fsdecode(src))
    assert r.returncode == 0, r.stderr
    kept = sorted(l for l in r.stderr.splitlines() if ": kept as " in l and "\u00e9" * 200 not in l)
    s = os.fsdecode(src)
    assert kept == [
        "nvf: %s/caf\u00e9.NVF: kept as data/originals/caf\u00e9-2.NVF in the bag: its name differs only in letter case "
        "or Unicode normalisation from data/originals/cafe\u0301.NVF" % s,
        "nvf: %s/m\u00fcller.NVF: kept as data/originals/m\\xFCller.NVF in the bag: its name is not UTF-8 "
        "(verification.csv gives its bytes)" % s,
        "nvf: %s/x.NVF: kept as data/originals/x-2.NVF in the bag: its name differs only in letter case or Unicode "
        "normalisation from data/originals/X.nvf" % s,
    ]
    table = rows(bag)
    assert len(table) == len(data)
    for path, row in table.items():
        name = path_name(row["source name"])
        with open(os.path.join(bag, path), "rb") as f:
            assert f.read() == data[name], path
        assert row["state"] == "current"
    # A name that escaped would be too long for a file name with its JSON's
    # is cut between its escapes.
    long = [p for p in table if p.startswith("data/originals/\\xE9")]
    assert long == ["data/originals/" + "\\xE9" * 61 + ".NVF"]
    with open(os.path.join(bag, "manifest-sha256.txt"), "rb") as f:
        f.read().decode("utf-8")  # every name in the bag is UTF-8
    assert subprocess.run(["sha256sum", "--quiet", "-c", "manifest-sha256.txt"], cwd=bag).returncode == 0
    nvf("verify", bag, check=0)
    # The next update finds each source under the name it was given.
    r = nvf("archive", "--update", "-o", bag, os.fsdecode(src), check=0)
    assert "(0 changed, 7 unchanged)" in r.stderr and ": kept as " not in r.stderr, r.stderr
    assert rows(bag) == table
    nvf("verify", bag, check=0)


def events_of(bag):
    with open(os.path.join(bag, "data", "events.csv"), newline="", encoding="utf-8") as f:
        return [tuple(r[1:3]) for r in csv.reader(f)][1:]


def test_an_original_gone_from_its_source_is_kept_and_marked_removed(tmp_path):
    src = str(tmp_path / "src")
    for name in ("sub/a.NVF", "sub/b.NVF", "other/c.NVF"):
        write(os.path.join(src, name), sample_bytes())
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    os.remove(os.path.join(src, "sub", "b.NVF"))
    shutil.rmtree(os.path.join(src, "other"))  # a folder gone: nothing said of what it held
    # A file named alone says nothing of the others.
    r = nvf("archive", "--update", "--dry-run", "-o", bag, os.path.join(src, "sub", "a.NVF"), check=0)
    assert "removed" not in r.stdout and "mark 0 removed" in r.stderr
    r = nvf("archive", "--update", "--dry-run", "-o", bag, src, check=0)
    assert r.stdout == "removed data/originals/sub/b.NVF (no longer in %s)\n" % src
    assert "mark 1 removed" in r.stderr
    nvf("archive", "--update", "-o", bag, src, check=0)
    state = rows(bag)["data/originals/sub/b.NVF"]["state"]
    assert re.fullmatch(r"removed: no longer in %s on \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ" % re.escape(src), state)
    assert rows(bag)["data/originals/other/c.NVF"]["state"] == "current"
    assert os.path.isfile(os.path.join(bag, "data", "originals", "sub", "b.NVF"))
    with open(os.path.join(bag, "data", "index.html"), encoding="utf-8") as f:
        page = f.read()
    assert page.count('<span class="mark">removed</span>') == 1
    assert '<div class="state">%s</div>' % html.escape(state) in page
    nvf("verify", bag, check=0)
    # Told once, and marked until it comes back.
    nvf("archive", "--update", "-o", bag, src, check=0)
    assert rows(bag)["data/originals/sub/b.NVF"]["state"] == state
    write(os.path.join(src, "sub", "b.NVF"), sample_bytes())
    nvf("archive", "--update", "-o", bag, src, check=0)
    assert rows(bag)["data/originals/sub/b.NVF"]["state"] == "current"
    assert [e for e in events_of(bag) if e[0] in ("removed", "back")] == [
        ("removed", "data/originals/sub/b.NVF"), ("back", "data/originals/sub/b.NVF")]
    nvf("verify", bag, check=0)


def make_earlier_bag(bag, events):
    """The bag as nvf wrote it before verification.csv told source names and
    states: nine columns, no profile or derived files in bag-info.txt (and,
    earlier still, no events.csv)."""
    path = os.path.join(bag, "data", "verification.csv")
    with open(path, newline="", encoding="utf-8") as f:
        table = [r[:9] for r in csv.reader(f)]
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\r\n").writerows(table)
    edit(bag, "bag-info.txt", lambda t: re.sub(r"(BagIt-Profile-Identifier|Nvf-Derived-Files): .*\n", "", t))
    if not events:
        os.remove(os.path.join(bag, "data", "events.csv"))
    rewrite_manifests(bag)


@pytest.mark.parametrize("events", [True, False], ids=["with-events", "without-events"])
def test_an_update_of_an_earlier_bag_keeps_its_older_versions_superseded(tmp_path, events):
    src = str(tmp_path / "src")
    for name in ("sub/a.NVF", "sub/b.NVF"):
        write(os.path.join(src, name), sample_bytes())
    bag = str(tmp_path / "bag")
    nvf("archive", "-o", bag, src, check=0)
    write(os.path.join(src, "sub", "a.NVF"), padded_bytes()[0], mtime=MTIME + 100)
    nvf("archive", "--update", "-o", bag, src, check=0)
    dated = "data/originals/sub/a.2020-09-13T122640Z.NVF"
    superseded_on = rows(bag)[dated]["state"].rsplit(", on ", 1)[1]
    make_earlier_bag(bag, events)
    # Its older version is in no source and was never there: not removed.
    r = nvf("archive", "--update", "--dry-run", "-o", bag, src, check=0)
    assert r.stdout == "" and "mark 0 removed" in r.stderr
    nvf("archive", "--update", "-o", bag, src, check=0)
    after = rows(bag)
    state = "superseded: the older version of data/originals/sub/a.NVF"
    assert after[dated]["state"] == (state + ", on " + superseded_on if events else state)
    assert path_name(after[dated]["source name"]) == b"sub/a.NVF"
    assert {p: (r["source name"], r["state"]) for p, r in after.items() if p != dated} == {
        "data/originals/sub/a.NVF": ("sub/a.NVF", "current"), "data/originals/sub/b.NVF": ("sub/b.NVF", "current")}
    assert [e for e in events_of(bag) if e[0] == "removed"] == []
    nvf("verify", bag, check=0)


@pytest.mark.parametrize("flags,derived", [(["--no-json"], "reports"), (["--no-reports"], "json"),
                                           (["--no-json", "--no-reports"], "none")])
def test_a_bag_without_json_or_reports(tmp_path, flags, derived):
    src = str(tmp_path / "src")
    write(os.path.join(src, "a.NVF"), sample_bytes())
    bag = str(tmp_path / "bag")
    nvf("archive", *flags, "-o", bag, src, check=0)
    with open(os.path.join(bag, "bag-info.txt")) as f:
        info = f.read()
    assert "Nvf-Derived-Files: %s\n" % derived in info
    assert "BagIt-Profile-Identifier: " in info
    made = [p for p in payload(bag) if p.startswith(("data/json/", "data/reports/"))]
    assert made == [p for p in ("data/json/a.NVF.json", "data/reports/a.NVF.html") if p.split("/")[1] in derived]
    assert rows(bag)["data/originals/a.NVF"]["true copy"] == "yes"
    nvf("verify", bag, check=0)
    # An update keeps what the bag holds: it refuses to leave out what it
    # has, and leaves out what it has not.
    write(os.path.join(src, "b.NVF"), sample_bytes())
    r = nvf("archive", "--update", "--no-json", "--no-reports", "-o", bag, src)
    if derived != "none":
        assert r.returncode == 1
        assert r.stderr == ("nvf: %s: holds the %s of its originals; an update keeps them for every original\n"
                            % (bag, derived))
        nvf("archive", "--update", "-o", bag, src, check=0)
    else:
        assert r.returncode == 0, r.stderr
    made = [p for p in payload(bag) if p.startswith(("data/json/", "data/reports/"))]
    assert len(made) == 2 * len([w for w in ("json", "reports") if w in derived])
    nvf("verify", bag, check=0)


def test_a_bag_follows_the_profile_it_names(built):
    _, _, bag, _ = built
    with open(os.path.join(os.environ["NV_SOURCE_DIR"], "docs", "bagit-profile.json"), encoding="utf-8") as f:
        profile = json.load(f)
    with open(os.path.join(bag, "bag-info.txt"), encoding="utf-8") as f:
        info = dict(l.split(": ", 1) for l in f.read().splitlines())
    assert info["BagIt-Profile-Identifier"] == profile["BagIt-Profile-Info"]["BagIt-Profile-Identifier"]
    for label, rule in profile["Bag-Info"].items():
        if rule.get("required"):
            assert label in info, label
        if label in info and "values" in rule:
            assert info[label] in rule["values"], label
    files = set(os.listdir(bag)) | set(payload(bag))
    for algorithm in profile["Manifests-Required"]:
        assert "manifest-%s.txt" % algorithm in files
    for algorithm in profile["Tag-Manifests-Required"]:
        assert "tagmanifest-%s.txt" % algorithm in files
    for path in profile["Tag-Files-Required"] + profile["Payload-Files-Required"]:
        assert path in files, path
    assert "fetch.txt" not in files
