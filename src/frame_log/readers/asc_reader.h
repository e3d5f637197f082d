#pragma once

#include "capture_line_reader.h"

// Vector ASC text logs, as can-utils' log2asc and python-can's ASCWriter write them:
//   date Tue Nov 14 10:13:20.123 PM 2023
//   base hex  timestamps absolute
//   Begin Triggerblock Tue Nov 14 10:13:20.123 PM 2023
//      0.001000 1  123x            Rx   d 2 AA BB
//      0.002000 1  7FF             Tx   r 3
//      0.003000 1  ErrorFrame
//      0.004000 CANFD   1 Rx        321    1 0 9 12 11 22 33 44 55 66 77 88 99 AA BB CC   0 0 3000 0 ...
// Identifiers and data are hexadecimal or decimal as the base line says; times are seconds from the
// trigger block's start (the capture's start), or from the event before with `timestamps relative`.
// A CANFD line is a CAN FD frame unless its flags clear the EDL bit (log2asc -f writes classic
// frames so). Error frames carry no identifier or data in this format.
class AscReader final : public CaptureLineReader {
public:
    static bool recognises(std::string_view head);

protected:
    void readLine(std::string_view line, std::vector<CaptureFrame>& out) override;

private:
    void readHeader(std::string_view keyword, std::string_view rest, std::string_view line);
    void readEvent(std::string_view timeText, std::string_view rest, std::string_view line,
                   std::vector<CaptureFrame>& out);
    void readClassic(std::string_view rest, int64_t time, std::string_view line, std::vector<CaptureFrame>& out);
    void readFd(std::string_view rest, int64_t time, std::string_view line, std::vector<CaptureFrame>& out);
    bool readId(std::string_view text, CaptureFrame& frame) const;

    int base_ = 16;
    bool relative_ = false;
    // Where the current trigger block starts, from the capture's start.
    int64_t blockOffset_ = 0;
    // The time of the event before, within the block, for relative times.
    int64_t lastTime_ = 0;
    bool eventsSeen_ = false;
};
