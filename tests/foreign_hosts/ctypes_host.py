"""Drives Com1 through libtravik's 13 functions from Python with ctypes alone, as a test script on
an engineer's bench would. Prints the same lines as c_host.c, for the test that runs it."""
import ctypes
import sys
import time


class TCanFrame(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("CobId", ctypes.c_uint32), ("NByte", ctypes.c_uint8),
                ("Data", ctypes.c_uint8 * 8), ("Time", ctypes.c_uint32)]


def main(path):
    travik = ctypes.CDLL(path)
    travik.InitAnalyzer.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    travik.InitAnalyzer.restype = ctypes.c_int32
    travik.DeInitAnalyzer.restype = ctypes.c_uint8
    travik.GetCanFrames.argtypes = [ctypes.POINTER(TCanFrame)]
    travik.GetCanFrames.restype = ctypes.c_int32
    travik.SetCanFrame.argtypes = [TCanFrame]
    travik.GetStatus.restype = ctypes.c_uint8
    travik.GetBusLoad.restype = ctypes.c_int32
    travik.GetVersion.restype = ctypes.c_int32

    print("init", travik.InitAnalyzer(0, 500, 1))
    travik.CanStart()
    frame = TCanFrame(CobId=0x123, NByte=2)
    frame.Data[0], frame.Data[1] = 0xAA, 0xBB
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
