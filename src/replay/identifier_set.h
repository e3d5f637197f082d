#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace travik::replay {

// Identifiers and ranges of them typed as a list, "0x100, 0x1A0-0x1AF, 2000": each number read by the
// one integer text rule (decimal, or hexadecimal after "$", "x" or "0x"), items separated by commas
// or blanks, a range as two numbers joined by "-".
class IdentifierSet {
public:
    static constexpr uint32_t kLargest = 0x1FFFFFFF;

    // Null with *error saying which item did not read.
    static std::optional<IdentifierSet> parse(const QString& text, QString* error);

    bool contains(uint32_t id) const;
    bool isEmpty() const { return ranges_.empty(); }

private:
    // Inclusive, sorted, not overlapping.
    std::vector<std::pair<uint32_t, uint32_t>> ranges_;
};

} // namespace travik::replay
