"""Drives Com1 through libtravik's 13 functions from Python with ctypes alone, as a test script on
an engineer's bench would. Prints the same lines as c_host.c, for the test that runs it."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from travik_ctypes import TCanFrame, TCanFrameArg, load  # noqa: E402


def main(path):
    travik = load(path)

    print("init", travik.InitAnalyzer(0, 500, 1))
    travik.CanStart()
    frame = TCanFrameArg()
    frame.Frame.CobId, frame.Frame.NByte = 0x123, 2
    frame.Frame.Data[0], frame.Frame.Data[1] = 0xAA, 0xBB
    travik.SetCanFrame(frame)
    print("started", flush=True)

    frames = (TCanFrame * 2000)()
    received = 0
    deadline = time.monotonic() + 10
    while received < 2 and time.monotonic() < deadline:
        for f in frames[:travik.GetCanFrames(frames)]:
            data = "".join("%02X" % b for b in f.Data[:min(f.NByte, 8)])
            print("frame %X %u %s %u" % (f.CobId, f.NByte, data, f.Time))
            received += 1
        if received < 2:
            time.sleep(0.01)
    print("status", travik.GetStatus())
    print("load", travik.GetBusLoad())
    print("version", travik.GetVersion())
    print("deinit", travik.DeInitAnalyzer())
    print("status", travik.GetStatus(), flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
