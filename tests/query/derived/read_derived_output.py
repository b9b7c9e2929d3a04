#!/usr/bin/python3
"""Reads a printed XML or JSON document from standard input with Python's
own parsers and lists its elements as "type id k=v ..." lines."""
import json
import sys
import xml.etree.ElementTree as ET

text = sys.stdin.read()
if sys.argv[1] == "json":
    for element in json.loads(text)["elements"]:
        tags = element.get("tags", {})
        print(" ".join([element["type"], str(element["id"])] +
                       ["%s=%s" % item for item in tags.items()]))
else:
    for element in ET.fromstring(text):
        if element.tag in ("note", "meta", "remark"):
            continue
        tags = [(t.get("k"), t.get("v")) for t in element.findall("tag")]
        print(" ".join([element.tag, element.get("id")] + ["%s=%s" % item for item in tags]))
