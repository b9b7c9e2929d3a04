#!/usr/bin/env python3
"""Writes a small seed corpus for one fuzz target from the project's sample
data and the shared real data, in that target's input layout.

    make_seeds.py TARGET OUT_DIR SOURCE_DIR SHARED_DATA_DIR

Sources that are missing (the shared data is optional) give fewer seeds.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def write(out_dir, name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


def town_slices(source_dir, count=4, lines_per_slice=60):
    """Pieces of the sample town's history file, each a complete document."""
    path = os.path.join(source_dir, "samples", "town.osh")
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    head = [l for l in lines[:3] if not l.lstrip().startswith((b"<node", b"<way", b"<relation"))]
    body = lines[len(head):-2]
    # Whole elements only: cut before a line that opens a new element.
    starts = [i for i, l in enumerate(body) if l.lstrip().startswith((b"<node", b"<way", b"<relation"))]
    pieces = []
    step = max(1, len(starts) // count)
    for k in range(count):
        first = starts[min(k * step, len(starts) - 1)]
        ends = [i for i in starts if i >= first + lines_per_slice]
        last = ends[0] if ends else len(body)
        pieces.append(b"\n".join(head + body[first:last] + [b"</osm>", b""]))
    return pieces


def osm_file_reader(out_dir, source_dir, data_dir):
    # First byte: odd reads the rest as PBF, even as an XML history file.
    slices = town_slices(source_dir)
    for i, piece in enumerate(slices):
        write(out_dir, "town_%d.osh" % i, b"\x00" + piece)
    osmium = shutil.which("osmium")
    if not osmium:
        return
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        xml = os.path.join(tmp, "town.osh")
        with open(xml, "wb") as f:
            f.write(slices[0])
        sources.append(("town", xml))
        monaco = os.path.join(data_dir, "monaco.osm.pbf")
        if os.path.exists(monaco):
            corner = os.path.join(tmp, "corner.osm.pbf")
            subprocess.run([osmium, "extract", "-b", "7.4190,43.7300,7.4210,43.7315", monaco,
                            "-o", corner, "--overwrite", "-s", "simple"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sources.append(("monaco", corner))
        for name, path in sources:
            for compression in ("none", "zlib"):
                pbf = os.path.join(tmp, "%s_%s.osh.pbf" % (name, compression))
                subprocess.run([osmium, "cat", path, "-o", pbf, "--overwrite",
                                "-f", "pbf,pbf_compression=%s" % compression], check=True)
                with open(pbf, "rb") as f:
                    write(out_dir, "%s_%s.pbf" % (name, compression), b"\x01" + f.read())


def gnssd_ubx(out_dir, source_dir, data_dir):
    # First byte: the chunk size in which the stream arrives.
    ubx_dir = os.path.join(data_dir, "ubx")
    if not os.path.isdir(ubx_dir):
        return
    for name in sorted(os.listdir(ubx_dir)):
        with open(os.path.join(ubx_dir, name), "rb") as f:
            stream = f.read(4000)
        for chunk in (0, 7, 200):
            write(out_dir, "%s_%d" % (name, chunk), bytes([chunk]) + stream)


def town_ways(source_dir):
    """Closed ways of the sample town as lists of (lat, lon)."""
    tree = ET.parse(os.path.join(source_dir, "samples", "town.osh"))
    nodes = {}
    for node in tree.getroot().iter("node"):
        if node.get("lat") is not None:
            nodes[node.get("id")] = (float(node.get("lat")), float(node.get("lon")))
    rings = []
    for way in tree.getroot().iter("way"):
        refs = [nd.get("ref") for nd in way.iter("nd")]
        if len(refs) >= 4 and refs[0] == refs[-1] and all(r in nodes for r in refs):
            rings.append([nodes[r] for r in refs[:-1]])
    return rings


def rhr_polygon(out_dir, source_dir, data_dir):
    # Base latitude and longitude (int16 of 90 and 180 degrees), a scale
    # byte, then points as 0xfe and two raw doubles; 0xff starts a ring.
    rings = town_ways(source_dir)
    for k in range(min(6, len(rings) // 2)):
        data = struct.pack("<hhB", 0, 0, 0)
        for ring in rings[2 * k:2 * k + 2]:
            for lat, lon in ring:
                data += b"\xfe" + struct.pack("<dd", lat, lon)
            data += b"\xff"
        write(out_dir, "town_rings_%d" % k, data[:512])


def xml_request(out_dir, source_dir, data_dir):
    # Requests around the sample town's own tags and extent.
    tree = ET.parse(os.path.join(source_dir, "samples", "town.osh"))
    lats = [float(n.get("lat")) for n in tree.getroot().iter("node") if n.get("lat")]
    lons = [float(n.get("lon")) for n in tree.getroot().iter("node") if n.get("lon")]
    box = 's="%.5f" w="%.5f" n="%.5f" e="%.5f"' % (min(lats), min(lons), max(lats), max(lons))
    tags = []
    for tag in tree.getroot().iter("tag"):
        if (tag.get("k"), tag.get("v")) not in tags:
            tags.append((tag.get("k"), tag.get("v")))
    requests = []
    for k, v in tags[:6]:
        kv = '<has-kv k="%s" v="%s"/>' % (k, v.replace('"', "&quot;"))
        requests.append('<osm-script><query type="node">%s<bbox-query %s/></query><print/></osm-script>' % (kv, box))
        requests.append('<osm-script><query type="way">%s</query><recurse type="way-node"/>'
                        '<print mode="meta"/></osm-script>' % kv)
    requests.append('<osm-script output="json"><union><query type="relation"><has-kv k="%s"/></query>'
                    '<recurse type="relation-way"/></union><print mode="body" order="quadtile"/></osm-script>'
                    % tags[0][0])
    for i, text in enumerate(requests):
        write(out_dir, "town_request_%d.xml" % i, text.encode())


TARGETS = {
    "osm_file_reader": osm_file_reader,
    "gnssd_ubx": gnssd_ubx,
    "rhr_polygon": rhr_polygon,
    "xml_request": xml_request,
}


def main():
    target, out_dir, source_dir, data_dir = sys.argv[1:5]
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    TARGETS[target](out_dir, source_dir, data_dir)


if __name__ == "__main__":
    main()
