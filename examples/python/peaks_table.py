"""The peaks of data files as one table, and a correction written back.

    python3 examples/python/peaks_table.py samples/sample.NVF [more files or folders ...]

Prints each sample's peaks (retention time in minutes, as the tables show
it), then moves the first peak of the first file by 0.05 min through
rec.scaled (the table's units) and shows that the table follows.
"""
import sys

import nvf


def main(paths):
    peaks = nvf.table(paths, "peaks")
    print(peaks[["sample", "PeakName", "X [min]", "AreaSize"]].to_string(index=False))
    print("units:", peaks.attrs["units"]["X [min]"], "in the table,",
          "stored in", nvf.load(paths[0]).records("NVPR")[0].unit("X"))

    f = nvf.load(paths[0])
    peak = f.records("NVPR")[0]
    row = nvf.table(f, "NVPR").iloc[0]
    peak.scaled["X"] = row["X [min]"] + 0.05  # minutes in, seconds stored
    moved = nvf.table(f, "NVPR").iloc[0]
    print("%s: X %.4g min -> %.4g min (stored %.4g s)"
          % (peak.fields["PeakName"], row["X [min]"], moved["X [min]"], peak.fields["X"]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: peaks_table.py FILE_OR_FOLDER...")
    sys.exit(main(sys.argv[1:]))
