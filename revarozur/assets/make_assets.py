#!/usr/bin/env python3
"""Writes the update screen's icons into a folder, each at its fixed size.

Usage: make_assets.py OUTPUT_DIR
The output is the same on every run.
"""
import os
import struct
import sys
import zlib

SVG_HEAD = '<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'


def svg(body, w=48, h=48):
    return SVG_HEAD.format(w=w, h=h) + body + '</svg>\n'


def wifi(arcs_on, dot='#fff', dim='#5c5c5c'):
    """A dot and three arcs; arcs_on says how many are lit."""
    paths = [
        'M14.1 29.9a14 14 0 0 1 19.8 0',
        'M8.4 24.2a22 22 0 0 1 31.2 0',
        'M2.8 18.5a30 30 0 0 1 42.4 0',
    ]
    body = '<circle cx="24" cy="36" r="4" fill="{}"/>'.format(dot)
    for i, d in enumerate(paths):
        colour = '#fff' if i < arcs_on else dim
        body += ('<path d="{}" fill="none" stroke="{}" stroke-width="4" '
                 'stroke-linecap="round"/>').format(d, colour)
    return svg(body)


SVGS = {
    'icons/close.svg': (svg(
        '<path d="M12 12L36 36M36 12L12 36" stroke="#fff" stroke-width="4" '
        'stroke-linecap="round"/>'), 379),
    'offroad/icon_checkmark.svg': (svg(
        '<path d="M10 25l9 9 19-20" fill="none" stroke="#fff" stroke-width="4"/>'), 243),
    'offroad/icon_lock_closed.svg': (svg(
        '<rect x="10" y="21" width="28" height="21" rx="3" fill="#fff"/>'
        '<path d="M16 21v-6a8 8 0 0 1 16 0v6" fill="none" stroke="#fff" stroke-width="4"/>'
        '<circle cx="24" cy="31" r="3" fill="#000"/>'), 732),
    'offroad/icon_wifi_strength_high.svg': (wifi(2), 1657),
    'offroad/icon_wifi_strength_low.svg': (wifi(0), 1661),
    'offroad/icon_wifi_strength_full.svg': (wifi(3), 1655),
    'offroad/icon_wifi_strength_medium.svg': (wifi(1), 1659),
    'img_continue_triangle.svg': (svg('<path d="M16 10L36 24L16 38Z" fill="#fff"/>'), 197),
    'img_circled_slash.svg': (svg(
        '<circle cx="24" cy="24" r="20" fill="none" stroke="#fff" stroke-width="4"/>'
        '<path d="M10 10L38 38" stroke="#fff" stroke-width="4"/>'), 328),
    'img_eye_closed.svg': (svg(
        '<path d="M4 22c10 12 30 12 40 0" fill="none" stroke="#fff" stroke-width="4" '
        'stroke-linecap="round"/>'
        '<path d="M12 30l-4 6M24 33v7M36 30l4 6" stroke="#fff" stroke-width="4" '
        'stroke-linecap="round"/>'), 1490),
    'img_circled_check.svg': (svg(
        '<circle cx="24" cy="24" r="20" fill="#fff"/>'
        '<path d="M14 25l7 7 13-14" fill="none" stroke="#000" stroke-width="4"/>'), 439),
    'img_eye_open.svg': (svg(
        '<path d="M4 24c10-14 30-14 40 0c-10 14-30 14-40 0Z" fill="none" stroke="#fff" '
        'stroke-width="4"/><circle cx="24" cy="24" r="6" fill="#fff"/>'), 775),
}


def pad_svg(text, size):
    """Fills the file to `size` bytes with a comment before the closing tag."""
    data = text.encode()
    missing = size - len(data)
    if missing == 0:
        return data
    if missing < len('<!---->'):
        raise SystemExit('svg too large for its size: %d' % missing)
    head, tail = data.rsplit(b'</svg>', 1)
    filler = b'<!--' + b' ' * (missing - 7) + b'-->'
    return head + filler + b'</svg>' + tail


def png_chunk(kind, payload):
    return (struct.pack('>I', len(payload)) + kind + payload +
            struct.pack('>I', zlib.crc32(kind + payload) & 0xffffffff))


def warning_png(size):
    """A yellow warning triangle with an exclamation mark, RGBA 96x96."""
    w = h = 96
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            # Triangle with its apex at the top centre.
            inside = y >= 8 and y <= 88 and abs(x - 48) <= (y - 8) * 0.55
            mark = (44 <= x <= 52) and (30 <= y <= 64 or 72 <= y <= 80)
            if inside and not mark:
                row += bytes([0xff, 0xc4, 0x00, 0xff])
            elif inside:
                row += bytes([0x00, 0x00, 0x00, 0xff])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    ihdr = struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)
    head = b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', ihdr)
    body = png_chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
    end = png_chunk(b'IEND', b'')
    # A text chunk takes up the rest of the fixed size.
    overhead = len(head) + len(body) + len(end) + 12 + len(b'Comment\0')
    missing = size - overhead
    if missing < 0:
        raise SystemExit('png too large for its size: %d' % missing)
    text = png_chunk(b'tEXt', b'Comment\0' + b' ' * missing)
    return head + text + body + end


def main():
    out = sys.argv[1]
    files = {path: pad_svg(text, size) for path, (text, size) in SVGS.items()}
    files['offroad/icon_warning.png'] = warning_png(8002)
    for path, data in files.items():
        target = os.path.join(out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
