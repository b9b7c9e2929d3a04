"""The nodes of a closed outline of more points than one area block holds,
all in one block cell, and a grid of tagged nodes around it. A stored way
holds at most 65,535 nodes, so the outline is no way of the file: it runs
through the outline nodes in id order and back to the first.

  long_outline.py write FILE    writes the nodes as OSM XML
  long_outline.py oracle FILE   reads them back with pyosmium and prints,
                                by shapely: "probe LAT LON 0|1" for probe
                                positions away from the outline, then
                                "inside ID..." for the tagged nodes inside
                                or on the outline, "near ID..." for those
                                too close to it to decide
"""
import math
import sys

# One block cell spans 2^20 fixed-point units (0.1048576 degrees); this one
# runs from 9.9778688 to 10.0827264 north and 19.922944 to 20.0278016 east.
CENTER = (10.0302976, 19.9753728)
RADIUS = 0.03
POINTS = 70000
GRID = 15
FIRST_GRID_NODE = 1000000


def outline():
    """A star with seven arms, so that inside and outside interleave."""
    result = []
    for i in range(POINTS):
        angle = 2 * math.pi * i / POINTS
        r = RADIUS * (1 + 0.35 * math.sin(7 * angle))
        result.append((round(CENTER[0] + r * math.sin(angle), 7),
                       round(CENTER[1] + r * math.cos(angle), 7)))
    return result


def grid():
    """Positions spread over the cell, inside and outside the star."""
    step = 2.8 * RADIUS / (GRID - 1)
    return [(round(CENTER[0] - 1.4 * RADIUS + row * step, 7),
             round(CENTER[1] - 1.4 * RADIUS + col * step, 7))
            for row in range(GRID) for col in range(GRID)]


def write(path):
    stamp = 'version="1" timestamp="2020-01-01T00:00:00Z"'
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6">\n')
        for i, (lat, lon) in enumerate(outline(), start=1):
            out.write(f'  <node id="{i}" {stamp} lat="{lat:.7f}" lon="{lon:.7f}"/>\n')
        for i, (lat, lon) in enumerate(grid(), start=FIRST_GRID_NODE):
            out.write(f'  <node id="{i}" {stamp} lat="{lat:.7f}" lon="{lon:.7f}">'
                      '<tag k="poi" v="yes"/></node>\n')
        out.write('</osm>\n')


def oracle(path):
    import osmium
    from shapely.geometry import Point, Polygon
    from shapely.prepared import prep

    positions = {}

    class Reader(osmium.SimpleHandler):
        def node(self, n):
            positions[n.id] = (n.location.lon, n.location.lat)

    Reader().apply_file(path)
    star = Polygon([positions[i] for i in range(1, POINTS + 1)])
    prepared = prep(star)
    # Probes on a finer grid than the tagged nodes, shifted off it.
    probes = 9
    for row in range(probes):
        for col in range(probes):
            lat = round(CENTER[0] - 1.4 * RADIUS + (row + 0.37) * 2.8 * RADIUS / probes, 7)
            lon = round(CENTER[1] - 1.4 * RADIUS + (col + 0.61) * 2.8 * RADIUS / probes, 7)
            point = Point(lon, lat)
            if star.exterior.distance(point) < 1e-6:
                continue
            print(f"probe {lat:.7f} {lon:.7f} {int(prepared.contains(point))}")
    # A node exactly on the outline counts as inside; one a hair away from
    # it is left undecided.
    inside, near = [], []
    for i, xy in sorted(positions.items()):
        if i < FIRST_GRID_NODE:
            continue
        distance = star.exterior.distance(Point(*xy))
        if distance == 0 or (distance >= 1e-6 and prepared.contains(Point(*xy))):
            inside.append(str(i))
        elif distance < 1e-6:
            near.append(str(i))
    print("inside " + " ".join(inside))
    print("near " + " ".join(near))


if __name__ == "__main__":
    {"write": write, "oracle": oracle}[sys.argv[1]](sys.argv[2])
