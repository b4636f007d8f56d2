"""An archive's peak areas and its conversion to text on a local Dask cluster.

    python3 examples/python/dask_archive.py OUTDIR 'archive/**/*.NVF'

Starts a cluster of two worker processes on this machine (give the address
of a real scheduler to Client instead), sums each sample's peak areas over
every file the pattern matches, and converts the files into OUTDIR, keeping
the folders below the pattern's start. The guard below is needed: worker
processes import this script again.
"""
import sys

from dask.distributed import Client, LocalCluster

import nvf.dask


def main(outdir, patterns):
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        peaks = nvf.dask.read_table(patterns, "NVPR")
        print(peaks.groupby("sample")["AreaSize"].sum().compute().to_string())
        report = nvf.dask.convert(patterns, to="asc", outdir=outdir)
        print(report.to_string(index=False))
        return 0 if (report["status"] != "error").all() else 1


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: dask_archive.py OUTDIR FILE_FOLDER_OR_PATTERN...")
    sys.exit(main(sys.argv[1], sys.argv[2:]))
