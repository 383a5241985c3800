#!/usr/bin/python3
"""scripts/fetch-font's refusals, which keep an unchecked font out of the build.

  tests/fetch_font/fetch_font_test.py REPO_ROOT

A font package other than the pinned one is refused by its integrity, and a fontTools version
with no pinned output stops the build before anything is written, with a line that names the
version and the ones that are pinned. Neither reaches the network: the package comes with
--from, and a stand-in fontTools on PYTHONPATH reports the version.
"""

import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

REPO = Path(sys.argv[1])
FETCH_FONT = REPO / "scripts" / "fetch-font"

# Modules that satisfy the script's imports; only the version is ever read.
STAND_IN = {
    "brotli.py": "",
    "fontTools/__init__.py": 'version = "{version}"\n',
    "fontTools/ttLib/__init__.py": "TTFont = None\n",
    "fontTools/varLib/__init__.py": "",
    "fontTools/varLib/instancer.py": "",
}


def pinned_versions():
    text = FETCH_FONT.read_text()
    block = re.search(r"^FONT_SHA256 = \{\n(.*?)^\}", text, re.M | re.S).group(1)
    return re.findall(r'^\s+"([^"]+)":', block, re.M)


def fetch_font(*args, version=None):
    with tempfile.TemporaryDirectory() as work:
        environment = dict(os.environ)
        if version is not None:
            for name, text in STAND_IN.items():
                path = Path(work, "modules", name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text.format(version=version))
            environment["PYTHONPATH"] = str(Path(work, "modules"))
        out = Path(work, "out")
        result = subprocess.run(
            [sys.executable, str(FETCH_FONT), "--out-dir", str(out),
             *args],
            capture_output=True, text=True, env=environment, timeout=60)
        written = sorted(os.listdir(out)) if out.exists() else []
        return result, written


def write_package(folder):
    """An unpacked font package: the files the script reads, with stand-in contents."""
    Path(folder, "files").mkdir(parents=True)
    Path(folder, "files", "newsreader-latin-opsz-normal.woff2").write_bytes(b"wOF2")
    Path(folder, "LICENSE").write_text("licence\n")


class Refusals(unittest.TestCase):
    def test_a_fonttools_version_with_no_pinned_output_stops_the_build(self):
        with tempfile.TemporaryDirectory() as package:
            write_package(package)
            result, written = fetch_font("--from", package, version="4.99.1")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(
            result.stderr.strip(),
            "fetch-font: fontTools 4.99.1 has no pinned output for newsreader-600.ttf "
            f"(pinned for {', '.join(pinned_versions())}); build with one of those, or check "
            "this version's output against theirs and pin its SHA-256 in FONT_SHA256")
        self.assertEqual(written, [])

    def test_a_package_other_than_the_pinned_one_is_refused(self):
        # The pinned package's name and layout, other bytes: as a tarball and in a folder.
        data = io.BytesIO()
        with tarfile.open(fileobj=data, mode="w:gz") as archive:
            member = tarfile.TarInfo("package/LICENSE")
            member.size = 8
            archive.addfile(member, io.BytesIO(b"licence\n"))
        for source in ("{work}/fontsource-variable-newsreader-5.3.1.tgz", "{work}"):
            with self.subTest(source=source):
                with tempfile.TemporaryDirectory() as folder:
                    tarball = Path(folder, "fontsource-variable-newsreader-5.3.1.tgz")
                    tarball.write_bytes(data.getvalue())
                    result, written = fetch_font(
                        "--from", source.format(work=folder), version="4.38.0")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr, r"^fetch-font: .* is not "
                                 r"@fontsource-variable/newsreader@5\.3\.1: its integrity is "
                                 r"not sha512-")
                self.assertEqual(written, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
