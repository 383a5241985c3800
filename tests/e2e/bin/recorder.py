#!/usr/bin/python3
"""Stands in for the user's default browser and mail client: records what it was asked to open.

Usage: recorder.py LOG URI...  Appends one JSON line per address, the address kept as given,
with the names of the web engine's variables (WEBKIT_...) in the environment it was started with.
"""

import json
import os
import sys
import time


def main() -> int:
    if len(sys.argv) < 2:
        sys.stderr.write("usage: recorder.py LOG URI...\n")
        return 2
    log = sys.argv[1]
    with open(log, "a", encoding="utf-8", errors="surrogateescape") as out:
        for uri in sys.argv[2:] or [""]:
            engine = sorted(name for name in os.environ if name.startswith("WEBKIT_"))
            out.write(json.dumps({"uri": uri, "time": time.time(), "pid": os.getpid(),
                                  "engine_variables": engine}) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
