"""Checks rebuilt polygon rings against shapely.

Reads a JSON list of cases {"input": [rings], "output": [rings], "simple": bool},
rings as [[lat, lon], ...], and prints one line per problem, then
"checked N cases, M problems". Exits 1 when there are problems.
"""
import json
import math
import sys

from shapely.geometry import LineString, LinearRing, Point, Polygon
from shapely.ops import polygonize, unary_union


def xy(ring):
    return [(lon, lat) for lat, lon in ring]


def even_odd_inside(rings, x, y):
    inside = False
    for ring in rings:
        pts = xy(ring)
        for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def even_odd_area(rings):
    lines = [LineString(xy(r)) for r in rings if len(r) >= 2]
    noded = unary_union(lines)
    area = 0.0
    for face in polygonize(noded):
        p = face.representative_point()
        if even_odd_inside(rings, p.x, p.y):
            area += face.area
    return area


def signed_area(ring):
    pts = xy(ring)
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(pts, pts[1:])) / 2


def check(case):
    problems = []
    inp, out = case["input"], case["output"]
    for i, ring in enumerate(out):
        if len(ring) < 4 or ring[0] != ring[-1]:
            problems.append("ring %d not closed or too short" % i)
            continue
        if case["simple"] and not LinearRing(xy(ring)).is_valid:
            problems.append("ring %d not simple" % i)
        # The inside must lie on the left of the longest edge.
        pts = xy(ring)
        edges = list(zip(pts, pts[1:]))
        (x1, y1), (x2, y2) = max(edges, key=lambda e: math.dist(e[0], e[1]))
        length = math.dist((x1, y1), (x2, y2))
        nx, ny = -(y2 - y1) / length, (x2 - x1) / length
        mx, my = (x1 + x2) / 2, (y1 + y2) / 2
        # The rings follow great circles, not the straight input edges, so
        # the even-odd inside of the output rings themselves is asked.
        left = even_odd_inside(out, mx + nx * 1e-9, my + ny * 1e-9)
        right = even_odd_inside(out, mx - nx * 1e-9, my - ny * 1e-9)
        if not left or right:
            problems.append("ring %d: inside not on the left (left %s, right %s, area %g)"
                            % (i, left, right, signed_area(ring)))
    # Rings may touch; two rings that cross share part of their areas
    # without one lying inside the other.
    shapes = [Polygon(xy(r)).buffer(0) for r in out if len(r) >= 4]
    for i in range(len(shapes)):
        for j in range(i + 1, len(shapes)):
            common = shapes[i].intersection(shapes[j]).area
            smaller = min(shapes[i].area, shapes[j].area)
            if common > 1e-9 and abs(common - smaller) > 1e-6 * smaller + 1e-12:
                problems.append("rings %d and %d cross" % (i, j))
    expected = even_odd_area(inp)
    got = sum(signed_area(r) for r in out)
    # Great circles bulge away from the straight edges by up to about 2e-4
    # degrees on edges of 0.3 degrees.
    perimeter = sum(LineString(xy(r)).length for r in inp)
    if abs(got - expected) > 0.01 * expected + 1e-4 * perimeter:
        problems.append("area %g, expected %g" % (got, expected))
    if case["simple"]:
        if out and not all(r[0] == r[-1] for r in out):
            problems.append("open ring")
        valid = True
        for r in out:
            if signed_area(r) > 0:
                holes = [h for h in out if signed_area(h) < 0 and
                         Polygon(xy(r)).contains(Point(xy(h)[0]))]
                valid &= Polygon(xy(r), [xy(h) for h in holes]).is_valid
        if not valid:
            problems.append("polygon not valid")
    return problems


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    total = 0
    for n, case in enumerate(cases):
        for problem in check(case):
            print("case %d (%s): %s" % (n, case.get("name", ""), problem))
            total += 1
    print("checked %d cases, %d problems" % (len(cases), total))
    sys.exit(1 if total else 0)


if __name__ == "__main__":
    main()
