"""The rendering fallback ladder: a first page that never paints, or web content that dies
twice before its first paint, restarts the program one rendering step down; the step is
remembered for the renderer, and a rendering variable the user set always wins. The pages here
do paint: the test build's VELLOMAR_TEST_NEVER_PAINT makes the program disregard it."""

from __future__ import annotations

import json
import os
import signal
import time
from pathlib import Path

from harness import descendants, environment_of, wait_for

NO_PAINT = "(the first page did not paint in time)"


def remembered(desktop) -> dict | None:
    path = Path(desktop.home.cache) / "app.vellomar.desktop" / "rendering.json"
    return json.loads(path.read_text()) if path.exists() else None


def rendering_lines(process) -> list[str]:
    return [line for line in process.stderr().splitlines()
            if line.startswith("[vellomar] rendering: ")]


def web_processes(pid: int) -> list[int]:
    found = []
    for child in descendants(pid):
        try:
            if Path(f"/proc/{child}/comm").read_text().strip().startswith("WebKitWebProces"):
                found.append(child)
        except OSError:
            pass
    return found


def test_a_page_that_never_paints_walks_down_the_ladder_and_is_remembered(desktop):
    desktop.extra_env.update(VELLOMAR_TEST_NEVER_PAINT="1",
                             VELLOMAR_TEST_FIRST_PAINT_BOUND_MS="1500")
    process = desktop.launch()
    last = "[vellomar] rendering: the first page did not paint in time; no step below no " \
        "compositing"
    wait_for(lambda: last in rendering_lines(process), 90.0, 0.3, what="the bottom step")
    assert rendering_lines(process) == [
        "[vellomar] rendering: shared-memory buffers instead of DMA-BUF " + NO_PAINT,
        "[vellomar] rendering: no hardware acceleration " + NO_PAINT,
        "[vellomar] rendering: no compositing " + NO_PAINT,
        last,
    ]
    # Each step restarted the same process; the last one runs on.
    assert process.alive()
    step = remembered(desktop)
    assert step is not None and step["step"] == "no-compositing"
    web = wait_for(lambda: web_processes(process.pid), 20.0, what="a web process")
    assert environment_of(web[0]).get("WEBKIT_DISABLE_COMPOSITING_MODE") == "1"
    process.stop()

    # The next start begins at the remembered step, on this renderer only.
    desktop.extra_env.clear()
    again = desktop.launch()
    desktop.main_window()
    wait_for(lambda: rendering_lines(again), 20.0, what="the rendering line")
    assert rendering_lines(again) == [
        f"[vellomar] rendering: no compositing (remembered for {step['renderer']})"]
    again.stop()

    path = Path(desktop.home.cache) / "app.vellomar.desktop" / "rendering.json"
    path.write_text(json.dumps({"renderer": "another GPU", "step": "no-compositing"}))
    fresh, _, _ = desktop.start_main()
    assert rendering_lines(fresh) == []


def test_web_content_dying_twice_before_its_first_paint_steps_down(desktop):
    desktop.extra_env.update(VELLOMAR_TEST_NEVER_PAINT="1",
                             VELLOMAR_TEST_FIRST_PAINT_BOUND_MS="600000")
    process = desktop.launch()
    desktop.main_window()
    killed = []
    since = None
    for _ in range(2):
        # Once the page runs (a web process the engine is still starting up takes the whole
        # program down with it), and before the program saw a paint.
        desktop.service.wait_window("main", since=since, what="the main window's page to run")
        web = wait_for(lambda: [p for p in web_processes(process.pid) if p not in killed],
                       30.0, what="a web process to kill")
        os.kill(web[0], signal.SIGKILL)
        killed.append(web[0])
        since = time.time()
    wait_for(lambda: rendering_lines(process), 30.0, what="the step down")
    assert rendering_lines(process) == [
        "[vellomar] rendering: shared-memory buffers instead of DMA-BUF (the web content "
        "stopped twice before its first paint)"]
    assert remembered(desktop)["step"] == "shared-memory"
    web = wait_for(lambda: [p for p in web_processes(process.pid) if p not in killed],
                   30.0, what="the restarted program's web process")
    assert environment_of(web[0]).get("WEBKIT_DMABUF_RENDERER_FORCE_SHM") == "1"


def test_a_variable_the_user_set_wins(desktop):
    desktop.extra_env.update(VELLOMAR_TEST_NEVER_PAINT="1",
                             VELLOMAR_TEST_FIRST_PAINT_BOUND_MS="1500",
                             WEBKIT_DMABUF_RENDERER_FORCE_SHM="1")
    process = desktop.launch()
    expected = [
        "[vellomar] rendering: as set by WEBKIT_DMABUF_RENDERER_FORCE_SHM; no fallback",
        "[vellomar] rendering: the first page did not paint in time; keeping the rendering "
        "variables set",
    ]
    wait_for(lambda: len(rendering_lines(process)) == 2, 30.0, what="both lines")
    assert rendering_lines(process) == expected
    assert remembered(desktop) is None
    assert process.alive()
