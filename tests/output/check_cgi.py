"""Checks CGI answers and form decoding with Python's own parsers.

  check_cgi.py answer FILE METHOD HEADERS_JSON
      FILE is what the program wrote to standard output. Its header block is
      read with the email parser (the parser of the http package): it must
      end with an empty line, hold exactly the headers of HEADERS_JSON (an
      object of name to value; the value null means "present, any value"),
      and every header line must be one line. For HEAD and OPTIONS the
      body must be empty, else not.
  check_cgi.py form QUERY DECODED_JSON
      DECODED_JSON, the decoded parameters, must equal what urllib.parse
      reads from QUERY (the last value of a name wins).
"""
import email.parser
import email.policy
import json
import sys
import urllib.parse


def check_answer(path, method, expected):
    with open(path, "rb") as f:
        raw = f.read()
    faults = []
    end = raw.find(b"\n\n")
    if end < 0:
        return [f"no empty line ends the header block: {raw[:200]!r}"]
    block, body = raw[:end + 1], raw[end + 2:]
    for line in block.decode("latin-1").split("\n")[:-1]:
        if ":" not in line or line[0] in " \t":
            faults.append(f"not a header line: {line!r}")
    headers = email.parser.BytesHeaderParser(policy=email.policy.compat32).parsebytes(block + b"\n")
    found = {name: str(value) for name, value in headers.items()}
    for name, value in expected.items():
        if name not in found:
            faults.append(f"header {name} missing")
        elif value is not None and found[name] != value:
            faults.append(f"header {name}: {found[name]!r} instead of {value!r}")
    for name in found:
        if name not in expected:
            faults.append(f"unexpected header {name}: {found[name]!r}")
    if headers.defects:
        faults.append(f"parser defects: {headers.defects}")
    if method in ("HEAD", "OPTIONS"):
        if body:
            faults.append(f"{method} answer has a body: {body[:200]!r}")
    elif not body:
        faults.append("the answer has no body")
    return faults


def check_form(query, decoded):
    expected = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
    return [] if expected == decoded else [f"{decoded!r} instead of {expected!r}"]


def main():
    if sys.argv[1] == "answer":
        faults = check_answer(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
    else:
        faults = check_form(sys.argv[2], json.loads(sys.argv[3]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
