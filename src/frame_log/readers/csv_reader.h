#pragma once

#include "capture_line_reader.h"

// CSV captures. python-can's CSVWriter writes a header line, then one line a frame:
//   timestamp,arbitration_id,extended,remote,error,dlc,data
//   1700000000.123456,0x123,0,0,0,2,qrs=
// time in seconds (Unix time; the capture starts at the first frame), the identifier in hexadecimal,
// three flags 0/1, the length, the data in base64. A frame of more than 8 bytes is a CAN FD frame.
class CsvReader final : public CaptureLineReader {
public:
    enum class Flavour { PythonCan };

    explicit CsvReader(Flavour flavour) : flavour_(flavour) {}

    static bool recognisesPythonCan(std::string_view head);

protected:
    void readLine(std::string_view line, std::vector<CaptureFrame>& out) override;

private:
    void readPythonCan(std::string_view line, std::vector<CaptureFrame>& out);
    void setTime(CaptureFrame& frame, int64_t time);

    Flavour flavour_;
    bool header_ = true;
    bool started_ = false;
    int64_t firstTime_ = 0;
};
