"""After `apt-get purge vellomar-desktop`: no file of the package is left, and vellomar: links
no longer route to it."""

from __future__ import annotations

from pathlib import Path

from conftest import APP_ID, PACKAGE, package_entries, tool
from harness import UserHome


def test_the_package_is_gone(deb):
    status = tool("dpkg-query", "--show", "--showformat=${Status}", PACKAGE, check=False)
    assert status.returncode != 0 or status.stdout.startswith("unknown ok not-installed"), \
        status.stdout
    left = []
    for mode, _, path in package_entries(deb):
        target = Path("/") / path
        if not target.exists() and not target.is_symlink():
            continue
        # A folder may stay when other packages have files in it.
        if mode.startswith("d") and tool("dpkg-query", "--search", str(target),
                                         check=False).returncode == 0:
            continue
        left.append(str(target))
    assert not left, left


def test_the_scheme_no_longer_routes_to_it(tmp_path):
    env = dict(UserHome(tmp_path).env(), PATH="/usr/bin:/bin")
    result = tool("xdg-mime", "query", "default", "x-scheme-handler/vellomar", env=env,
                  check=False)
    assert result.stdout.strip() == ""
    mime_cache = Path("/usr/share/applications/mimeinfo.cache")
    assert not mime_cache.exists() or APP_ID not in mime_cache.read_text()
    icon_cache = Path("/usr/share/icons/hicolor/icon-theme.cache")
    assert not icon_cache.exists() or APP_ID.encode() not in icon_cache.read_bytes()
