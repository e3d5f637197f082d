// The overview's identifier filter on arbitrary text: it must never crash; a text it cannot read
// names a piece of that text, and a text it reads shows the ends of its ranges unless left out.
#include "identifier_filter.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IdentifierFilter::Error error;
    const std::optional<IdentifierFilter> filter = IdentifierFilter::parse(text, &error);
    if (!filter) {
        check(!error.piece.isEmpty() && text.contains(error.piece) && !error.reason.isEmpty());
        return 0;
    }
    for (const IdentifierFilter::Range& range : filter->shown()) {
        check(range.first <= range.last);
        for (uint32_t id : {range.first, range.last}) {
            bool leftOut = false;
            for (const IdentifierFilter::Range& hidden : filter->hidden())
                leftOut = leftOut || (id >= hidden.first && id <= hidden.last);
            check(filter->accepts(id) == !leftOut);
        }
    }
    for (const IdentifierFilter::Range& range : filter->hidden())
        check(range.first <= range.last && !filter->accepts(range.first) && !filter->accepts(range.last));
    return 0;
}
