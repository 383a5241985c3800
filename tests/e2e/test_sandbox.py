"""The sandbox check before the first web process: a system that blocks the engine's sandbox
gets the dialog and one line, and the program ends with status 1 without starting the engine."""

from __future__ import annotations

import pytest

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
    process = desktop.launch()
    dialog = wait_for(lambda: (desktop.x.search(TITLE) or [None])[0], 20.0,
                      what="the sandbox dialog")
    desktop.screenshot("sandbox-" + ("apparmor" if restriction else "no-userns"), dialog)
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
