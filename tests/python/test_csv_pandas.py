"""The CSV tables of nvf as pandas reads them: numbers as numbers, Booleans
as Booleans, dates as ISO 8601, one header for many files."""
import os
import subprocess

import pandas as pd
import pytest

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    out = tmp_path_factory.mktemp("csv")
    # The same file twice: its rows twice, under one header.
    run = subprocess.run([NVF, "export", "--to", "csv", "-o", str(out), SAMPLE, SAMPLE],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stderr.startswith("nvf export: 2 read, 0 failed; ") and run.stderr.endswith("; 40 tables written\n")
    return out


def test_peaks_have_numeric_columns(tables):
    peaks = pd.read_csv(tables / "peaks.csv")
    assert len(peaks) == 8
    for column in ["X [min]", "X1 [min]", "X2 [min]", "Width [min]", "Height [AU]", "AreaSize",
                   "Ratio [%]", "Amount", "Index1"]:
        assert pd.api.types.is_numeric_dtype(peaks[column]), column
    assert peaks["InternalStandard"].dtype == bool
    glycine = peaks[peaks["PeakName"] == "Glycine"].iloc[0]
    assert glycine["X [min]"] == 1.0
    assert glycine["X1 [min]"] == 0.8
    assert glycine["AreaSize"] == 12.5
    assert glycine["Ratio [%]"] == 60
    assert glycine["sample"] == "Std 1"
    assert glycine["record"] == 'NVA "Std 1" > NVM > NVP > NVPR'


def test_rows_can_be_grouped_by_their_provenance(tables):
    peaks = pd.read_csv(tables / "peaks.csv")
    by_record = peaks.groupby("record")["AreaSize"].sum()
    assert by_record['NVA "Std 1" > NVM > NVP > NVPR'] == 25.0  # the file twice


def test_samples_dates_parse_as_iso_8601(tables):
    samples = pd.read_csv(tables / "samples.csv", parse_dates=["DateTime"])
    assert pd.api.types.is_datetime64_any_dtype(samples["DateTime"])
    assert samples["DateTime"].iloc[0] == pd.Timestamp("2024-03-14T10:31:46")
    assert samples["CalibrationStandard"].dtype == bool
    assert pd.api.types.is_integer_dtype(samples["UserID"])
    assert samples["InjectionVolume [ul]"].iloc[0] == 20


def test_no_password_column(tables):
    users = pd.read_csv(tables / "users.csv")
    assert not any("Password" in c for c in users.columns)
