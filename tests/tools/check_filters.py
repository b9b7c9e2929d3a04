"""Checks text filter output with Python's own XML parser and URL codec.

  check_filters.py xml INPUT OUTPUT ENCODING
      OUTPUT, placed in an attribute value and in element content, must
      parse back to INPUT read in ENCODING.
  check_filters.py cgi INPUT OUTPUT
      OUTPUT must decode back to INPUT, and must equal Python's encoding
      with every byte but the ASCII letters and digits encoded.
"""
import sys
import urllib.parse
import xml.etree.ElementTree as ET


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def check_xml(input_path, output_path, encoding):
    expected = read(input_path).decode(encoding)
    escaped = read(output_path)
    document = (b'<?xml version="1.0" encoding="' + encoding.encode('ascii') + b'"?>\n'
                b'<a x="' + escaped + b'">' + escaped + b'</a>')
    root = ET.fromstring(document)
    problems = []
    if root.get('x') != expected:
        problems.append('attribute value differs: %r' % root.get('x')[:200])
    if (root.text or '') != expected:
        problems.append('element content differs: %r' % (root.text or '')[:200])
    return problems


def check_cgi(input_path, output_path):
    expected = read(input_path)
    encoded = read(output_path).decode('ascii')
    problems = []
    decoded = urllib.parse.unquote(encoded, encoding='latin-1', errors='strict').encode('latin-1')
    if decoded != expected:
        problems.append('decoding gives %r' % decoded[:200])
    # quote() with no safe characters still keeps - _ . ~ unencoded.
    reference = urllib.parse.quote(expected, safe='')
    for c in '-_.~':
        reference = reference.replace(c, '%%%02X' % ord(c))
    if encoded != reference:
        problems.append('encoding differs from %r' % reference[:200])
    return problems


def main(argv):
    if argv[1] == 'xml':
        problems = check_xml(argv[2], argv[3], argv[4])
    elif argv[1] == 'cgi':
        problems = check_cgi(argv[2], argv[3])
    else:
        problems = ['unknown check ' + argv[1]]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
