"""The Debian package as built: its control fields and files, and what lintian and the desktop
entry and AppStream validators say about it."""

from __future__ import annotations

import gzip
import re
import subprocess
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

from conftest import (APP_ID, FILES, LANGUAGES, LAUNCHER, PACKAGE, PROFILE, PROGRAM,
                      package_entries, tool)

VERSION = "0.1.0"
# The Debian revision the packages of debian/changelog carry.
DEBIAN_VERSION = VERSION + "-1"


@pytest.fixture(scope="module")
def tree(deb, tmp_path_factory) -> Path:
    root = tmp_path_factory.mktemp("unpacked")
    tool("dpkg-deb", "--extract", str(deb), str(root))
    return root


def control(deb) -> dict[str, str]:
    text = tool("dpkg-deb", "--field", str(deb)).stdout
    fields: dict[str, str] = {}
    for line in text.splitlines():
        if line.startswith(" ") and fields:
            fields[key] += "\n" + line[1:]
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def deb822(text: str) -> list[dict[str, str]]:
    """The paragraphs of a deb822 file, each field's continuation lines joined by newlines."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields: dict[str, str] = {}
        key = None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line[1:]
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def test_the_file_is_named_for_the_package_version_and_architecture(deb):
    arch = tool("dpkg", "--print-architecture").stdout.strip()
    assert deb.name == f"{PACKAGE}_{DEBIAN_VERSION}_{arch}.deb"
    fields = control(deb)
    assert (fields["Package"], fields["Version"], fields["Architecture"]) == \
        (PACKAGE, DEBIAN_VERSION, arch)


def test_control_fields_describe_the_package(deb):
    fields = control(deb)
    assert fields["Section"] and fields["Priority"] == "optional"
    assert re.fullmatch(r"[^<>]+ <[^@\s]+@[^@\s]+>", fields["Maintainer"]), fields["Maintainer"]
    assert fields["Homepage"].startswith("https://")
    # A dictionary, so that a fresh install checks spelling; any language's will do.
    assert fields["Recommends"] == "hunspell-en-us | hunspell-dictionary"
    synopsis, _, long_description = fields["Description"].partition("\n")
    assert synopsis and len(synopsis) < 80
    assert len(long_description.split()) > 20, "the long description is missing"
    assert synopsis not in long_description


def test_maintainer_scripts_only_handle_the_apparmor_profile(deb, tmp_path):
    # The desktop database and the icon cache are refreshed by other packages' file triggers.
    tool("dpkg-deb", "--control", str(deb), str(tmp_path))
    names = {path.name for path in tmp_path.iterdir()}
    # The package from debian/ has dh_apparmor's two scripts; the one cpack makes
    # (scripts/test-package BUILD_DIR) also unloads the profile in prerm on removal.
    assert names - {"prerm"} == {"control", "md5sums", "conffiles", "postinst", "postrm"}, names
    assert (tmp_path / "conffiles").read_text().split() == ["/" + PROFILE]
    for script in sorted(names & {"postinst", "prerm", "postrm"}):
        path = tmp_path / script
        assert path.stat().st_mode & 0o777 == 0o755, script
        tool("sh", "-n", str(path))
        assert "vellomar-desktop" in path.read_text()


def test_files_owners_and_modes(deb):
    entries = package_entries(deb)
    files = {path for mode, _, path in entries if not mode.startswith("d")}
    assert files == FILES
    assert all(path in ("usr", "etc", "etc/apparmor.d") or path.startswith("usr/")
               or path == PROFILE for _, _, path in entries)
    for mode, owner, path in entries:
        assert owner == "root/root", path
        expected = "drwxr-xr-x" if mode.startswith("d") else \
            "-rwxr-xr-x" if path in (LAUNCHER, PROGRAM) else "-rw-r--r--"
        assert mode == expected, path


def needed_libraries(binary: Path) -> set[str]:
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                          tool("readelf", "--dynamic", str(binary)).stdout))


def test_dependencies_are_the_packages_of_the_linked_libraries(deb, tree):
    needed = needed_libraries(tree / LAUNCHER) | needed_libraries(tree / PROGRAM)
    assert needed
    multiarch = tool("dpkg-architecture", "--query", "DEB_HOST_MULTIARCH").stdout.strip()
    owners = set()
    for soname in needed:
        found = tool("dpkg-query", "--search", f"*/{multiarch}/{soname}").stdout
        owners.update(line.split(":")[0] for line in found.splitlines())
    depends = {re.split(r"[\s(]", item.strip())[0]
               for item in control(deb)["Depends"].split(",")}
    assert depends == owners, (depends, owners)
    assert not any(name.endswith("-dev") for name in depends)


def test_the_launcher_loads_neither_the_toolkit_nor_the_web_engine(tree):
    # A second launch only talks to the session bus; the program itself links the rest.
    assert needed_libraries(tree / LAUNCHER) <= {
        "libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0",
        "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"}
    assert "libwebkit2gtk-4.1.so.0" in needed_libraries(tree / PROGRAM)


@pytest.mark.parametrize("binary", [LAUNCHER, PROGRAM])
def test_the_binaries_are_stripped(tree, binary):
    sections = tool("readelf", "--section-headers", "--wide", str(tree / binary)).stdout
    assert ".symtab" not in sections and ".debug_info" not in sections
    # The compilers' version notes go too; the build ID stays for crash reports.
    assert ".comment" not in sections and ".note.gnu.build-id" in sections


def test_lintian_reports_nothing(deb, artifacts):
    result = tool("lintian", "--info", "--display-info", "--pedantic", str(deb), check=False,
                  timeout=300)
    (artifacts / "lintian.txt").write_text(result.stdout + result.stderr)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
    # The package's overrides (debian/vellomar-desktop.lintian-overrides) silence what stays,
    # each with its reason; an override that no longer silences anything is reported too.
    assert tags == [], "\n".join(tags)


def desktop_entry(path: Path) -> dict[str, dict[str, str]]:
    """The entry's groups by name, each a dictionary of its keys."""
    lines = path.read_text().splitlines()
    assert lines[0] == "[Desktop Entry]"
    groups: dict[str, dict[str, str]] = {}
    for line in lines:
        if line.startswith("["):
            group = groups.setdefault(line.strip("[]"), {})
        elif line and not line.startswith("#"):
            key, value = line.split("=", 1)
            group[key] = value
    return groups


def test_desktop_entry_validates_and_names_the_scheme_and_class(tree):
    path = tree / f"usr/share/applications/{APP_ID}.desktop"
    result = tool("desktop-file-validate", str(path), check=False)
    assert (result.returncode, result.stdout + result.stderr) == (0, "")
    groups = desktop_entry(path)
    entry = groups["Desktop Entry"]
    assert entry["Type"] == "Application" and entry["Name"] == "Vellomar"
    assert entry["Exec"] == "vellomar-desktop %u"
    assert entry["MimeType"] == "x-scheme-handler/vellomar;"
    assert entry["StartupWMClass"] == APP_ID and entry["Icon"] == APP_ID
    assert entry["X-GNOME-SingleWindow"] == "true"
    assert entry["Comment"] and entry["Keywords"].endswith(";")
    # One main category, so the launcher lists the app once; Chat puts it with the
    # communication apps of the software centres.
    assert entry["Categories"] == "Network;Chat;"
    # The launcher's menu offers Quick Compose, which toggles the running program's window.
    assert entry["Actions"] == "quick-compose;"
    action = groups["Desktop Action quick-compose"]
    assert {key: value for key, value in action.items() if "[" not in key} == {
        "Name": "Quick Compose", "Exec": "vellomar-desktop --quick-compose"}
    # Each language of the catalogues names the entry and its action in its own words.
    for language in LANGUAGES:
        assert entry[f"Comment[{language}]"] and action[f"Name[{language}]"], language


def test_appstream_metadata_validates_and_describes_the_release(tree):
    path = tree / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    result = tool("appstreamcli", "validate", "--no-net", "--pedantic", str(path), check=False)
    output = result.stdout + result.stderr
    assert result.returncode == 0, output
    # The metadata carries both forms of its developer, each for one release's readers, and
    # each release's validator notes the other's form as an info: Debian 12's AppStream (0.16)
    # predates <developer id=...>, Debian 13's (1.0) deprecates <developer_name>.
    notes = [line for line in re.findall(r"^[EWI]: .*$", output, re.M)
             if not line.endswith((": unknown-tag developer", ": developer-name-tag-deprecated"))]
    assert notes == [], output
    root = ElementTree.parse(path).getroot()
    assert root.get("type") == "desktop-application"
    assert root.findtext("id") == APP_ID
    launchable = root.find("launchable")
    assert launchable.get("type") == "desktop-id" and launchable.text == f"{APP_ID}.desktop"
    assert [r.get("version") for r in root.iter("release")][0] == VERSION
    assert root.findtext("provides/binary") == "vellomar-desktop"
    assert root.find("url[@type='homepage']").text.startswith("https://")
    assert root.findtext("project_license") and root.findtext("metadata_license")
    assert root.find("content_rating") is not None
    assert root.find("developer").get("id") == "app.vellomar"
    assert root.find("releases/release/description/p").text.strip()
    for kind in ("bugtracker", "help", "vcs-browser"):
        assert root.find(f"url[@type='{kind}']").text.startswith("https://"), kind
    # Posts of other users are shown: the rating says so rather than nothing at all.
    assert root.findall("content_rating/content_attribute")
    assert {c.get("scheme_preference") for c in root.iter("color")} == {"light", "dark"}
    screenshots = root.findall("screenshots/screenshot")
    assert screenshots and all(s.findtext("caption") and s.findtext("image") for s in screenshots)


def test_copyright_is_machine_readable_and_covers_the_font(tree):
    text = (tree / f"usr/share/doc/{PACKAGE}/copyright").read_text()
    header, *paragraphs = deb822(text)
    assert header["Format"] == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    files = [p for p in paragraphs if "Files" in p]
    assert files[0]["Files"] == "*" and files[0]["Copyright"]
    font = next(p for p in files if "newsreader-600.ttf" in p["Files"])
    assert font["License"] == "OFL-1.1"
    assert "The Newsreader Project Authors" in font["Copyright"]
    # Every licence named without its text has a paragraph of its own with the text.
    texts = {p["License"].split("\n", 1)[0]: p["License"] for p in paragraphs}
    for paragraph in files:
        name = paragraph["License"].split("\n", 1)[0]
        assert "\n" in paragraph["License"] or "\n" in texts.get(name, ""), name
    assert "SIL OPEN FONT LICENSE Version 1.1" in texts["OFL-1.1"]


def test_changelog_and_manual_page(tree):
    changelog = gzip.decompress(
        (tree / f"usr/share/doc/{PACKAGE}/changelog.Debian.gz").read_bytes()).decode()
    parsed = subprocess.run(["dpkg-parsechangelog", "-l-"], input=changelog, text=True,
                            capture_output=True, check=True).stdout
    assert re.search(rf"^Source: {PACKAGE}$", parsed, re.M)
    assert re.search(rf"^Version: {re.escape(DEBIAN_VERSION)}$", parsed, re.M)
    page = tree / "usr/share/man/man1/vellomar-desktop.1.gz"
    rendered = tool("man", "--warnings", "-l", str(page),
                    env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LANG": "C.UTF-8"})
    assert rendered.stderr == ""
    for text in ("--help", "--version", "window-state.json", "[vellomar]"):
        assert text in rendered.stdout, text
