#pragma once

#include "capture_reader.h"

#include <string>

// The pieces of a text format cut into lines, numbered from 1. A line may end with LF or CR LF, the
// last one with neither; a UTF-8 byte order mark before the first is dropped. A line longer than
// any of these formats writes is not understood and passed over without being held.
class CaptureLineReader : public CaptureReader {
public:
    static constexpr size_t kLongestLine = 16384;

    void read(std::string_view piece, std::vector<CaptureFrame>& out) final;
    void finish(std::vector<CaptureFrame>& out) final;

protected:
    // One line, without its line break.
    virtual void readLine(std::string_view line, std::vector<CaptureFrame>& out) = 0;

    CapturePlace here() const { return {CapturePlace::Unit::Line, line_}; }
    void notUnderstood(std::string_view line) { noteNotUnderstood(here(), line); }
    void skipped(std::string_view kind) { noteSkipped(kind, here()); }

private:
    void take(std::string_view line, std::vector<CaptureFrame>& out);
    void holdPartial(std::string_view text);

    int64_t line_ = 0;
    // The start of a line the last piece left open.
    std::string partial_;
    // Within a line too long to hold, until its end.
    bool overlong_ = false;
};
