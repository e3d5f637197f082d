#include "capture_formats.h"

#include "asc_reader.h"
#include "blf_reader.h"
#include "candump_reader.h"
#include "csv_reader.h"
#include "trc_reader.h"

namespace {

template <typename Reader>
std::unique_ptr<CaptureReader> make()
{
    return std::make_unique<Reader>();
}

std::unique_ptr<CaptureReader> makePythonCanCsv()
{
    return std::make_unique<CsvReader>(CsvReader::Flavour::PythonCan);
}

// Our own capture file (capture_file_format.h) goes first once it has a reader here: its header is
// the most certain sign of all.
constexpr CaptureFormat kFormats[] = {
    {"BLF", &BlfReader::recognises, &make<BlfReader>},
    {"ASC", &AscReader::recognises, &make<AscReader>},
    {"TRC", &TrcReader::recognises, &make<TrcReader>},
    {"CSV (python-can)", &CsvReader::recognisesPythonCan, &makePythonCanCsv},
    {"candump log", &CandumpReader::recognises, &make<CandumpReader>},
};

} // namespace

std::span<const CaptureFormat> captureFormats()
{
    return kFormats;
}
