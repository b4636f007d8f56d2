"""The index page of a bag of 2,000 originals in ~20 folders, in headless
Chromium at 1200 px: every original listed once, nothing wider than the
window, the search box filtering the rows, and a print. Skipped only when
Chromium is missing or cannot start."""
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import tempfile
import urllib.parse

import pytest
from headless import dump_dom, run_chromium

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")
COUNT, FOLDERS = 2000, 20
BROKEN = {17, 901, 1999}            # not loading
PADDED = {5, 444, 1234, 1500}       # a byte in a padding: no true copy
RENAMED = 1001                      # its sample is called "Zeta9" instead of "Std 1"
LONG = 1700                         # a name too long for its JSON beside it: not loading, a long message
WINDOW = "--window-size=1200,900"


def name_of(i):
    if i == LONG:
        return "d%02d/%s.NVF" % (i % FOLDERS, "L" * 248)
    return "d%02d/f%04d.NVF" % (i % FOLDERS, i)


@pytest.fixture(scope="module")
def bag():
    tmp = tempfile.mkdtemp()
    with open(SAMPLE, "rb") as f:
        sample = f.read()
    at = sample.find(b"\x05Std 1")
    assert at > 0 and sample[at + 6] == 0
    src = os.path.join(tmp, "src")
    for i in range(COUNT):
        data = bytearray(sample)
        if i in BROKEN:
            data = b"NVFX" + bytes(60)
        elif i in PADDED:
            data[at + 6] = ord("a") + i % 26
        elif i == RENAMED:
            data[at + 1:at + 6] = b"Zeta9"
        path = os.path.join(src, name_of(i))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(bytes(data))
    out = os.path.join(tmp, "bag")
    r = subprocess.run([NVF, "archive", "-j", "2", "-o", out, src], capture_output=True, text=True)
    assert r.returncode == 1, r.stderr  # some do not load
    yield tmp, os.path.join(out, "data", "index.html")
    shutil.rmtree(tmp, ignore_errors=True)


class Rows(html.parser.HTMLParser):
    """The rows of the folders' tables and of the failures as the DOM has
    them: the original each links to, whether it or its group is hidden."""

    def __init__(self, dom):
        super().__init__()
        self.rows, self.failures, self.groups, self._row, self._in = [], [], [], None, None
        self.found, self.find_hidden = None, None
        self.feed(dom)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "section" and "group" in classes:
            self.groups.append({"hidden": "hidden" in a, "folder": "folder" in classes})
        elif tag == "tr" and ("o" in classes or "f" in classes):
            self._row = {"hidden": "hidden" in a, "href": None, "group": len(self.groups) - 1}
            (self.rows if "o" in classes else self.failures).append(self._row)
        elif tag == "a" and self._row is not None and self._row["href"] is None:
            self._row["href"] = urllib.parse.unquote(a["href"])
        elif a.get("id") == "found":
            self._in = "found"
            self.found = ""
        elif a.get("id") == "find":
            self.find_hidden = "hidden" in a

    def handle_endtag(self, tag):
        if tag == "tr":
            self._row = None
        elif tag == "span":
            self._in = None

    def handle_data(self, data):
        if self._in == "found":
            self.found += data

    def shown(self, rows=None):
        return sorted(r["href"][len("originals/"):] for r in (self.rows if rows is None else rows)
                      if not r["hidden"] and not self.groups[r["group"]]["hidden"])


def test_every_original_once_and_all_shown_at_first(bag):
    tmp, page = bag
    rows = Rows(dump_dom(os.path.join(tmp, "p-dom"), "file://" + page, WINDOW))
    assert rows.find_hidden is False  # the script ran and showed the box
    names = sorted(name_of(i) for i in range(COUNT))
    assert sorted(r["href"][len("originals/"):] for r in rows.rows) == names
    assert rows.shown() == names
    assert len([g for g in rows.groups if g["folder"]]) == FOLDERS
    failures = sorted(name_of(i) for i in BROKEN | PADDED | {LONG})
    assert rows.shown(rows.failures) == failures


# Run in a copy of the page after its own script: the widths, then each
# query typed into the box and what it shows, then the widths with a
# too-wide element added; all written into the DOM as JSON. One Chromium
# start for all of them (each start costs seconds).
PROBE = """<script>
function shown(sel) {
  var out = [];
  document.querySelectorAll(sel).forEach(function (r) {
    if (!r.hidden && !r.closest('section.group').hidden)
      out.push(decodeURIComponent(r.querySelector('a').getAttribute('href')).slice('originals/'.length));
  });
  return out.sort();
}
function widths() { return [document.documentElement.scrollWidth, document.documentElement.clientWidth]; }
var result = {widths: widths(), queries: []};
var q = document.getElementById('q');
QUERIES.forEach(function (text) {
  q.value = text;
  q.dispatchEvent(new Event('input'));
  var groupsAgree = true;
  document.querySelectorAll('section.group').forEach(function (g) {
    var any = Array.prototype.some.call(g.querySelectorAll('tr.o, tr.f'), function (r) { return !r.hidden; });
    if (g.hidden === any) groupsAgree = false;
  });
  result.queries.push({rows: shown('tr.o'), failures: shown('tr.f'), groupsAgree: groupsAgree,
                       found: document.getElementById('found').textContent, hash: location.hash});
});
var wide = document.createElement('div');
wide.style.width = '3000px';
wide.textContent = 'wide';
document.body.appendChild(wide);
result.wide = widths();
var pre = document.createElement('pre');
pre.id = 'probe-result';
pre.textContent = JSON.stringify(result);
document.body.appendChild(pre);
</script></body>"""

SEARCHES = [
    ("f0123", [123]),
    ("F0123", [123]),                      # any case
    ("d05/", [i for i in range(COUNT) if i % FOLDERS == 5]),  # a folder
    ("zeta9", [RENAMED]),                  # a sample's name
    ("Std 1 d17/", [i for i in range(COUNT) if i % FOLDERS == 17 and i not in BROKEN | {LONG, RENAMED}]),
    ("LLLLLLLLLLLLLLLLLLLL", [LONG]),
    ("nothing-like-this", []),
    ("D07/ f0147", [147]),                 # words in any order and case
]
FAILURES = {name_of(i) for i in BROKEN | PADDED | {LONG}}


@pytest.fixture(scope="module")
def probe(bag):
    tmp, page = bag
    with open(page, encoding="utf-8") as f:
        src = f.read()
    script = PROBE.replace("QUERIES", json.dumps([text for text, _ in SEARCHES]))
    copy = os.path.join(os.path.dirname(page), "probe.html")
    with open(copy, "w", encoding="utf-8") as f:
        f.write(src.replace("</body>", script))
    try:
        dom = dump_dom(os.path.join(tmp, "p-probe"), "file://" + copy, WINDOW)
    finally:
        os.remove(copy)
    found = re.search(r'<pre id="probe-result">(.*?)</pre>', dom, re.S)
    assert found, "the probe did not run"
    return json.loads(html.unescape(found.group(1)))


def test_no_sideways_scrolling_at_1200_px(probe):
    scroll, client = probe["widths"]
    assert 1000 < client <= 1200
    assert scroll <= client
    # The probe sees a page that is too wide.
    scroll, client = probe["wide"]
    assert scroll > client


@pytest.mark.parametrize("k", range(len(SEARCHES)), ids=[text for text, _ in SEARCHES])
def test_search_as_typed_and_kept_in_the_address(probe, k):
    text, wanted = SEARCHES[k]
    got = probe["queries"][k]
    names = sorted(name_of(i) for i in wanted)
    assert got["rows"] == names
    # Groups without a row left are hidden; the count tells the matches.
    assert got["groupsAgree"]
    assert got["found"] == "%d of %d originals match" % (len(names), COUNT)
    assert got["failures"] == sorted(set(names) & FAILURES)
    assert got["hash"] == "#q=" + urllib.parse.quote(text, safe="")


def test_search_from_the_address(bag):
    tmp, page = bag
    query = "Std 1 d17/"
    rows = Rows(dump_dom(os.path.join(tmp, "p-q"), "file://" + page + "#q=" + urllib.parse.quote(query), WINDOW))
    names = sorted(name_of(i) for i in dict(SEARCHES)[query])
    assert rows.shown() == names
    assert rows.found == "%d of %d originals match" % (len(names), COUNT)
    assert all(g["hidden"] == (not any(not r["hidden"] for r in rows.rows + rows.failures if r["group"] == k))
               for k, g in enumerate(rows.groups))


def test_prints_to_pdf(bag):
    # The page cut to its failures and first three folders (some 300 rows):
    # printing all 2,000 takes Chromium most of a minute.
    tmp, page = bag
    with open(page, encoding="utf-8") as f:
        src = f.read()
    cut = ("<script>document.querySelectorAll('section.group.folder').forEach(function (g, k) {"
           " if (k >= 3) g.remove(); })</script></body>")
    copy = os.path.join(os.path.dirname(page), "print.html")
    with open(copy, "w", encoding="utf-8") as f:
        f.write(src.replace("</body>", cut))
    pdf = os.path.join(tmp, "index.pdf")
    try:
        run_chromium(os.path.join(tmp, "p-pdf"), "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + copy)
    finally:
        os.remove(copy)
    if not os.path.exists(pdf):
        pytest.skip("Chromium cannot start")
    with open(pdf, "rb") as f:
        data = f.read()
    assert data.startswith(b"%PDF-")
    assert len(re.findall(rb"/Type\s*/Page(?!s)", data)) > 5  # 300 rows over several pages
