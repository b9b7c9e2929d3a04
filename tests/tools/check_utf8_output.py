"""Checks that a printed document is valid UTF-8 that its format's reader
accepts, and that it holds each given byte string as Python decodes it with
every invalid sequence replaced by U+FFFD. XML and HTML cannot carry
U+FFFE and U+FFFF (XML 1.0's Char production leaves them out): there they
must stand as U+FFFD, and the document must hold neither.

  check_utf8_output.py FORMAT DOCUMENT HEX...

FORMAT is xml, json, csv or html. Each HEX is the hexadecimal form of a byte
string that was handed to the program, in a tag or a request. Prints what is
wrong and exits with 1 when anything is.
"""
import csv
import io
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import html5lib


def strings_of_json(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings_of_json(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_of_json(item)


def strings_of_xml(root):
    for element in root.iter():
        for key, value in element.attrib.items():
            yield key
            yield value
        if element.text:
            yield element.text.strip()


def main():
    kind, path, expected_hex = sys.argv[1], sys.argv[2], sys.argv[3:]
    raw = open(path, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"not UTF-8: {error}")
        return 1
    if kind == "xml":
        lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
        if lint.returncode != 0:
            print(f"xmllint refuses the document: {lint.stderr}")
            return 1
        strings = set(strings_of_xml(ElementTree.fromstring(raw)))
    elif kind == "json":
        strings = set(strings_of_json(json.loads(raw)))
    elif kind == "csv":
        strings = {cell for row in csv.reader(io.StringIO(text, newline=""), delimiter="\t")
                   for cell in row}
    elif kind == "html":
        document = html5lib.parse(raw, treebuilder="etree", namespaceHTMLElements=False)
        strings = {piece.strip() for element in document.iter()
                   for piece in (element.text, element.tail) if piece}
        strings |= {piece.split(": ", 1)[-1] for piece in strings}
    else:
        print(f"unknown format {kind}")
        return 2
    missing = [bytes.fromhex(h).decode("utf-8", "replace") for h in expected_hex]
    if kind in ("xml", "html"):
        forbidden = [c for c in ("\ufffe", "\uffff") if c in text]
        if forbidden:
            print(f"the document holds {forbidden!r}")
            return 1
        missing = [m.replace("\ufffe", "\ufffd").replace("\uffff", "\ufffd") for m in missing]
    missing = [m for m in missing if m not in strings]
    for m in missing:
        print(f"missing {m!r}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
