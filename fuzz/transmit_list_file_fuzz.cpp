// The transmit list file reader on arbitrary bytes: it must never crash, a refused file yields no
// rows and a message naming the line, and whatever it reads writes back to a file that reads the
// same.
#include "transmit_list_file.h"
#include "transmit_row_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool same(const travik::TransmitRow& a, const travik::TransmitRow& b)
{
    return a.enabled == b.enabled && a.identifier == b.identifier && a.data == b.data && a.period == b.period
        && a.count == b.count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using travik::TransmitListFile;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const TransmitListFile::Reading reading = TransmitListFile::read(bytes);
    if (!reading.error.isEmpty()) {
        check(reading.rows.empty());
        check(reading.error.startsWith(QStringLiteral("Line ")) || size > size_t(TransmitListFile::kMaxBytes));
        return 0;
    }
    check(reading.rows.size() <= size_t(TransmitListFile::kMaxRows));
    for (const travik::TransmitRow& row : reading.rows)
        check(travik::TransmitRowParser::parse(row).job.has_value());
    const TransmitListFile::Reading again = TransmitListFile::read(TransmitListFile::write(reading.rows));
    check(again.error.isEmpty() && again.rows.size() == reading.rows.size());
    for (size_t i = 0; i < again.rows.size(); ++i)
        check(same(again.rows[i], reading.rows[i]));
    return 0;
}
