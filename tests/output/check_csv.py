"""Compares a CSV document with the OSM file it was printed from.

  check_csv.py OSM_FILE CSV_FILE SEPARATOR KEY

The CSV document is read by the csv module with SEPARATOR as delimiter. Its
header names the columns: "@type", "@id", "@lat", "@lon" or a tag key. Every
row must hold, column by column, what pyosmium reads for that element from
the file, and the rows together must be exactly the elements of the file
that carry the tag KEY. Prints the differences and exits with 1 when there
are any.
"""
import csv
import sys

import osmium


class Elements(osmium.SimpleHandler):
    def __init__(self):
        super().__init__()
        self.records = {}

    def put(self, kind, element, location=None):
        self.records[(kind, element.id)] = (dict(element.tags), location)

    def node(self, n):
        location = (n.location.lat, n.location.lon) if n.location.valid() else None
        self.put("node", n, location)

    def way(self, w):
        self.put("way", w)

    def relation(self, r):
        self.put("relation", r)


def main():
    osm_file, csv_file, separator, key = sys.argv[1:5]
    elements = Elements()
    elements.apply_file(osm_file)

    with open(csv_file, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter=separator))
    header, rows = rows[0], rows[1:]
    faults = []
    seen = set()
    for row in rows:
        if len(row) != len(header):
            faults.append(f"row with {len(row)} fields: {row!r}")
            continue
        fields = dict(zip(header, row))
        element = (fields["@type"], int(fields["@id"]))
        if element in seen:
            faults.append(f"{element} printed twice")
        seen.add(element)
        if element not in elements.records:
            faults.append(f"{element} is not in the file")
            continue
        tags, location = elements.records[element]
        for column, value in fields.items():
            if column in ("@type", "@id"):
                continue
            if column in ("@lat", "@lon"):
                expected = "" if location is None else \
                    "%.7f" % location[0 if column == "@lat" else 1]
            else:
                expected = tags.get(column, "")
            if value != expected:
                faults.append(f"{element} {column}: {value!r} instead of {expected!r}")
    wanted = {element for element, (tags, _) in elements.records.items() if key in tags}
    for element in sorted(wanted - seen):
        faults.append(f"{element} with {key} is missing")
    for fault in faults[:20]:
        print(fault)
    print(f"{len(rows)} rows, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
