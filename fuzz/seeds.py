#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs, drawn from the project's own test data.

    seeds.py SOURCE_DIR OUT_DIR

OUT_DIR/<target>/ gets one file per seed, named by its SHA-1 as libFuzzer names its corpus.
"""

import codecs
import hashlib
import json
import pathlib
import re
import shutil
import sys

# The pending state the sign-in target sets; the seed links carry it.
SIGN_IN_STATE = b"fuzz-state-7Qm2"


def url_cases(source):
    data = source / "tests/data/url"
    for name in ("urltestdata.json", "extra_urltestdata.json"):
        for case in json.loads((data / name).read_text(encoding="utf-8")):
            if isinstance(case, dict) and "input" in case:
                yield case


def cpp_literals(path):
    """The raw string literals R"(...)" and plain string literals of a C++ test file, as bytes."""
    text = path.read_text(encoding="utf-8")
    for match in re.finditer(r'R"\((.*?)\)"', text, re.S):
        yield match.group(1).encode("utf-8")
    for match in re.finditer(r'(?<![R\w])"((?:[^"\\\n]|\\.)*)"', text):
        try:
            yield codecs.escape_decode(match.group(1).encode("utf-8"))[0]
        except ValueError:
            continue


def seeds(source):
    url, form, window_state, settings, addresses, sign_in = set(), set(), set(), set(), set(), set()
    for case in url_cases(source):
        text = case["input"].encode("utf-8", "surrogatepass")
        base = case.get("base")
        url.add(text + (b"\0" + base.encode("utf-8", "surrogatepass") if base else b""))
        addresses.add(text)
        if "href" in case:
            url.add(case["href"].encode("utf-8"))
            addresses.add(case["href"].encode("utf-8"))
        for part in ("search", "hash"):
            if case.get(part):
                form.add(case[part][1:].encode("utf-8"))

    for literal in cpp_literals(source / "tests/url/form_urlencoded_test.cpp"):
        form.add(literal)
    for literal in cpp_literals(source / "tests/windows/navigation_policy_test.cpp"):
        if b"://" in literal or b":" in literal[:12]:
            addresses.add(literal)
    for literal in cpp_literals(source / "tests/shell/window_state_test.cpp"):
        if b"{" in literal:
            window_state.add(literal)
    for literal in cpp_literals(source / "tests/store/settings_test.cpp"):
        if b"{" in literal:
            settings.add(literal)
    for literal in cpp_literals(source / "tests/signin/signin_test.cpp"):
        if literal.startswith(b"vellomar:"):
            sign_in.add(literal)
            sign_in.add(literal + SIGN_IN_STATE)
    for host in (b"accounts.google.com", b"accounts.youtube.com"):
        addresses.add(b"https://" + host + b"/signin")
        addresses.add(b"https://" + host.upper() + b"./o/oauth2/auth")
        # Other spellings the parser turns into the same host: percent-encoded dots, the
        # ideographic and full-width full stops, full-width letters, credentials and a port.
        name = host.decode()
        addresses.add(b"http://" + host.replace(b".", b"%2E") + b"/")
        addresses.add(("https://" + name.replace(".", "\u3002") + "/").encode())
        addresses.add(("https://" + name.replace(".", "\uff0e") + "/").encode())
        addresses.add(("https://" + "".join(chr(ord(c) + 0xfee0) if c.isalpha() else c
                                            for c in name) + "/").encode())
        addresses.add(b"https://u:p@" + host + b":443/")
    # The navigation target reads one byte of navigation flags first: a primary link click
    # with a gesture, and a script's navigation without one.
    navigation = {flags + address for address in addresses for flags in (b"\x88", b"\x05")}
    sign_in.add(b"vellomar://auth?token_hash=t&state=" + SIGN_IN_STATE)

    return {
        "url": url,
        "form_urlencoded": form,
        "window_state": window_state,
        "settings": settings,
        "navigation": navigation,
        "sign_in": sign_in,
    }


def main():
    source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    for target, inputs in seeds(source).items():
        folder = out / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for data in inputs:
            (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


if __name__ == "__main__":
    main()
