#include "acceptance_filter.h"

#include "filter_layouts.h"

#include <algorithm>

namespace travik {

AcceptanceFilter::AcceptanceFilter(const TFilterBlock& block, bool standard)
    : block_(block), standard_(standard)
{
    if (standard)
        return;
    negative_ = readExtendedType(block) == ExtendedFilterType::Negative;
    listed_ = readExtendedIds(block);
    std::sort(listed_.begin(), listed_.end());
}

TFilterBlock AcceptanceFilter::passAll(bool standard)
{
    TFilterBlock block{};
    if (!standard)
        writeExtended(block, ExtendedFilterType::Negative, {});
    return block;
}

bool AcceptanceFilter::passes(uint32_t id) const
{
    if (standard_)
        return id >= uint32_t(kStandardIdCount) || !isHidden(block_, int(id));
    const bool listed = std::binary_search(listed_.begin(), listed_.end(), id);
    return negative_ ? !listed : listed;
}

} // namespace travik
