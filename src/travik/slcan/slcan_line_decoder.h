// Splits the device's byte stream into lines (ended by CR, or by BELL which carries no CR) and
// decodes them. Overlong and malformed lines are dropped and counted; nothing is half-decoded.
#pragma once

#include "slcan_codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace travik::slcan {

class SlcanLineDecoder {
public:
    struct Counters {
        uint64_t overlong = 0;  // lines longer than kMaxLineLength
        uint64_t malformed = 0; // frame, status or acknowledgement lines that do not parse,
                                // and text cut short by a BELL
        uint64_t skipped = 0;   // well-formed lines of kinds the driver does not use
    };

    // Calls sink(const Line&) for every complete line in `bytes`, in order (Malformed lines are
    // counted, not passed on). A line may span calls.
    template <typename Sink> void feed(std::string_view bytes, Sink&& sink)
    {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (p < end) {
            const char* stop = findTerminator(p, end);
            if (stop == end) {
                keep(p, static_cast<std::size_t>(end - p));
                return;
            }
            const std::size_t size = static_cast<std::size_t>(stop - p);
            if (m_length == 0 && !m_overlong) {
                finish(std::string_view(p, size), *stop, sink);
            } else {
                keep(p, size);
                finish(std::string_view(m_buffer.data(), m_length), *stop, sink);
            }
            m_length = 0;
            m_overlong = false;
            p = stop + 1;
        }
    }

    const Counters& counters() const { return m_counters; }
    // Forgets a partial line (after the port was reopened); the counters stay.
    void reset()
    {
        m_length = 0;
        m_overlong = false;
    }

private:
    static const char* findTerminator(const char* p, const char* end)
    {
        for (; p < end; ++p) {
            if (*p == kCr || *p == kBell)
                return p;
        }
        return end;
    }

    void keep(const char* p, std::size_t size);

    template <typename Sink> void finish(std::string_view text, char terminator, Sink& sink)
    {
        if (m_overlong || text.size() > kMaxLineLength) {
            ++m_counters.overlong;
        } else if (terminator == kBell) {
            if (!text.empty())
                ++m_counters.malformed;
        } else {
            const Line line = decodeLine(text);
            if (line.kind == LineKind::Malformed)
                ++m_counters.malformed;
            else {
                if (line.kind == LineKind::Other)
                    ++m_counters.skipped;
                sink(line);
            }
        }
        if (terminator == kBell) {
            Line error;
            error.kind = LineKind::Error;
            sink(error);
        }
    }

    std::array<char, kMaxLineLength> m_buffer{};
    std::size_t m_length = 0;
    bool m_overlong = false;
    Counters m_counters;
};

} // namespace travik::slcan
