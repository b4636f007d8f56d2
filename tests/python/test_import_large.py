"""nvf import of large JSON documents, run as a program: the binary file it
writes is the one the document was exported from, and its peak memory stays
small whatever the size of the document, also where the document is cut
short or has a fault near its end."""
import os
import re
import subprocess

import pytest

NVF = os.environ["NVF"]
NVMKBENCH = os.environ["NVMKBENCH"]
LIMIT_KIB = 64 * 1024  # peak resident memory allowed for any document
# Under AddressSanitizer freed memory stays in quarantine, so the peak says
# nothing of the program's own: only the bytes and the errors are checked.
SANITIZED = os.environ.get("NV_SANITIZED", "0") == "1"


def assert_bounded(peak, what):
    if not SANITIZED:
        assert peak < LIMIT_KIB, f"{what}: peak memory {peak} KiB"


def run_measured(args):
    """Runs args under /usr/bin/time -v: the result and the peak resident
    memory in KiB."""
    r = subprocess.run(["/usr/bin/time", "-v", *args], capture_output=True, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    assert m, r.stderr
    return r, int(m.group(1))


@pytest.fixture(scope="module")
def documents(tmp_path_factory):
    """Two data files, each with its JSON document of tens of MB: many peak
    records, and raw data."""
    d = tmp_path_factory.mktemp("large")
    subprocess.run([NVMKBENCH, "peaks", "60000", str(d / "peaks.NVF")], check=True)
    subprocess.run([NVMKBENCH, "raw", "40", str(d / "raw.NVF"), str(d / "raw.bin")], check=True)
    subprocess.run([NVF, "export", "--to", "json", "-o", str(d), str(d / "peaks.NVF"), str(d / "raw.NVF")],
                   check=True)
    for name in ("peaks", "raw"):
        assert (d / f"{name}.json").stat().st_size > 40 << 20
    return d


@pytest.mark.parametrize("name", ["peaks", "raw"])
def test_import_gives_the_exported_bytes_in_bounded_memory(documents, tmp_path, name):
    r, peak = run_measured([NVF, "import", "-o", str(tmp_path), str(documents / f"{name}.json")])
    assert r.returncode == 0, r.stderr
    assert (tmp_path / f"{name}.NVF").read_bytes() == (documents / f"{name}.NVF").read_bytes()
    assert_bounded(peak, f"a document of {(documents / f'{name}.json').stat().st_size} bytes")


@pytest.mark.parametrize("name", ["peaks", "raw"])
def test_convert_of_a_document_to_both_file_forms_in_bounded_memory(documents, tmp_path, name):
    # Into the text form, the bytes nvf convert gives from the binary file.
    subprocess.run([NVF, "convert", "--to", "asc", "-o", str(tmp_path / "ref"), str(documents / f"{name}.NVF")],
                   check=True, capture_output=True)
    for to, ext, want in (("asc", "ASC", tmp_path / "ref" / f"{name}.ASC"), ("nvf", "NVF", documents / f"{name}.NVF")):
        out = tmp_path / to
        r, peak = run_measured([NVF, "convert", "--to", to, "-o", str(out), str(documents / f"{name}.json")])
        assert r.returncode == 0, r.stderr
        assert (out / f"{name}.{ext}").read_bytes() == want.read_bytes(), to
        assert_bounded(peak, f"convert --to {to} of a document of {(documents / f'{name}.json').stat().st_size} bytes")


def line_column(text, at):
    return text.count(b"\n", 0, at) + 1, at - (text.rfind(b"\n", 0, at) + 1) + 1


def faulty_documents(documents):
    """(name, bytes, expected message part) of documents broken near their end."""
    text = (documents / "peaks.json").read_bytes()
    # Cut after the last peak record's closing brace, and inside the last one.
    last_peak = text.rfind(b'"type": "NVPR"')
    end_of_record = text.find(b"}\n", text.find(b'"fields"', last_peak))
    end_of_record = text.find(b"}", end_of_record + 1)
    cut_at_record = text[: end_of_record + 1]
    cut_inside = text[: text.find(b'"PeakName"', last_peak)]
    end = len(cut_inside.rstrip(b" \n"))
    line, column = line_column(cut_inside, end)
    # A field no peak record has, in the last one.
    at = text.find(b'"PeakName"', last_peak)
    unknown = text[:at] + b'"PeakNam"' + text[at + len(b'"PeakName"'):]
    uline, ucolumn = line_column(unknown, at + len(b'"PeakNam": '))
    return [
        ("cut after a record", cut_at_record, "syntax error"),
        ("cut inside a record", cut_inside,
         f"JSON line {line}, column {column}: syntax error: the document ends here, inside an array or object"),
        ("unknown field", unknown, f"JSON line {uline}, column {ucolumn}, /records/0/children/0/children/0/children/"),
    ]


def test_faults_near_the_end_are_named_in_bounded_memory(documents, tmp_path):
    for name, data, expected in faulty_documents(documents):
        src = tmp_path / "broken.json"
        src.write_bytes(data)
        out = tmp_path / "out"
        r, peak = run_measured([NVF, "import", "-o", str(out), str(src)])
        assert r.returncode == 1, (name, r.stderr)
        assert expected in r.stderr, (name, r.stderr)
        assert r.stderr.startswith(f"nvf: {src}: "), (name, r.stderr)
        assert not out.exists() or not any(out.iterdir()), name
        assert_bounded(peak, name)
