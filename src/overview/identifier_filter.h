#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Which identifiers the overview shows, from a text such as "7E0-7EF, 100, !123": pieces separated
// by commas, each an identifier or a range first-last, a leading "!" leaving it out. Identifiers
// are hexadecimal, as the overview shows them: each number is read by the integer text rule as
// "$" + number (a number that already starts with "$", "x" or "0x" is read as it stands). With no
// piece to show, every identifier not left out is shown; an empty text shows all.
class IdentifierFilter {
public:
    struct Range {
        uint32_t first;
        uint32_t last;
    };

    // What the filter text could not be read at: the piece (as typed, blanks trimmed) and why.
    struct Error {
        QString piece;
        QString reason;
        QString message() const;
    };

    static std::optional<IdentifierFilter> parse(QStringView text, Error* error = nullptr);

    bool acceptsAll() const { return shown_.empty() && hidden_.empty(); }
    bool accepts(uint32_t id) const;
    const std::vector<Range>& shown() const { return shown_; }
    const std::vector<Range>& hidden() const { return hidden_; }

private:
    std::vector<Range> shown_;
    std::vector<Range> hidden_;
};
