#include "capture_formats.h"

#include "asc_reader.h"
#include "capture_file_format.h"
#include "blf_reader.h"
#include "candump_reader.h"
#include "csv_reader.h"
#include "trc_reader.h"

#include <cstring>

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

std::unique_ptr<CaptureReader> makeConsoleCsv()
{
    return std::make_unique<CsvReader>(CsvReader::Flavour::Console);
}

bool recognisesCaptureFile(std::string_view head)
{
    return head.size() >= sizeof capture_file::kMagic &&
           std::memcmp(head.data(), capture_file::kMagic, sizeof capture_file::kMagic) == 0;
}

// Our own capture file goes first: its header is the most certain sign of all. It has no reader
// here: the frame log's store opens it where it lies (FrameLogStore::openCapture), reading records
// from disk as they are shown, since the console's own recordings may hold more frames than memory.
constexpr CaptureFormat kFormats[] = {
    {"travik capture", &recognisesCaptureFile, nullptr},
    {"BLF", &BlfReader::recognises, &make<BlfReader>},
    {"ASC", &AscReader::recognises, &make<AscReader>},
    {"TRC", &TrcReader::recognises, &make<TrcReader>},
    {"CSV (python-can)", &CsvReader::recognisesPythonCan, &makePythonCanCsv},
    {"CSV (travik-console)", &CsvReader::recognisesConsole, &makeConsoleCsv},
    {"candump log", &CandumpReader::recognises, &make<CandumpReader>},
};

} // namespace

std::span<const CaptureFormat> captureFormats()
{
    return kFormats;
}
