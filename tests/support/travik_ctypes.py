"""libtravik's C interface for Python test scripts, through ctypes alone: the 17-byte frame record,
SetCanFrame's 20-byte argument and the result types of the 13 functions."""
import ctypes


class TCanFrame(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("CobId", ctypes.c_uint32), ("NByte", ctypes.c_uint8), ("Data", ctypes.c_uint8 * 8),
                ("Time", ctypes.c_uint32)]


class TCanFrameArg(ctypes.Structure):
    """SetCanFrame's argument: the 17-byte record and three zero bytes, by value."""
    _pack_ = 1
    _fields_ = [("Frame", TCanFrame), ("Padding", ctypes.c_uint8 * 3)]


def load(path):
    lib = ctypes.CDLL(path)
    lib.InitAnalyzer.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    lib.InitAnalyzer.restype = ctypes.c_int32
    lib.DeInitAnalyzer.restype = ctypes.c_uint8
    lib.GetCanFrames.argtypes = [ctypes.POINTER(TCanFrame)]
    lib.GetCanFrames.restype = ctypes.c_int32
    lib.SetCanFrame.argtypes = [TCanFrameArg]
    lib.GetStatus.restype = ctypes.c_uint8
    lib.GetBusLoad.restype = ctypes.c_int32
    lib.GetVersion.restype = ctypes.c_int32
    return lib
