#!/usr/bin/python3
"""python-can's SLCAN bus as an independent peer of the library, driven line by line.

stdin:  send <ext 0|1> <id hex> <data hex or ->   |   recv <timeout s>   |   quit
stdout: ready  |  sent  |  rx <ext> <id hex> <dlc> <data hex or ->  |  none
"""
import sys

import can


def main():
    bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=500000, sleep_after_open=0)
    print("ready", flush=True)
    try:
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            if words[0] == "send":
                data = b"" if words[3] == "-" else bytes.fromhex(words[3])
                bus.send(can.Message(arbitration_id=int(words[2], 16), is_extended_id=words[1] == "1",
                                     data=data))
                print("sent", flush=True)
            elif words[0] == "recv":
                msg = bus.recv(float(words[1]))
                if msg is None:
                    print("none", flush=True)
                else:
                    print("rx %d %X %d %s" % (msg.is_extended_id, msg.arbitration_id, msg.dlc,
                                               msg.data.hex().upper() or "-"), flush=True)
            elif words[0] == "quit":
                break
    finally:
        bus.shutdown()


if __name__ == "__main__":
    main()
