"""One value, every way out: for every field of every record of the sample
file, the CSV export, nvf.table, rec.fields and rec.display agree, and a
record's path is the same in a table and in Python."""
import csv
import math
import os
import subprocess
from collections import defaultdict

import pandas as pd
import pytest

import nvf

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")
PROVENANCE = nvf.PROVENANCE


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    out = tmp_path_factory.mktemp("csv")
    run = subprocess.run([NVF, "export", "--to", "csv", "-o", str(out), SAMPLE], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    tables = {}
    for name in sorted(os.listdir(out)):
        with open(out / name, newline="", encoding="utf-8") as f:
            tables[name[:-4]] = list(csv.DictReader(f))
    return tables


def field_of(header):
    return header.split(" [")[0]


def test_every_cell_agrees_with_python(exported):
    f = nvf.load(SAMPLE)
    by_path = {rec.path: rec for rec in f.walk()}
    checked = defaultdict(int)
    for table, rows in exported.items():
        assert rows, table
        record_type = by_path[rows[0]["record"]].type
        frame = nvf.table(SAMPLE, record_type)
        assert list(frame.columns) == list(rows[0].keys()), table
        for i, row in enumerate(rows):
            rec = by_path[row["record"]]  # one record path rule: the table's path finds the record
            for header, cell in row.items():
                if header in PROVENANCE:
                    continue
                name = field_of(header)
                where = f"{table} row {i} {header}"
                value = rec.fields[name]
                framed = frame[header].iloc[i]
                kind = rec.field_type(name)[0]
                if kind == "DateTime" or isinstance(framed, pd.Timestamp) or framed is pd.NaT:
                    assert (cell == "" and pd.isna(framed)) or pd.Timestamp(cell) == framed, where
                elif isinstance(value, bool):
                    assert cell == ("true" if value else "false") and framed == value, where
                elif isinstance(value, str):
                    # texts, and enumerations as their one display text
                    assert cell == value, where
                    assert (framed if isinstance(framed, str) else "") == cell, where
                    if kind == "Enum":
                        assert rec.display(name) == cell, where
                elif isinstance(value, (int, float)):
                    shown = float(cell)
                    assert shown == framed or (math.isnan(shown) and math.isnan(framed)), where
                    # Scaled once from the stored value (seconds to minutes, a
                    # fraction to per cent, tenths, thousandths): the factor
                    # taken back gives the value itself.
                    if not math.isnan(shown):
                        assert value in (shown, shown * 60, shown / 100, shown * 10, shown * 1000), where
                checked[kind] += 1
    # Every kind of value the sample holds was compared.
    for kind in ("Integer", "Single", "ShortStr", "Boolean", "Enum"):
        assert checked[kind], (kind, dict(checked))
