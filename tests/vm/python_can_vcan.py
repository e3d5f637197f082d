#!/usr/bin/python3
"""python-can on vcan0 (SocketCAN) as a peer of libtravik, for tests/vm/checks/30-python-can.sh.

Prints "listening" once bound to vcan0 (frames arriving from then on are kept), then serves
commands from stdin, one a line:
  expect COUNT SECONDS   prints "rx ID#DATA" for each of up to COUNT frames received within
                         SECONDS, then "done"
  send ID#DATA...        sends the frames (an 8-digit identifier is extended), then prints "sent"
One process serves a whole check: under emulation, starting Python and python-can takes long.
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


def expect(bus, count, seconds):
    deadline = time.monotonic() + seconds
    received = 0
    while received < count and time.monotonic() < deadline:
        msg = bus.recv(max(0.0, deadline - time.monotonic()))
        if msg is not None:
            print("rx " + show(msg), flush=True)
            received += 1
    print("done", flush=True)


def main():
    with can.Bus(interface="socketcan", channel="vcan0") as bus:
        print("listening", flush=True)
        for line in sys.stdin:
            words = line.split()
            if words[:1] == ["expect"]:
                expect(bus, int(words[1]), float(words[2]))
            elif words[:1] == ["send"]:
                for text in words[1:]:
                    bus.send(parse(text))
                print("sent", flush=True)


if __name__ == "__main__":
    main()
