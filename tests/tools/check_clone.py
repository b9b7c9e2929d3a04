#!/usr/bin/python3
"""Outside check of a database copy, with zlib and struct only.

usage: check_clone.py SOURCE_DIR TARGET_DIR METHOD

For every block file with a fixed-size index it decodes both index files
and every block, and checks that the target holds the same blocks (the used
bytes) in the same order, back to back from page 0, compressed with METHOD
(0 none, 1 zlib), with nothing but zeros behind each block's content.
Prints one line per problem and ends with status 1 when there was one.
"""

import struct
import sys
import zlib

# File kinds and the byte size of their index inside an index entry.
KINDS = {
    "nodes": 4, "node_keys": 4, "ways": 4, "way_keys": 4, "relations": 4,
    "relation_roles": 4, "relation_keys": 4, "nodes_meta": 4, "ways_meta": 4,
    "relations_meta": 4, "user_data": 4, "user_indices": 4, "nodes_attic": 4,
    "nodes_attic_undeleted": 4, "node_attic_indexes": 8, "nodes_meta_attic": 4,
    "node_changelog": 5, "ways_attic": 4, "ways_attic_undeleted": 4,
    "way_attic_indexes": 4, "ways_meta_attic": 4, "way_changelog": 5,
    "relations_attic": 4, "relations_attic_undeleted": 4,
    "relation_attic_indexes": 4, "relations_meta_attic": 4, "relation_changelog": 5,
}


def read_index(path, index_size):
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        return None, []
    version, log_page, log_factor, method = struct.unpack_from("<IBBH", data, 0)
    entries = []
    offset = 8
    while offset < len(data):
        pos, size, _ = struct.unpack_from("<III", data, offset)
        entries.append((pos, size))
        offset += 12 + index_size
    return (1 << log_page, 1 << log_factor, method), entries


def blocks(directory, kind, index_size):
    header, entries = read_index(directory + "/" + kind + ".bin.idx", index_size)
    if header is None:
        return None, []
    page, _, method = header
    result = []
    with open(directory + "/" + kind + ".bin", "rb") as data:
        for pos, size in entries:
            data.seek(pos * page)
            raw = data.read(size * page)
            if method == 1:
                inflater = zlib.decompressobj()
                content = inflater.decompress(raw)
                tail = inflater.unused_data
            else:
                used = struct.unpack_from("<I", raw, 0)[0]
                content, tail = raw[:used], raw[used:]
            used = struct.unpack_from("<I", content, 0)[0]
            result.append((pos, size, content[:used], tail))
    return header, result


def main():
    source, target, method = sys.argv[1], sys.argv[2], int(sys.argv[3])
    problems = 0
    for kind, index_size in sorted(KINDS.items()):
        _, source_blocks = blocks(source, kind, index_size)
        header, target_blocks = blocks(target, kind, index_size)
        if header is None:
            print(kind + ": no target index")
            problems += 1
            continue
        if header[2] != method:
            print("%s: target method %d" % (kind, header[2]))
            problems += 1
        if [b[2] for b in source_blocks] != [b[2] for b in target_blocks]:
            print(kind + ": block contents differ")
            problems += 1
        next_page = 0
        for pos, size, _, tail in target_blocks:
            if pos != next_page:
                print("%s: block at page %d, expected %d" % (kind, pos, next_page))
                problems += 1
            next_page = pos + size
            if tail.strip(b"\0"):
                print("%s: non-zero bytes behind the block at page %d" % (kind, pos))
                problems += 1
    print("checked %d kinds" % len(KINDS))
    sys.exit(1 if problems else 0)


main()
