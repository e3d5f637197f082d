#!/usr/bin/python3
"""python-can on a SocketCAN interface as an independent peer of libtravik, which this script
drives through its C functions (ctypes) with the port mapped to the same interface: frames both
ways, standard and extended connections, 0-8 data bytes. Prints PASS/FAIL lines and
"checks: P F".

    python_can_peer.py <path of libtravik.so> <interface>
"""
import os
import sys
import time

import can

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from travik_ctypes import TCanFrame, TCanFrameArg, load  # noqa: E402

FRAMES = {
    True: [(0x000, b""), (0x1A5, b"\x01"), (0x7FF, bytes.fromhex("FFEEDDCCBBAA9988")), (0x321, b"\xCA\xFE")],
    False: [(0x1FFFFFFF, b""), (0x00000001, bytes.fromhex("0011223344556677")), (0x10203040, b"\xAB\xCD\xEF")],
}

results = {"passed": 0, "failed": 0}


def check(name, ok, detail=""):
    results["passed" if ok else "failed"] += 1
    print(("PASS " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail), flush=True)


def read_frames(lib, count, timeout):
    buffer = (TCanFrame * 2000)()
    got = []
    end = time.monotonic() + timeout
    while len(got) < count and time.monotonic() < end:
        n = lib.GetCanFrames(buffer)
        got += [(buffer[i].CobId, bytes(buffer[i].Data[:buffer[i].NByte])) for i in range(n)]
        if n == 0:
            time.sleep(0.01)
    return got


def exchange(lib, bus, interface, standard):
    kind = "standard" if standard else "extended"
    frames = FRAMES[standard]
    result = lib.InitAnalyzer(0, 500, 1 if standard else 0)
    check("%s: InitAnalyzer on socketcan:%s answers 1" % (kind, interface), result == 1, "answered %d" % result)
    if result != 1:
        return
    lib.CanStart()
    for can_id, data in frames:
        bus.send(can.Message(arbitration_id=can_id, is_extended_id=not standard, data=data))
    got = read_frames(lib, len(frames), 10)
    check("%s frames from python-can received by libtravik" % kind, got == frames, "got %r" % got)

    for can_id, data in frames:
        arg = TCanFrameArg()
        arg.Frame.CobId = can_id
        arg.Frame.NByte = len(data)
        for i, byte in enumerate(data):
            arg.Frame.Data[i] = byte
        lib.SetCanFrame(arg)
    seen = []
    end = time.monotonic() + 10
    while len(seen) < len(frames) and time.monotonic() < end:
        msg = bus.recv(0.5)
        if msg is not None and not msg.is_error_frame:
            seen.append((msg.arbitration_id, bytes(msg.data), msg.is_extended_id))
    expected = [(can_id, data, not standard) for can_id, data in frames]
    check("%s frames from libtravik received by python-can" % kind, seen == expected, "got %r" % seen)
    status = lib.GetStatus()
    check("%s: status shows the controller running and nothing lost" % kind, status == 0x01,
          "status 0x%02X" % status)
    lib.DeInitAnalyzer()


def main():
    library, interface = sys.argv[1], sys.argv[2]
    os.environ["TRAVIK_COM1"] = "socketcan:" + interface
    lib = load(library)
    with can.Bus(interface="socketcan", channel=interface) as bus:
        for standard in (True, False):
            exchange(lib, bus, interface, standard)
    print("checks: %d %d" % (results["passed"], results["failed"]), flush=True)
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
