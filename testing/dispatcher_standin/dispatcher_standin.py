#!/usr/bin/python3
"""A scripted stand-in for the database dispatcher, for tests only.

It publishes the shared-memory record under <prefix>/tmp/, listens on the
socket <db_dir><shared name>, and answers each command with the next answer
the script holds for that command code. Everything it receives goes to the
transcript, one line per event:

    pid <n>                  first value on a new connection
    <code> <arg> ...         a command with its arguments
    closed                   the client closed the connection

The script is a JSON object:

    {"answers":  {"<code>": [<answer>, ...]},   used once each, in order
     "defaults": {"<code>": <answer>},          used when the list is empty
     "status": "<text>",                        written to <shadow>.status
     "connections": <n>}                        exit after n connections (1)

An answer is a list of steps, done in order:

    {"send": [<u32>, ...]}      reply values
    {"send_bytes": "<hex>"}     raw bytes, for replies cut short
    {"lock": "client"}          <shadow>.lock holds the client's pid
    {"lock": "other"}           ... holds the pid of another process
    {"lock": "junk"}            ... holds no number
    {"lock": "none"}            <shadow>.lock removed
    {"sleep_ms": <n>}
    {"close": true}             close this connection
    {"die": true}               end the process at once, as if it crashed

Once listening it prints "ready" on standard output.
"""

import argparse
import json
import os
import socket
import struct
import sys
import time

# Arguments of each command code, as struct formats in host byte order.
ARGUMENTS = {
    1: "", 2: "", 4: "I", 5: "QQi", 15: "I", 20: "I",
    101: "", 102: "", 103: "", 201: "IQI", 202: "", 203: "",
}

DEFAULT_ANSWERS = {
    1: [{"send": [1]}],
    2: [{"send": [1]}],
    4: [{"send": [1]}],
    5: [{"send": [1]}],
    15: [{"send": [0, 0, 0]}],
    20: [{"send": [0]}],
    101: [{"lock": "client"}, {"send": [1]}],
    102: [{"lock": "none"}, {"send": [1]}],
    103: [{"lock": "none"}, {"send": [1]}],
    201: [{"send": [201]}],
    202: [{"send": [1]}],
    203: [{"send": [1]}],
}

IDLE_LIMIT_S = 60

# Init never asks for the write right, so its id always names another process.
OTHER_PID = 1


class Closed(Exception):
    pass


def receive_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise Closed()
        data += chunk
    return data


def receive(connection, fmt):
    fmt = "=" + fmt
    return struct.unpack(fmt, receive_exactly(connection, struct.calcsize(fmt)))


def write_record(path, db_dir, shadow_name):
    directory = db_dir.encode()
    shadow = shadow_name.encode()
    record = (b"stand-in-rec" + struct.pack("=I", len(directory)) + directory
              + struct.pack("=I", len(shadow)) + shadow)
    with open(path, "wb") as out:
        out.write(record)


class Standin:
    def __init__(self, args, script):
        self.shadow_name = args.shadow_name
        self.answers = {int(code): list(steps)
                        for code, steps in script.get("answers", {}).items()}
        self.defaults = dict(DEFAULT_ANSWERS)
        self.defaults.update({int(code): steps
                              for code, steps in script.get("defaults", {}).items()})
        self.transcript = open(args.transcript, "w")
        self.client_pid = 0

    def log(self, line):
        self.transcript.write(line + "\n")
        self.transcript.flush()

    def set_lock(self, holder):
        lock_name = self.shadow_name + ".lock"
        if holder == "none":
            if os.path.exists(lock_name):
                os.remove(lock_name)
            return
        text = {"client": str(self.client_pid), "other": str(OTHER_PID), "junk": "nobody"}[holder]
        # Replaced whole, so that the client never reads a half-written id.
        with open(lock_name + ".new", "w") as out:
            out.write(text + "\n")
        os.replace(lock_name + ".new", lock_name)

    def answer(self, connection, code):
        queue = self.answers.get(code)
        steps = queue.pop(0) if queue else self.defaults[code]
        for step in steps:
            if "send" in step:
                connection.sendall(b"".join(struct.pack("=I", v) for v in step["send"]))
            if "send_bytes" in step:
                connection.sendall(bytes.fromhex(step["send_bytes"]))
            if "lock" in step:
                self.set_lock(step["lock"])
            if "sleep_ms" in step:
                time.sleep(step["sleep_ms"] / 1000.0)
            if step.get("close"):
                raise Closed()
            if step.get("die"):
                self.transcript.flush()
                os._exit(3)

    def serve(self, connection):
        try:
            (self.client_pid,) = receive(connection, "I")
            self.log("pid %d" % self.client_pid)
            while True:
                (code,) = receive(connection, "I")
                if code not in ARGUMENTS:
                    self.log("unknown %d" % code)
                    return
                values = receive(connection, ARGUMENTS[code]) if ARGUMENTS[code] else ()
                self.log(" ".join(str(v) for v in (code,) + tuple(values)))
                self.answer(connection, code)
        except Closed:
            self.log("closed")
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            self.log("closed")
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--shared-name", required=True)
    parser.add_argument("--db-dir", required=True)
    parser.add_argument("--shadow-name", required=True)
    parser.add_argument("--script", required=True, help="JSON file")
    parser.add_argument("--transcript", required=True)
    args = parser.parse_args()

    with open(args.script) as source:
        script = json.load(source)
    standin = Standin(args, script)
    if "status" in script:
        with open(args.shadow_name + ".status", "w") as out:
            out.write(script["status"])

    os.makedirs(os.path.join(args.prefix, "tmp"), exist_ok=True)
    record_path = os.path.join(args.prefix, "tmp", args.shared_name.lstrip("/"))
    write_record(record_path, args.db_dir, args.shadow_name)

    socket_path = args.db_dir + args.shared_name
    if os.path.exists(socket_path):
        os.remove(socket_path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(socket_path)
    server.listen(4)
    # A test that never connects, or stalls, must not leave this process behind.
    server.settimeout(IDLE_LIMIT_S)
    print("ready", flush=True)

    try:
        for _ in range(int(script.get("connections", 1))):
            connection, _ = server.accept()
            connection.settimeout(IDLE_LIMIT_S)
            standin.serve(connection)
    finally:
        server.close()
        os.remove(socket_path)
        os.remove(record_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
