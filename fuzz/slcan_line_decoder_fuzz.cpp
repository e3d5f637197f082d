// The SLCAN line decoder on arbitrary bytes, split into arbitrary chunks: it must never crash, read
// out of bounds or hand out a frame it could not have decoded, and the same bytes must give the
// same lines however they are split.
#include "slcan_codec.h"
#include "slcan_line_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace travik;
using namespace travik::slcan;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::string describe(const Line& line)
{
    std::string text(1, char('0' + int(line.kind)));
    if (line.kind == LineKind::Frame) {
        const travik::BusFrame& f = line.frame;
        check(f.length <= 8);
        check(f.id <= (f.extended ? kMaxExtendedId : kMaxStandardId));
        // A decoded frame encodes to a line that decodes back to the same frame.
        const std::string encoded = encodeFrame(f);
        check(!encoded.empty() && encoded.back() == kCr);
        const Line again = decodeLine(std::string_view(encoded).substr(0, encoded.size() - 1));
        check(again.kind == LineKind::Frame && again.frame.id == f.id && again.frame.extended == f.extended &&
              again.frame.remote == f.remote && again.frame.length == f.length);
        for (uint8_t i = 0; !f.remote && i < f.length; ++i)
            check(again.frame.data[i] == f.data[i]);
        text += encoded;
        text += line.deviceTime ? std::to_string(*line.deviceTime) : "-";
    }
    return text;
}

std::vector<std::string> decode(std::string_view bytes, std::size_t chunk,
                                SlcanLineDecoder::Counters& counters)
{
    std::vector<std::string> lines;
    SlcanLineDecoder decoder;
    auto sink = [&lines](const Line& line) {
        check(line.kind != LineKind::Malformed);
        lines.push_back(describe(line));
    };
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        decoder.feed(bytes.substr(at, chunk), sink);
    counters = decoder.counters();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into reads.
    const std::size_t chunk = 1 + data[0] % 40;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    SlcanLineDecoder::Counters whole{};
    SlcanLineDecoder::Counters pieces{};
    const std::vector<std::string> atOnce = decode(bytes, bytes.size() + 1, whole);
    const std::vector<std::string> chunked = decode(bytes, chunk, pieces);
    check(atOnce == chunked);
    check(whole.overlong == pieces.overlong && whole.malformed == pieces.malformed &&
          whole.skipped == pieces.skipped);
    decodeLine(bytes);
    return 0;
}
