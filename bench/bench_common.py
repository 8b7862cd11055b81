"""Helpers shared by the figure scripts in bench/."""

import subprocess
import sys


def run(args):
    """Runs a command and returns its output; ends the script with its error when it fails."""
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout
