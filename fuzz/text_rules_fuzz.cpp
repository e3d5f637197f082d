// The integer text rule and the data pair parser on arbitrary text: they must never crash, and a
// number they accept must read back the same after formatting.
#include "data_pairs.h"
#include "integer_text.h"
#include "number_format.h"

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

    const auto value = travik::parseInteger(text);
    check(travik::strToIntDef(text, 111) == value.value_or(111));
    if (value) {
        check(travik::parseInteger(travik::formatSigned(*value)) == value);
        const QString hex = QStringLiteral("$") + travik::formatHex(static_cast<uint32_t>(*value), 1);
        check(travik::parseInteger(hex) == value);
    }
    try {
        check(travik::strToInt(text) == value.value_or(0) && value);
    } catch (const travik::ConversionError& error) {
        check(!value && error.rejectedText() == text);
    }

    try {
        const std::vector<uint8_t> bytes = travik::parseDataPairs(text);
        check(bytes.size() <= static_cast<size_t>(text.size() + 1) / 2);
    } catch (const travik::ConversionError& error) {
        check(error.rejectedText().startsWith(u'$'));
    }
    return 0;
}
