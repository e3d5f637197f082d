#pragma once

#include "filter_block.h"

#include <cstdint>
#include <vector>

namespace travik {

// Which identifiers pass a filter block, read in the layout of the connection's identifier type
// (filter_layouts.h reads both layouts, for the console's dialogs as for the library):
// - standard: identifiers whose bit is set are hidden; identifiers the mask cannot name (an
//   extended frame on a standard connection) pass;
// - extended: a negative list drops the listed identifiers, a positive list passes only them.
//   An empty positive list passes nothing; an empty negative list passes everything.
class AcceptanceFilter {
public:
    AcceptanceFilter() = default;
    AcceptanceFilter(const TFilterBlock& block, bool standard);

    // The block a freshly opened connection starts with: everything passes, and each filter
    // dialog shows it that way (standard: nothing hidden; extended: negative list, no entries).
    static TFilterBlock passAll(bool standard);

    bool passes(uint32_t id) const;
    const TFilterBlock& block() const { return block_; }
    bool isStandard() const { return standard_; }

private:
    TFilterBlock block_ = passAll(true);
    bool standard_ = true;
    bool negative_ = true;
    std::vector<uint32_t> listed_; // sorted
};

} // namespace travik
