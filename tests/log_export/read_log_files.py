"""Reads a saved frame log back with readers we did not write and compares it with what the
console logged: the candump log through python-can's CanutilsLogReader, the CSV through Python's
csv module (its text cells, written as ="text" for spreadsheets, taken as their text).

    read_log_files.py <log.log> <log.csv> <expected.json>

expected.json: {"frames": [{"id", "extended", "data" (hex), "time" (seconds)}], "csv": [[cells]]}
Prints each difference and exits 1 when there is one."""

import csv
import json
import sys

import can


def text_cell(field):
    """The text of a field written as a formula that gives it, ="1E3", so spreadsheets keep it."""
    if field.startswith('="') and field.endswith('"'):
        return field[2:-1]
    return field


def main():
    candump_path, csv_path, expected_path = sys.argv[1:4]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []

    messages = list(can.CanutilsLogReader(candump_path))
    if len(messages) != len(expected["frames"]):
        problems.append(f"candump: {len(messages)} frames read, {len(expected['frames'])} expected")
    for number, (message, frame) in enumerate(zip(messages, expected["frames"]), start=1):
        got = (message.arbitration_id, message.is_extended_id, message.data.hex().upper(),
               message.is_remote_frame)
        want = (frame["id"], frame["extended"], frame["data"], False)
        if got != want:
            problems.append(f"candump frame {number}: read {got}, expected {want}")
        if abs(message.timestamp - frame["time"]) > 1e-7:
            problems.append(f"candump frame {number}: time {message.timestamp}, expected {frame['time']}")

    # A byte order mark leads the file so that spreadsheets take it as UTF-8.
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = [[text_cell(field) for field in row] for row in csv.reader(f)]
    if rows != expected["csv"]:
        problems.append(f"csv: read {rows[:3]}..., expected {expected['csv'][:3]}...")
        for number, (got, want) in enumerate(zip(rows, expected["csv"])):
            if got != want:
                problems.append(f"csv line {number + 1}: read {got}, expected {want}")
                break

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
