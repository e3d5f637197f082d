// Throughput of the SLCAN line decoder on a realistic adapter stream: standard and extended frame
// lines of every length with millisecond stamps, interleaved with the replies an adapter sends
// (z, Z, CR, F00, BELL). Fed in 4 KiB reads, as a serial port delivers it. Compared with the
// cheapest possible pass over the same bytes: memchr for CR. Prints "name: value unit" lines.
#include "slcan_line_decoder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace travik::slcan;

namespace {

constexpr std::size_t kStreamBytes = 16u << 20;
constexpr std::size_t kReadSize = 4096;
constexpr int kRounds = 5;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.6g %s\n", name, value, unit);
}

std::string makeStream()
{
    std::mt19937 random(20240611);
    std::string stream;
    stream.reserve(kStreamBytes + 64);
    char line[48];
    uint32_t stamp = 0;
    while (stream.size() < kStreamBytes) {
        const uint32_t pick = random() % 100;
        if (pick < 8) {
            static const char* const replies[] = {"z\r", "Z\r", "\r", "F00\r", "\a"};
            stream += replies[random() % 5];
            continue;
        }
        const bool extended = pick < 38;
        const unsigned length = random() % 9;
        int n = extended
                    ? std::snprintf(line, sizeof line, "T%08X%u", unsigned(random() & 0x1FFFFFFF), length)
                    : std::snprintf(line, sizeof line, "t%03X%u", unsigned(random() & 0x7FF), length);
        for (unsigned i = 0; i < length; ++i)
            n += std::snprintf(line + n, sizeof line - std::size_t(n), "%02X", unsigned(random() & 0xFF));
        stamp = (stamp + random() % 3) % 60000;
        n += std::snprintf(line + n, sizeof line - std::size_t(n), "%04X\r", stamp);
        stream.append(line, std::size_t(n));
    }
    return stream;
}

template <typename Pass> double bestSeconds(Pass pass)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main()
{
    const std::string stream = makeStream();
    const double megabytes = double(stream.size()) / 1e6;

    uint64_t frames = 0;
    uint64_t checksum = 0;
    const double decodeSeconds = bestSeconds([&] {
        SlcanLineDecoder decoder;
        frames = 0;
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            decoder.feed(std::string_view(stream).substr(at, kReadSize), [&](const Line& line) {
                if (line.kind == LineKind::Frame) {
                    ++frames;
                    checksum += line.frame.id + line.frame.data[0];
                }
            });
        }
    });

    uint64_t lines = 0;
    const double scanSeconds = bestSeconds([&] {
        lines = 0;
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            const char* p = stream.data() + at;
            const char* const end = p + std::min(kReadSize, stream.size() - at);
            while ((p = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)))) != nullptr) {
                ++lines;
                ++p;
            }
        }
    });

    const double decodeRate = megabytes / decodeSeconds;
    const double scanRate = megabytes / scanSeconds;
    print("stream_mb", megabytes, "MB");
    print("frames_decoded", double(frames), "frames");
    print("decode_mb_per_s", decodeRate, "MB/s");
    print("decode_frames_per_s", double(frames) / decodeSeconds, "frames/s");
    print("memchr_mb_per_s", scanRate, "MB/s");
    print("decode_vs_memchr", decodeRate / scanRate, "ratio");
    // Keeps the decoding from being optimised away.
    return checksum == 0 && lines == 0 ? 1 : 0;
}
