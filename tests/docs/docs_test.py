#!/usr/bin/python3
"""The README's diagnostics and environment tables against the program's own strings, and the
manual page written from them.

  tests/docs/docs_test.py REPO_ROOT MAN_PAGE

Every line the program writes through log_line() with a leading text is listed in the README's
diagnostics table, and every listed line's fixed parts are texts of the program; every variable
the program reads is in the environment table, and every listed VELLOMAR_ variable is read. The
manual page (built by packaging/linux/man-page) carries each listed line and variable.
"""

import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "packaging" / "linux"))

REPO = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
MAN_PAGE = Path(sys.argv[2]) if len(sys.argv) > 2 else None
# The program's source folders: everything but the tests, the tools and the benchmarks.
SOURCE_DIRS = ("app", "common", "config", "downloads", "launch", "menu", "permissions",
               "presence", "service", "shell", "signin", "store", "url", "windows")
# Words in capitals that stand for the varying part of a documented line.
PLACEHOLDER = re.compile(r"\b[A-Z]{2,}\b")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# log_line("text" ..., or log_line(std::string("text") ...: the line's leading text.
LOG_CALL = re.compile(r'\blog_line\(\s*(?:std::string\()?"((?:[^"\\\n]|\\.)*)"')
READ_CALL = re.compile(r'\b(?:g_)?getenv\(\s*"([A-Za-z0-9_]+)"')
VARIABLE_LITERAL = re.compile(r'"((?:VELLOMAR|WEBKIT|XDG|DESKTOP|DBUS)_[A-Z0-9_]+)"')
# Read only by test builds (the test hooks setting), documented beside that setting.
TEST_ONLY = re.compile(r"^VELLOMAR_TEST_")


def source_texts():
    texts = {}
    for folder in SOURCE_DIRS:
        for path in sorted((REPO / folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                texts[path.relative_to(REPO)] = path.read_text(encoding="utf-8")
    return texts


def unescape(literal):
    return literal.replace('\\"', '"').replace("\\\\", "\\").replace("\\n", "\n")


def readme_table(header):
    import importlib.machinery
    import importlib.util

    loader = importlib.machinery.SourceFileLoader(
        "man_page", str(REPO / "packaging" / "linux" / "man-page"))
    spec = importlib.util.spec_from_loader("man_page", loader)
    man_page = importlib.util.module_from_spec(spec)
    loader.exec_module(man_page)
    readme = (REPO / "README.md").read_text(encoding="utf-8")
    return [man_page.code_spans(cells[0]) for cells in man_page.table(readme, header)], man_page


def man_page_section(name):
    """The manual page's section of that name, from its heading to the next one."""
    page = MAN_PAGE.read_text(encoding="utf-8")
    section = page[page.index(".SH " + name):]
    return section[:section.index(".SH", 4)]


def fixed_parts(line):
    """The parts of a documented line between its placeholders, each at least 4 characters."""
    return [part for part in PLACEHOLDER.split(line) if len(part.strip()) >= 4]


class Diagnostics(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        rows, cls.man_page = readme_table("| Line | What it means |")
        cls.lines = [line for row in rows for line in row]
        cls.sources = source_texts()
        literals = [unescape(m) for text in cls.sources.values() for m in LITERAL.findall(text)]
        # Lines are often put together from several literals and values: a fixed part may
        # span two adjacent literals, so they are searched joined as well as one by one.
        cls.literal_text = "\n".join(literals) + "\n" + "".join(literals)

    def test_every_line_the_program_writes_is_listed(self):
        prefixes = [PLACEHOLDER.split(line)[0] for line in self.lines]
        missing = []
        for path, text in self.sources.items():
            for leading in LOG_CALL.findall(text):
                leading = unescape(leading)
                if not any(leading.startswith(p) or p.startswith(leading) for p in prefixes):
                    missing.append(f"{path}: {leading!r}")
        self.assertEqual(missing, [], "lines the README's diagnostics table does not list")

    def covered(self, part):
        """Whether the part is made of the program's texts: lines are put together from
        literals and named constants ("ignored " + scheme + ": link: "), so the part is read
        as a run of pieces, the longest first, each a text of the program of 6 characters or
        more, or spaces and punctuation."""
        text = self.literal_text.lower()
        part = part.lower()
        i = 0
        while i < len(part):
            j = len(part)
            while j > i and part[i:j] not in text:
                j -= 1
            if j - i < 6 and not re.fullmatch(r"[\s\W]+", part[i:max(j, i + 1)]):
                return False
            i = max(j, i + 1)
        return True

    def test_every_listed_line_is_the_programs(self):
        unknown = [f"{line!r}: {part!r}" for line in self.lines for part in fixed_parts(line)
                   if not self.covered(part)]
        self.assertEqual(unknown, [], "listed lines whose text the program does not have")

    @unittest.skipIf(MAN_PAGE is None, "no manual page given")
    def test_the_manual_page_lists_the_same_lines(self):
        section = man_page_section("DIAGNOSTICS")
        for line in self.lines:
            self.assertIn(".B " + self.man_page.roff_text("[vellomar] " + line), section)


class Environment(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        rows, cls.man_page = readme_table("| Variable | What it does |")
        cls.variables = {variable for row in rows for variable in row}
        cls.sources = source_texts()

    def read_by_the_program(self):
        names = set()
        for text in self.sources.values():
            names.update(READ_CALL.findall(text))
            names.update(VARIABLE_LITERAL.findall(text))
        return {name for name in names if not TEST_ONLY.match(name)}

    def test_every_variable_the_program_reads_is_listed(self):
        self.assertEqual(sorted(self.read_by_the_program() - self.variables), [])

    def test_every_listed_variable_of_the_program_is_read(self):
        own = {name for name in self.variables if name.startswith("VELLOMAR_")}
        self.assertEqual(sorted(own - self.read_by_the_program()), [])

    @unittest.skipIf(MAN_PAGE is None, "no manual page given")
    def test_the_manual_page_lists_the_same_variables(self):
        section = man_page_section("ENVIRONMENT")
        for variable in self.variables:
            self.assertIn(".B " + self.man_page.roff_text(variable), section)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
