#pragma once

#include "capture_line_reader.h"

// CSV captures. python-can's CSVWriter writes a header line, then one line a frame:
//   timestamp,arbitration_id,extended,remote,error,dlc,data
//   1700000000.123456,0x123,0,0,0,2,qrs=
// time in seconds (Unix time; the capture starts at the first frame), the identifier in hexadecimal,
// three flags 0/1, the length, the data in base64. A frame of more than 8 bytes is a CAN FD frame.
//
// The console's own CSV (frame_log_writer.h), a header line then 14 fields a frame:
//   N°,Time,COB-ID,Nbyte,B1,B2,B3,B4,B5,B6,B7,B8,Data (hex),Type
//   1,="0.000.0",="123",2,17,34,,,,,,,="11 22",Standard
// the time as seconds.milliseconds.tenths from the log's start (a capture window writes
// microseconds: seconds.milliseconds.microseconds), the identifier in hexadecimal, the bytes in
// decimal and again in hexadecimal, the type "Standard", "Extended" or "Error", then "remote" and
// "Tx" where they apply ("Extended remote Tx"). A text cell is ="text", as the console writes it,
// or "text" or text, as a spreadsheet saves it again; the header is recognised from its second
// field on, which a spreadsheet's other encoding leaves as they are.
class CsvReader final : public CaptureLineReader {
public:
    enum class Flavour { PythonCan, Console };

    explicit CsvReader(Flavour flavour) : flavour_(flavour) {}

    static bool recognisesPythonCan(std::string_view head);
    static bool recognisesConsole(std::string_view head);

protected:
    void readLine(std::string_view line, std::vector<CaptureFrame>& out) override;

private:
    void readPythonCan(std::string_view line, std::vector<CaptureFrame>& out);
    void readConsole(std::string_view line, std::vector<CaptureFrame>& out);
    void setTime(CaptureFrame& frame, int64_t time);

    Flavour flavour_;
    bool header_ = true;
    bool started_ = false;
    int64_t firstTime_ = 0;
};
