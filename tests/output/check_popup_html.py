"""Reads a pop-up page as a browser would and checks that nothing in it runs.

  check_popup_html.py PAGE EXPECTED_TEXT...

The page is parsed with html5lib (the HTML parsing algorithm of browsers).
It must hold no script element, no event-handler attribute (on...), no link
or resource whose address is not http or https, and every EXPECTED_TEXT
must appear in the page's text as it was given. Exits with 1 on a fault.
"""
import sys

import html5lib

NS = "{http://www.w3.org/1999/xhtml}"
URL_ATTRIBUTES = ("href", "src", "action", "formaction", "data", "xlink:href")


def main():
    page_file, expected = sys.argv[1], sys.argv[2:]
    with open(page_file, "rb") as f:
        document = html5lib.parse(f.read())
    faults = []
    for element in document.iter():
        tag = element.tag.replace(NS, "") if isinstance(element.tag, str) else ""
        if tag in ("script", "iframe", "object", "embed", "style"):
            faults.append(f"element {tag}")
        for name, value in element.attrib.items():
            name = name.split("}")[-1].lower()
            if name.startswith("on"):
                faults.append(f"event handler {name}={value!r} on {tag}")
            if name in URL_ATTRIBUTES and not value.strip().lower().startswith(
                    ("http://", "https://")):
                faults.append(f"{name}={value!r} on {tag}")
    text = "".join(document.itertext())
    for value in expected:
        if value not in text:
            faults.append(f"text {value!r} missing")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
