#!/usr/bin/python3
"""The message catalogues, and the desktop entry and AppStream metadata merged from them.

  tests/po/catalogues_test.py REPO_ROOT BUILD_DIR

The committed template is what the sources give today; every language of po/LINGUAS has a
catalogue with each text translated, none fuzzy, and the same placeholders and line breaks as
the English; the merged desktop entry and metadata validate and carry a translation of each
translatable field for every language; and under the pseudo-locale no field escapes
translation, while the English fields stay as the templates have them.
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path
from xml.etree import ElementTree

REPO = Path(sys.argv[1])
BUILD = Path(sys.argv[2])
APP_ID = "app.vellomar.desktop"
ENTRY_KEYS = ("Name", "Comment", "Keywords")
PLACEHOLDER = re.compile(r"\{\w+\}")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# The metadata's xml:lang for the pseudo-locale: msgfmt writes the locale's name as it is
# (Debian 12's gettext, 0.21) or as a language tag (Debian 13's, 0.23).
PSEUDO_XML_LANGS = ("en@pseudo", "en-pseudo")


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def languages():
    return [line.strip() for line in (REPO / "po" / "LINGUAS").read_text().splitlines()
            if line.strip() and not line.startswith("#")]


def po_entries(path):
    """(msgid, [msgstr...], fuzzy) of each entry but the header, via msgcat's plain form."""
    text = run("msgcat", "--no-wrap", "--no-location", str(path)).stdout
    entries = []
    for block in text.split("\n\n"):
        fuzzy = "#, fuzzy" in block or re.search(r"^#,.*\bfuzzy\b", block, re.M) is not None
        fields = {}
        key = None
        for line in block.splitlines():
            match = re.match(r'^(msgid|msgid_plural|msgstr(?:\[\d\])?) "(.*)"$', line)
            if match:
                key = match.group(1)
                fields[key] = match.group(2)
            elif line.startswith('"') and key:
                fields[key] += line[1:-1]
        if fields.get("msgid"):
            strings = [value for name, value in fields.items() if name.startswith("msgstr")]
            entries.append((fields["msgid"], strings, fuzzy))
    return entries


def desktop_groups(path):
    groups = {}
    group = None
    for line in path.read_text().splitlines():
        if line.startswith("["):
            group = groups.setdefault(line.strip("[]"), {})
        elif "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            group[key] = value
    return groups


class Template(unittest.TestCase):
    def test_the_committed_template_is_current(self):
        result = run(sys.executable, str(REPO / "po" / "update-template"), "--check", str(REPO),
                     str(REPO / "po" / "vellomar-desktop.pot"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class Catalogues(unittest.TestCase):
    def test_every_language_translates_every_text_alike(self):
        template = {msgid for msgid, _, _ in po_entries(REPO / "po" / "vellomar-desktop.pot")}
        for language in languages():
            with self.subTest(language=language):
                path = REPO / "po" / f"{language}.po"
                check = run("msgfmt", "--check", "-o", "/dev/null", str(path))
                self.assertEqual(check.returncode, 0, check.stderr)
                entries = po_entries(path)
                self.assertEqual({msgid for msgid, _, _ in entries}, template)
                for msgid, strings, fuzzy in entries:
                    self.assertFalse(fuzzy, msgid)
                    for shown in strings:
                        self.assertTrue(shown, f"{language}: {msgid!r} is untranslated")
                        self.assertEqual(sorted(PLACEHOLDER.findall(shown)),
                                         sorted(PLACEHOLDER.findall(msgid)), (language, shown))
                        self.assertEqual(shown.count("\\n"), msgid.count("\\n"), (language, shown))
                        self.assertEqual(shown.count("_"), msgid.count("_"), (language, shown))

    def test_the_pseudo_locales_wrap_every_text(self):
        for language in ("en@pseudo", "ar@pseudo"):
            with self.subTest(language=language):
                entries = po_entries(BUILD / "po" / "pseudo" / f"{language}.po")
                self.assertTrue(entries)
                for msgid, strings, _ in entries:
                    for shown in strings:
                        for line in shown.split("\\n"):
                            if line:
                                self.assertRegex(line, r"^\u200f?\[.* ~\]\u200f?$", msgid)
                        self.assertGreater(len(shown), len(msgid), msgid)
                        self.assertEqual(sorted(PLACEHOLDER.findall(shown)),
                                         sorted(PLACEHOLDER.findall(msgid)))


def translated_tags(metainfo, xml_langs):
    """How many elements of each tag the metadata has in the language (its xml:lang values)."""
    counts = {}
    for element in ElementTree.parse(metainfo).getroot().iter():
        if element.get(XML_LANG) in xml_langs:
            counts[element.tag] = counts.get(element.tag, 0) + 1
    return counts


class MergedFiles(unittest.TestCase):
    merged = BUILD / "packaging" / "linux"

    def validate(self, entry, metainfo):
        # The entry's Exec placeholder is filled in at install time.
        filled = entry.with_name(entry.name.removesuffix(".in") + ".check.desktop")
        filled.write_text(entry.read_text().replace("@VELLOMAR_DESKTOP_EXEC@", "vellomar-desktop"))
        result = run("desktop-file-validate", str(filled))
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        copy = metainfo.parent / "check" / metainfo.name
        copy.parent.mkdir(exist_ok=True)
        copy.write_bytes(metainfo.read_bytes())
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", str(copy))
        notes = [line for line in re.findall(r"^[EW]: .*$", result.stdout + result.stderr, re.M)]
        self.assertEqual((result.returncode, notes), (0, []), result.stdout + result.stderr)

    def test_the_merged_files_validate_and_translate_each_field(self):
        entry = self.merged / f"{APP_ID}.desktop.in"
        metainfo = self.merged / f"{APP_ID}.metainfo.xml"
        self.validate(entry, metainfo)
        groups = desktop_groups(entry)
        template = desktop_groups(REPO / "packaging" / "linux" / f"{APP_ID}.desktop.in")
        # The English elements are the template's own.
        english = [(element.tag, element.text) for element in ElementTree.parse(metainfo).iter()
                   if element.get(XML_LANG) is None]
        source = REPO / "packaging" / "linux" / f"{APP_ID}.metainfo.xml"
        self.assertEqual(english, [(element.tag, element.text)
                                   for element in ElementTree.parse(source).iter()])
        # The pseudo-locale's copy has a translation of every translatable element.
        wanted = translated_tags(self.merged / "pseudo" / f"{APP_ID}.metainfo.xml",
                                 PSEUDO_XML_LANGS)
        for language in languages():
            with self.subTest(language=language):
                for key in ENTRY_KEYS:
                    self.assertIn(f"{key}[{language}]", groups["Desktop Entry"])
                self.assertIn(f"Name[{language}]", groups["Desktop Action quick-compose"])
                self.assertEqual(translated_tags(metainfo, (language,)), wanted)
        # The English is the templates' own.
        for group, keys in template.items():
            for key, value in keys.items():
                self.assertEqual(groups[group][key], value, (group, key))

    def test_nothing_escapes_the_pseudo_locale(self):
        entry = self.merged / "pseudo" / f"{APP_ID}.desktop.in"
        metainfo = self.merged / "pseudo" / f"{APP_ID}.metainfo.xml"
        self.validate(entry, metainfo)
        groups = desktop_groups(entry)
        for group in ("Desktop Entry", "Desktop Action quick-compose"):
            keys = ENTRY_KEYS if group == "Desktop Entry" else ("Name",)
            for key in keys:
                self.assertRegex(groups[group][f"{key}[en@pseudo]"], r"^\[.* ~\]$", key)
        root = ElementTree.parse(metainfo).getroot()
        template = {" ".join(msgid.split()) for msgid, _, _ in
                    po_entries(REPO / "po" / "vellomar-desktop.pot")}
        # The older <developer_name> is translated; whether AppStream 1.0's <developer> name
        # is depends on the release's rules, so it is left out.
        developer = set(root.find("developer").iter())
        english = [element for element in root.iter() if element.get(XML_LANG) is None and
                   element not in developer and element.text and
                   " ".join(element.text.split()) in template]
        pseudo = [element for element in root.iter() if element.get(XML_LANG) in
                  PSEUDO_XML_LANGS and element not in developer]
        self.assertEqual(len(pseudo), len(english))
        self.assertIn("summary", {element.tag for element in pseudo})
        for element in pseudo:
            self.assertRegex(" ".join(element.text.split()), r"^\[.* ~\]$", element.tag)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
