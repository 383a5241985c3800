"""The sandbox check before the first web process: a system that blocks the engine's sandbox
gets the dialog and one line, and the program ends with status 1 without starting the engine."""

from __future__ import annotations

import pytest

import harness
from harness import wait_for

TITLE = "Vellomar can't start safely"


def blocked_system(desktop, tmp_path, restriction: str | None) -> None:
    """Points the check at a bwrap that fails as a blocked one does, and at the AppArmor rule."""
    bwrap = tmp_path / "bwrap"
    bwrap.write_text("#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\n"
                     "exit 1\n")
    bwrap.chmod(0o755)
    desktop.extra_env["VELLOMAR_TEST_BWRAP"] = str(bwrap)
    rule = tmp_path / "apparmor_restrict_unprivileged_userns"
    if restriction is not None:
        rule.write_text(restriction)
    desktop.extra_env["VELLOMAR_TEST_USERNS_RESTRICTION"] = str(rule)


@pytest.mark.parametrize("restriction, cause", [
    ("1\n", "AppArmor restricts user namespaces"),
    (None, "user namespaces are not available"),
])
def test_a_blocked_sandbox_explains_itself_and_quits(desktop, tmp_path, restriction, cause):
    blocked_system(desktop, tmp_path, restriction)
    process = desktop.launch(a11y=True)
    dialog = wait_for(lambda: (desktop.x.search(TITLE) or [None])[0], 20.0,
                      what="the sandbox dialog")
    desktop.screenshot("sandbox-" + ("apparmor" if restriction else "no-userns"), dialog)
    # To assistive technology: an alert named by its title, the explanation as its
    # description, and its one button.
    alerts = wait_for(lambda: harness.find_nodes(harness.a11y_tree(desktop.base_env, process.pid),
                                                 "alert", TITLE), 10, 0.3, "the alert in the tree")
    assert len(alerts) == 1
    explanation = alerts[0]["description"]
    assert explanation.startswith("Vellomar keeps web pages in a sandbox"), explanation
    assert explanation in [n["text"] for n in harness.find_nodes(alerts[0], "label")]
    assert [n["name"] for n in harness.find_nodes(alerts[0], "push button")] == ["Quit"]
    (desktop.artifacts / "sandbox-dialog-tree.txt").write_text(
        f"alert\t{TITLE}\t{explanation!r}\npush button\tQuit\n")
    # No main window, and the engine never asked the service for anything.
    assert desktop.x.search("^Vellomar$") == []
    assert desktop.service.requests("/robots.txt") == []
    assert process.alive(), "the program waits for the user"

    desktop.x.activate(dialog)
    desktop.x.key("Return")
    assert process.wait(10.0) == 1
    lines = [line for line in process.stderr().splitlines() if line.startswith("[vellomar] ")]
    assert lines == ["[vellomar] cannot start the web sandbox: " + cause
                     + (" (kernel.apparmor_restrict_unprivileged_userns = 1)" if restriction
                        else "")
                     + " (bwrap: setting up uid map: Permission denied)"]


def test_the_engines_own_switch_starts_without_the_check_and_says_so(desktop, tmp_path):
    blocked_system(desktop, tmp_path, "1\n")
    desktop.extra_env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    process, _, _ = desktop.start_main()
    assert "[vellomar] the web sandbox is off: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set" \
        in process.stderr().splitlines()
