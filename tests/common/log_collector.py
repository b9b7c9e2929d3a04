"""Stands in for the log collector: binds a PULL socket at the log endpoint.

Usage: log_collector.py PREFIX COUNT TIMEOUT OUTPUT
Prints "ready" once bound, then writes to OUTPUT one line per record whose
filename starts with PREFIX: the level byte, "ok" when the JSON text parses
(else "bad"), and the text in hex. Ends after COUNT such records or TIMEOUT
seconds of silence.
"""
import json
import sys

import zmq

prefix, count, timeout = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
output = open(sys.argv[4], "w")
ctx = zmq.Context()
sock = ctx.socket(zmq.PULL)
sock.bind("ipc:///tmp/logmessage")
print("ready", flush=True)

seen = 0
while seen < count:
    if not sock.poll(int(timeout * 1000)):
        break
    frame = sock.recv()
    text = frame[1:]
    try:
        record = json.loads(text.decode("utf-8"))
        ok = isinstance(record, dict)
    except ValueError:
        record, ok = {}, False
    name = record.get("filename", "") if ok else ""
    if ok and not str(name).startswith(prefix):
        continue  # another program's record
    seen += 1
    print(frame[0], "ok" if ok else "bad", text.hex(), file=output)
output.close()
sock.close(linger=0)
ctx.term()
