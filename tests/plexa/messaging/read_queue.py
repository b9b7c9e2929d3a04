"""Reads a queue file with nothing but mmap and struct, as a program outside
the project would: the header words, the packed positions and the framing.

Usage: read_queue.py <queue file>
Walks from the first reader's read position (or offset 0 without readers)
to the write position and prints one line per header field, reader slot,
wrap marker and message.
"""
import mmap
import struct
import sys

HEADER = 456
SLOTS = 18


def unpack_position(packed):
    return packed >> 32, packed & 0xFFFFFFFF


def main(path):
    with open(path, "r+b") as f:
        m = mmap.mmap(f.fileno(), 0)
    ring = len(m) - HEADER
    num_readers, write_pointer, write_uid = struct.unpack_from("<QQQ", m, 0)
    read_pointers = struct.unpack_from("<18Q", m, 24)
    read_valids = struct.unpack_from("<18Q", m, 168)
    read_uids = struct.unpack_from("<18Q", m, 312)
    w_cycle, w_offset = unpack_position(write_pointer)
    print(f"ring {ring}")
    print(f"writer cycle={w_cycle} offset={w_offset} uid_set={int(write_uid != 0)}")
    print(f"readers {num_readers}")
    for i in range(min(num_readers, SLOTS)):
        cycle, offset = unpack_position(read_pointers[i])
        print(f"slot {i} cycle={cycle} offset={offset} valid={read_valids[i]} "
              f"tid_set={int((read_uids[i] & 0xFFFFFFFF) != 0)}")

    offset = unpack_position(read_pointers[0])[1] if num_readers > 0 else 0
    steps = 0
    while offset != w_offset and steps < 100000:
        steps += 1
        (size,) = struct.unpack_from("<q", m, HEADER + offset)
        if size == -1:
            print(f"wrap at={offset}")
            offset = 0
            continue
        body = m[HEADER + offset + 8:HEADER + offset + 8 + size]
        print(f"message at={offset} size={size} sum={sum(body) & 0xFFFFFFFF}")
        offset = (offset + size + 15) // 8 * 8
    m.close()


if __name__ == "__main__":
    main(sys.argv[1])
