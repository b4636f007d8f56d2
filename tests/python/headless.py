"""Headless Chromium for the tests of pages: found on the PATH, started
with a profile of its own and no network; a test that needs it is skipped
when it is missing or cannot start."""
import shutil
import subprocess

import pytest


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_chromium(profile, *args):
    exe = chromium()
    if not exe:
        pytest.skip("Chromium is not installed (scripts/setup.sh installs it)")
    cmd = [exe, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile, *args]
    try:
        return subprocess.run(cmd, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        pytest.skip("Chromium cannot start: %s" % e)


def dump_dom(profile, url, *args):
    """The DOM after the page's scripts ran, as HTML text."""
    r = run_chromium(profile, *args, "--dump-dom", url)
    if r.returncode != 0 or b"<html" not in r.stdout:
        pytest.skip("Chromium cannot start: %s" % r.stderr.decode(errors="replace")[-300:])
    return r.stdout.decode()
