#!/usr/bin/python3
"""python-can on vcan0 (SocketCAN) as a peer of libtravik, for tests/vm/checks/30-python-can.sh.

usage: python_can_vcan.py COUNT SECONDS [ID#DATA]...
Prints "listening" once bound, then "rx ID#DATA" for each of up to COUNT frames received within
SECONDS, then sends each frame given (an 8-digit identifier is extended) and prints "sent".
Exit status 0 when COUNT frames arrived.
"""
import sys
import time

import can


def parse(text):
    ident, data = text.split("#")
    return can.Message(arbitration_id=int(ident, 16), is_extended_id=len(ident) == 8,
                       data=bytes.fromhex(data))


def show(msg):
    ident = "%08X" % msg.arbitration_id if msg.is_extended_id else "%03X" % msg.arbitration_id
    return "%s#%s" % (ident, msg.data.hex().upper())


def main():
    count, seconds = int(sys.argv[1]), float(sys.argv[2])
    frames = [parse(text) for text in sys.argv[3:]]
    with can.Bus(interface="socketcan", channel="vcan0") as bus:
        print("listening", flush=True)
        received = 0
        deadline = time.monotonic() + seconds
        while received < count and time.monotonic() < deadline:
            msg = bus.recv(max(0.0, deadline - time.monotonic()))
            if msg is not None:
                print("rx " + show(msg), flush=True)
                received += 1
        for msg in frames:
            bus.send(msg)
        print("sent", flush=True)
    return 0 if received >= count else 1


if __name__ == "__main__":
    sys.exit(main())
