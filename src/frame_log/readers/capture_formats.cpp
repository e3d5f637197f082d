#include "capture_formats.h"

#include "asc_reader.h"
#include "blf_reader.h"
#include "candump_reader.h"
#include "trc_reader.h"

namespace {

template <typename Reader>
std::unique_ptr<CaptureReader> make()
{
    return std::make_unique<Reader>();
}

// Our own capture file, when it comes, goes first: its header is the most certain sign of all.
constexpr CaptureFormat kFormats[] = {
    {"BLF", &BlfReader::recognises, &make<BlfReader>},
    {"ASC", &AscReader::recognises, &make<AscReader>},
    {"TRC", &TrcReader::recognises, &make<TrcReader>},
    {"candump log", &CandumpReader::recognises, &make<CandumpReader>},
};

} // namespace

std::span<const CaptureFormat> captureFormats()
{
    return kFormats;
}
