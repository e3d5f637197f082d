#pragma once

#include "capture_line_reader.h"

// candump logs, as `candump -l` and python-can's CanutilsLogWriter write them:
//   (1700000000.123456) can0 123#1122334455667788
//   (1700000000.200000) can0 12345678#R3 T
// A 3-digit identifier is standard, 4 to 8 digits extended; one with the error flag 0x20000000
// is an error frame whose identifier is its error class. `R` (with an optional length) is a remote
// frame, `##` a CAN FD frame, a trailing R or T the direction python-can adds. Times are Unix
// time; the capture starts at the first frame.
class CandumpReader final : public CaptureLineReader {
public:
    static bool recognises(std::string_view head);

protected:
    void readLine(std::string_view line, std::vector<CaptureFrame>& out) override;

private:
    bool started_ = false;
    int64_t firstTime_ = 0;
};
