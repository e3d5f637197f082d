#include "capture_line_reader.h"

#include <algorithm>
#include <cstring>

void CaptureLineReader::read(std::string_view piece, std::vector<CaptureFrame>& out)
{
    const char* next = piece.data();
    const char* const end = next + piece.size();
    if (!partial_.empty() || overlong_) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(next, '\n', piece.size()));
        if (lineEnd == nullptr) {
            holdPartial(piece);
            return;
        }
        if (overlong_) {
            overlong_ = false;
        } else {
            // Enough of a long line to know it is too long.
            const size_t room = kLongestLine + 1 - std::min(partial_.size(), kLongestLine + 1);
            partial_.append(next, std::min(static_cast<size_t>(lineEnd - next), room));
            take(partial_, out);
            partial_.clear();
        }
        next = lineEnd + 1;
    }
    while (next < end) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(next, '\n', static_cast<size_t>(end - next)));
        if (lineEnd == nullptr) {
            holdPartial(std::string_view(next, static_cast<size_t>(end - next)));
            return;
        }
        take(std::string_view(next, static_cast<size_t>(lineEnd - next)), out);
        next = lineEnd + 1;
    }
}

void CaptureLineReader::finish(std::vector<CaptureFrame>& out)
{
    if (!partial_.empty())
        take(partial_, out);
    partial_.clear();
    overlong_ = false;
}

void CaptureLineReader::holdPartial(std::string_view text)
{
    if (overlong_)
        return;
    if (partial_.size() + text.size() <= kLongestLine) {
        partial_.append(text);
        return;
    }
    partial_.append(text.substr(0, kLongestLine - partial_.size()));
    ++line_;
    notUnderstood(partial_);
    partial_.clear();
    overlong_ = true;
}

void CaptureLineReader::take(std::string_view line, std::vector<CaptureFrame>& out)
{
    ++line_;
    if (line.size() > kLongestLine) {
        notUnderstood(line);
        return;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    readLine(line, out);
}
