#pragma once

#include "capture_line_reader.h"

#include <string>

// PEAK's TRC trace files, versions 1.0, 1.1, 2.0 and 2.1, as python-can's TRCWriter and PEAK's tools
// write them. The header's ;$FILEVERSION says which (1.0 without one), ;$STARTTIME the start (days
// since 1899-12-30, local time), and from 2.0 on ;$COLUMNS which column holds what:
//   1.0:       1)      1841 0001 8 00 00 00 00 00 00 00 00
//   1.1:       1)      1841.0  Rx         0001  8  00 00 00 00 00 00 00 00
//   2.1:       1      1059.900 DT  1     0300 Rx -  7    00 00 00 00 04 00 00
// Time offsets are milliseconds from the start. An identifier of more than 4 digits is extended;
// RTR (1.x) and RR (2.x) mark remote frames, ERROR / Error / ER error frames, and FD, FB, FE, BI CAN
// FD frames. Bus status lines, status changes, error counters and events are skipped and named.
// Versions 1.2 and 1.3 are recognised, and their messages skipped by name.
class TrcReader final : public CaptureLineReader {
public:
    static bool recognises(std::string_view head);

protected:
    void readLine(std::string_view line, std::vector<CaptureFrame>& out) override;

private:
    struct Columns {
        int offset = -1;
        int type = -1;
        int id = -1;
        int direction = -1;
        int length = -1;     // l: data bytes
        int lengthCode = -1; // L: data length code
        int data = -1;
        bool given = false;
    };

    void readHeader(std::string_view line);
    void readVersion1(std::string_view line, std::vector<CaptureFrame>& out);
    void readVersion2(std::string_view line, std::vector<CaptureFrame>& out);
    void setColumns(std::string_view letters);

    // Major * 10 + minor.
    int version_ = 10;
    std::string versionText_ = "1.0";
    Columns columns_;
};
