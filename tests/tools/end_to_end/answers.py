"""Reads tessel_query's answers with outside readers (xmllint and
ElementTree, json, csv, html5lib) into plain values, and compares them
with expected ones."""

import csv
import io
import json
import subprocess
import xml.etree.ElementTree as ElementTree

import html5lib


class Mismatch(AssertionError):
    pass


def xml_root(text):
    """The root of an XML answer, which must pass xmllint first."""
    lint = subprocess.run(["xmllint", "--noout", "-"], input=text.encode(),
                          capture_output=True)
    if lint.returncode != 0:
        raise Mismatch("xmllint rejects the answer: " + lint.stderr.decode()[:500])
    return ElementTree.fromstring(text.encode())


def xml_elements(text):
    """(type, id) -> {"tags": {...}, "attrs": {...}, "children": [...]} of
    every element of an XML answer."""
    root = xml_root(text)
    elements = {}
    for child in root:
        if child.tag in ("note", "meta", "remark"):
            continue
        elements[(child.tag, int(child.get("id")))] = {
            "attrs": dict(child.attrib),
            "tags": {t.get("k"): t.get("v") for t in child.findall("tag")},
            "children": [(c.tag, dict(c.attrib)) for c in child if c.tag != "tag"],
        }
    return elements


def json_elements(text):
    document = json.loads(text)
    return {(e["type"], e["id"]): e for e in document["elements"]}


def csv_rows(text, separator="\t"):
    rows = list(csv.reader(io.StringIO(text), delimiter=separator))
    return rows[0], [row for row in rows[1:] if row]


def html_tree(text):
    return html5lib.parse(text, namespaceHTMLElements=False)


def expect_equal(what, got, expected):
    if got != expected:
        raise Mismatch(f"{what}:\n  expected {expected!r}\n  got      {got!r}")


def expect_same_keys(got, expected, unsure=()):
    """The printed (type, id) pairs equal the expected ones, except those an
    oracle cannot decide (on a border, at a threshold)."""
    got_keys = set(got) - set(unsure)
    expected_keys = set(expected) - set(unsure)
    missing = sorted(expected_keys - got_keys)
    extra = sorted(got_keys - expected_keys)
    if missing or extra:
        raise Mismatch(f"missing {missing[:20]} ({len(missing)}), "
                       f"extra {extra[:20]} ({len(extra)})")
    if not expected_keys:
        raise Mismatch("the oracle expects nothing: the case checks nothing")


def keys(elements):
    return {(e.type, e.id) for e in elements}


def expect_close(what, got, expected, tolerance):
    if abs(float(got) - float(expected)) > tolerance:
        raise Mismatch(f"{what}: expected {expected} ± {tolerance}, got {got}")
