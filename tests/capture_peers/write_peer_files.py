"""Writes the same frames with python-can's writers, as a peer we did not write would:

    write_peer_files.py <frames.json> <folder>

frames.json: [{"time" (microseconds since 1970), "id", "extended", "remote", "error", "fd", "tx",
"dlc", "data" (hex)}]. Writes frames.log (candump), frames.asc, frames.blf, frames.trc (TRC 2.1),
frames_1_0.trc and frames.csv into the folder."""

import json
import os
import sys

import can
from can.io.trc import TRCFileVersion


def main():
    frames_path, folder = sys.argv[1:3]
    with open(frames_path, encoding="utf-8") as f:
        frames = json.load(f)
    messages = [
        can.Message(
            timestamp=frame["time"] / 1e6,
            arbitration_id=frame["id"],
            is_extended_id=frame["extended"],
            is_remote_frame=frame["remote"],
            is_error_frame=frame["error"],
            is_fd=frame["fd"],
            is_rx=not frame["tx"],
            dlc=frame["dlc"],
            data=bytes.fromhex(frame["data"]),
            channel=0,
        )
        for frame in frames
    ]
    writers = [
        ("frames.log", can.CanutilsLogWriter, None),
        ("frames.asc", can.ASCWriter, None),
        ("frames.blf", can.BLFWriter, None),
        ("frames.trc", can.TRCWriter, None),
        ("frames_1_0.trc", can.TRCWriter, TRCFileVersion.V1_0),
        ("frames.csv", can.CSVWriter, None),
    ]
    for name, writer_class, version in writers:
        writer = writer_class(os.path.join(folder, name))
        if version is not None:
            writer.file_version = version
        for message in messages:
            writer.on_message_received(message)
        writer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
