#!/usr/bin/python3
"""Folds tag values of the elements that carry a selecting key, as the query
language's aggregators do, reading numbers with the C library's own strtoll
(base 0) and strtod.

Usage: aggregate_tags.py EXTRACT SELECT_KEY VALUE_KEY
Prints one JSON object: counts per type, u, min, max, sum and set.
"""
import ctypes
import ctypes.util
import json
import sys

import osmium

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.strtoll.restype = ctypes.c_longlong
libc.strtoll.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int]
libc.strtod.restype = ctypes.c_double
libc.strtod.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
ERANGE = 34
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def consumed_all(raw, end):
    return ctypes.cast(end, ctypes.c_void_p).value == ctypes.cast(raw, ctypes.c_void_p).value + len(raw.value)


def as_integer(text):
    """The integer a text reads as, or None; out-of-range texts are no integer."""
    if not text:
        return None
    raw = ctypes.create_string_buffer(text.encode())
    end = ctypes.c_char_p()
    ctypes.set_errno(0)
    value = libc.strtoll(raw, ctypes.byref(end), 0)
    if ctypes.get_errno() == ERANGE or not consumed_all(raw, end):
        return None
    return value


def as_number(text):
    if not text:
        return None
    raw = ctypes.create_string_buffer(text.encode())
    end = ctypes.c_char_p()
    value = libc.strtod(raw, ctypes.byref(end))
    return value if consumed_all(raw, end) else None


def number_text(value):
    return "%.14g" % value


def union(values):
    result = ""
    for v in values:
        if v and v != result:
            result = v if not result else "< multiple values found >"
    return result


def extreme(values, better):
    kind = 0
    int_best = INT64_MIN if better(1, 0) else INT64_MAX
    dbl_best = -1.7976931348623157e308 if better(1, 0) else 1.7976931348623157e308
    text_best = ""
    for v in values:
        if kind == 0:
            kind = 1
        if kind == 1:
            i = as_integer(v)
            if v == "":
                kind = 3
            elif i is not None:
                if better(i, int_best):
                    int_best = i
            else:
                kind = 2
        if kind in (1, 2):
            d = as_number(v)
            if d is not None:
                if better(d, dbl_best):
                    dbl_best = d
            else:
                kind = 3
        if v and (not text_best or better(v.encode(), text_best.encode())):
            text_best = v
    return {0: "", 1: str(int_best), 2: number_text(dbl_best) if kind == 2 else "", 3: text_best}[kind]


def total(values):
    kind, int_sum, dbl_sum = 1, 0, 0.0
    for v in values:
        if kind == 1:
            i = as_integer(v)
            if i is None or not INT64_MIN <= int_sum + i <= INT64_MAX:
                kind = 2
            else:
                int_sum += i
        if kind in (1, 2):
            d = as_number(v)
            if d is None:
                kind = 3
            else:
                dbl_sum += d
    return {1: str(int_sum), 2: number_text(dbl_sum), 3: "NaN"}[kind]


class Collector(osmium.SimpleHandler):
    def __init__(self, select_key, value_key):
        super().__init__()
        self.select_key, self.value_key = select_key, value_key
        self.counts = {"n": 0, "w": 0, "r": 0}
        self.values = []

    def take(self, kind, element):
        if self.select_key in element.tags:
            self.counts[kind] += 1
            self.values.append(element.tags.get(self.value_key, ""))

    def node(self, n):
        self.take("n", n)

    def way(self, w):
        self.take("w", w)

    def relation(self, r):
        self.take("r", r)


def main():
    extract, select_key, value_key = sys.argv[1:4]
    collector = Collector(select_key, value_key)
    collector.apply_file(extract)
    values = collector.values
    print(json.dumps({
        "nodes": str(collector.counts["n"]),
        "ways": str(collector.counts["w"]),
        "relations": str(collector.counts["r"]),
        "u": union(values),
        "min": extreme(values, lambda a, b: a < b),
        "max": extreme(values, lambda a, b: a > b),
        "sum": total(values),
        "set": b";".join(sorted({v.encode() for v in values if v})).decode(),
    }))


if __name__ == "__main__":
    main()
