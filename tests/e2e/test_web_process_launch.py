"""A web process the engine cannot start: the engine ends the whole program, and the program's
own line comes before the end."""

from __future__ import annotations

import os
import signal
from pathlib import Path

from harness import wait_for
from test_rendering import web_processes

OURS = ("[vellomar] a web process could not start, and the engine ends the program: "
        "readPIDFromPeer: Unexpected short read from PID socket")


def test_a_web_process_that_cannot_reach_the_display_ends_the_program_after_a_line_of_ours(
        desktop):
    process, _, _ = desktop.start_main()
    web = wait_for(lambda: web_processes(process.pid), 30, what="the page's web process")
    # The sandboxed web process reaches the display only through its socket file: without it,
    # the one the engine starts in place of the killed one dies at once.
    display = Path("/tmp/.X11-unix") / ("X" + desktop.env()["DISPLAY"].lstrip(":"))
    away = display.with_name(display.name + ".away")
    os.rename(display, away)
    try:
        os.kill(web[0], signal.SIGKILL)
        status = process.wait(30)
    finally:
        os.rename(away, display)
    assert status is not None and status < 0, status
    lines = process.stderr().splitlines()
    assert OURS in lines, lines[-6:]
    engine = [i for i, line in enumerate(lines) if "ERROR" in line and "readPIDFromPeer" in line]
    assert engine and lines.index(OURS) < engine[0], lines[-6:]
