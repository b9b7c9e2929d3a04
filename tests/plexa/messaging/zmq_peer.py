"""A ZeroMQ peer outside the project, for the network backend's tests.

  zmq_peer.py sub PORT OUT COUNT  receive COUNT messages from tcp://127.0.0.1:PORT
                                  and write message i to OUT.i; exit 1 on timeout
  zmq_peer.py pub PORT IN         bind tcp://127.0.0.1:PORT and send the bytes of IN
                                  every 20 ms until standard input closes
  zmq_peer.py burst PORT          bind, send b"hello" every 20 ms until a line
                                  arrives on standard input, then b"0" .. b"99"
"""
import select
import sys
import time

import zmq


def stdin_ready(timeout):
    return bool(select.select([sys.stdin], [], [], timeout)[0])


def main():
    mode, port = sys.argv[1], sys.argv[2]
    ctx = zmq.Context()
    if mode == "sub":
        out, count = sys.argv[3], int(sys.argv[4])
        sock = ctx.socket(zmq.SUB)
        sock.setsockopt(zmq.SUBSCRIBE, b"")
        sock.setsockopt(zmq.RCVTIMEO, 10000)
        sock.connect(f"tcp://127.0.0.1:{port}")
        try:
            for i in range(count):
                with open(f"{out}.{i}", "wb") as f:
                    f.write(sock.recv())
        except zmq.Again:
            return 1
        return 0

    sock = ctx.socket(zmq.PUB)
    sock.setsockopt(zmq.LINGER, 0)
    sock.bind(f"tcp://127.0.0.1:{port}")
    deadline = time.time() + 15
    if mode == "pub":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        while time.time() < deadline:
            sock.send(data)
            if stdin_ready(0.02) and not sys.stdin.readline():
                break
        return 0
    if mode == "burst":
        while time.time() < deadline:
            sock.send(b"hello")
            if stdin_ready(0.02):
                sys.stdin.readline()
                break
        for i in range(100):
            sock.send(str(i).encode())
        time.sleep(1.0)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
