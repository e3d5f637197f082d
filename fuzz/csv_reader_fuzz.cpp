// The CsvReader on arbitrary bytes, in both flavours: see capture_reader_fuzz.h.
#include "capture_reader_fuzz.h"
#include "csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    capture_fuzz::readEveryWay(data, size, [] { return std::make_unique<CsvReader>(CsvReader::Flavour::PythonCan); });
    return capture_fuzz::readEveryWay(data, size,
                                      [] { return std::make_unique<CsvReader>(CsvReader::Flavour::Console); });
}
