"""nvf report in a real browser: headless Chromium opens the page from disk
(no network), keeps its structure, draws the peaks in their colours and
prints it. Skipped only when Chromium is missing or cannot start."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zlib

import pytest
from headless import run_chromium

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")


@pytest.fixture(scope="module")
def report():
    tmp = tempfile.mkdtemp()
    subprocess.run([NVF, "report", "-o", tmp, SAMPLE], check=True)
    yield tmp, os.path.join(tmp, "sample.html")
    shutil.rmtree(tmp, ignore_errors=True)


def tags(html, name):
    return len(re.findall(r"<%s[\s>]" % name, html))


def test_dom_keeps_the_structure(report):
    tmp, page = report
    r = run_chromium(os.path.join(tmp, "p1"), "--dump-dom", "file://" + page)
    if r.returncode != 0 or b"<html" not in r.stdout:
        pytest.skip("Chromium cannot start: %s" % r.stderr.decode(errors="replace")[-300:])
    dom = r.stdout.decode()
    src = open(page, encoding="utf-8").read()
    for name in ("tr", "td", "table", "svg", "path", "details", "section", "h2"):
        assert tags(dom, name) == tags(src, name), name
    assert tags(dom, "script") == 0


def png_pixels(data):
    """RGB(A) rows of an 8-bit non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        n, t = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if t == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and kind in (2, 6)
        elif t == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def test_screenshot_shows_the_peaks(report):
    tmp, page = report
    shot = os.path.join(tmp, "shot.png")
    r = run_chromium(os.path.join(tmp, "p2"), "--window-size=1000,1400", "--hide-scrollbars",
                     "--screenshot=" + shot, "file://" + page)
    if not os.path.exists(shot):
        pytest.skip("Chromium cannot start: %s" % r.stderr.decode(errors="replace")[-300:])
    width, height, bpp, rows = png_pixels(open(shot, "rb").read())
    src = open(page, encoding="utf-8").read()
    colours = set(re.findall(r'class="peaks" d="[^"]*" fill="none" stroke="#([0-9a-f]{6})"', src))
    assert colours
    wanted = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in colours]
    seen, found = set(), {c: 0 for c in wanted}
    for row in rows:
        for x in range(0, width * bpp, bpp):
            px = tuple(row[x:x + 3])
            seen.add(px)
            for c in wanted:
                if max(abs(px[k] - c[k]) for k in range(3)) < 40:
                    found[c] += 1
    assert len(seen) > 10, "blank screenshot"
    for c, n in found.items():
        assert n > 20, "no pixels of the line colour %r" % (c,)


def test_prints_to_pdf(report):
    tmp, page = report
    pdf = os.path.join(tmp, "page.pdf")
    r = run_chromium(os.path.join(tmp, "p3"), "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page)
    if not os.path.exists(pdf):
        pytest.skip("Chromium cannot start: %s" % r.stderr.decode(errors="replace")[-300:])
    data = open(pdf, "rb").read()
    assert data.startswith(b"%PDF-") and len(data) > 1000


def pdf_pages(path):
    return len(re.findall(rb"/Type\s*/Page(?!s)", open(path, "rb").read()))


def print_pages(tmp, name, html):
    page = os.path.join(tmp, name + ".html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(html)
    pdf = os.path.join(tmp, name + ".pdf")
    r = run_chromium(os.path.join(tmp, "p-" + name), "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                     "file://" + page)
    if not os.path.exists(pdf):
        pytest.skip("Chromium cannot start: %s" % r.stderr.decode(errors="replace")[-300:])
    return pdf_pages(pdf)


def test_print_shows_the_folded_tree_open(report):
    tmp, page = report
    src = open(page, encoding="utf-8").read()
    assert "<details>" in src and "<details open" not in src  # folded on the screen
    # The page's own style over a folded record of many lines: printed, its
    # lines fill several pages (folded, they would leave one).
    style = re.search(r"<style>.*?</style>", src, re.S).group(0)
    rows = "".join("<p>field %d</p>" % i for i in range(300))
    folded = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%s</head><body>"
              "<details><summary>Record</summary>%s</details></body></html>" % (style, rows))
    opened = folded.replace("<details>", "<details open>")
    pages = print_pages(tmp, "opened", opened)
    assert pages > 3
    assert print_pages(tmp, "folded", folded) == pages
    # The report itself prints as it would with every record unfolded.
    assert print_pages(tmp, "report", src) == print_pages(tmp, "report-open", src.replace("<details>", "<details open>"))
