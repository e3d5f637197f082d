// Reading captures of other tools: a candump log, an ASC file and a BLF file of 10 million frames
// each (or as many as given), generated here in a temporary folder, then read in 4 MiB pieces from
// the file as the capture window reads them, the frames appended to a vector. The machine's load
// average is printed alongside, since other work on the machine slows every figure.
// Prints "name: value unit" lines.
//   bench_capture_read [frames]

#include "capture_probe.h"

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kPieceBytes = 4 << 20;
constexpr size_t kBlfContainerBytes = 128 << 10;

struct Frame {
    uint64_t time; // microseconds from the first frame
    uint32_t id;
    bool extended;
    bool tx;
    uint8_t bytes;
    uint8_t data[8];
};

// Traffic of a busy bus: mixed identifiers and lengths, changing data, about 8000 frames a second.
Frame frameAt(uint64_t n)
{
    Frame f{};
    f.time = n * 125 + (n * 7919) % 50;
    f.extended = n % 4 == 0;
    f.id = f.extended ? static_cast<uint32_t>(0x18FF0000 + n % 251) : static_cast<uint32_t>(0x100 + n % 97);
    f.tx = n % 16 == 0;
    f.bytes = static_cast<uint8_t>(n % 9);
    for (int b = 0; b < 8; ++b)
        f.data[b] = static_cast<uint8_t>(n * 31 + static_cast<uint64_t>(b) * 17);
    return f;
}

char* hexByte(char* out, uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    *out++ = digits[value >> 4];
    *out++ = digits[value & 0xF];
    return out;
}

// Writes what line(buffer, n) makes for each frame, in big blocks.
template <typename Line>
void writeText(const fs::path& path, const std::string& header, uint64_t frames, Line line)
{
    std::ofstream out(path, std::ios::binary);
    std::string block = header;
    char text[256];
    for (uint64_t n = 0; n < frames; ++n) {
        block.append(text, line(text, frameAt(n)));
        if (block.size() > kPieceBytes) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

size_t candumpLine(char* buffer, const Frame& f)
{
    const uint64_t time = 1700000000000000ULL + f.time;
    int length = std::snprintf(buffer, 64, "(%llu.%06llu) can0 %0*X#", static_cast<unsigned long long>(time / 1000000),
                               static_cast<unsigned long long>(time % 1000000), f.extended ? 8 : 3, f.id);
    char* out = buffer + length;
    for (int b = 0; b < f.bytes; ++b)
        out = hexByte(out, f.data[b]);
    if (f.tx) {
        *out++ = ' ';
        *out++ = 'T';
    }
    *out++ = '\n';
    return static_cast<size_t>(out - buffer);
}

size_t ascLine(char* buffer, const Frame& f)
{
    char id[16];
    std::snprintf(id, sizeof id, "%X%s", f.id, f.extended ? "x" : "");
    int length = std::snprintf(buffer, 96, "%4llu.%06llu 1  %-15s %-4s d %u", static_cast<unsigned long long>(f.time / 1000000),
                               static_cast<unsigned long long>(f.time % 1000000), id, f.tx ? "Tx" : "Rx", f.bytes);
    char* out = buffer + length;
    for (int b = 0; b < f.bytes; ++b) {
        *out++ = ' ';
        out = hexByte(out, f.data[b]);
    }
    *out++ = '\n';
    return static_cast<size_t>(out - buffer);
}

void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// CAN messages in zlib-compressed log containers of 128 KiB, as python-can's BLFWriter writes them.
void writeBlf(const fs::path& path, uint64_t frames)
{
    std::ofstream out(path, std::ios::binary);
    std::string header = "LOGG";
    put(header, 144, 4);
    header.resize(144, '\0');
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::string contents;
    std::vector<unsigned char> compressed;
    const auto flush = [&] {
        uLongf size = compressBound(static_cast<uLong>(contents.size()));
        compressed.resize(size);
        compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(contents.data()),
                  static_cast<uLong>(contents.size()), Z_DEFAULT_COMPRESSION);
        std::string object = "LOBJ";
        put(object, 16, 2);
        put(object, 1, 2);
        put(object, 32 + size, 4);
        put(object, 10, 4);
        put(object, 2, 2);
        put(object, 0, 6);
        put(object, contents.size(), 4);
        put(object, 0, 4);
        object.append(reinterpret_cast<const char*>(compressed.data()), size);
        object.append((32 + size) % 4, '\0');
        out.write(object.data(), static_cast<std::streamsize>(object.size()));
        contents.clear();
    };
    for (uint64_t n = 0; n < frames; ++n) {
        const Frame f = frameAt(n);
        contents += "LOBJ";
        put(contents, 32, 2);
        put(contents, 1, 2);
        put(contents, 48, 4);
        put(contents, 1, 4);
        put(contents, 2, 4); // nanosecond time stamps
        put(contents, 0, 4);
        put(contents, f.time * 1000, 8);
        put(contents, 1, 2);
        put(contents, f.tx ? 1 : 0, 1);
        put(contents, f.bytes, 1);
        put(contents, f.id | (f.extended ? 0x80000000U : 0), 4);
        contents.append(reinterpret_cast<const char*>(f.data), 8);
        if (contents.size() >= kBlfContainerBytes)
            flush();
    }
    if (!contents.empty())
        flush();
}

void printLoad(const char* when)
{
#if defined(__unix__) || defined(__APPLE__)
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load_average_1min_%s: %.2f\n", when, load[0]);
#else
    (void)when;
#endif
}

// Reads the file in pieces as the capture window does; the frames go to a vector.
void measure(const fs::path& path, const char* name, const char* unit, uint64_t expected)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(kCaptureProbeBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    in.clear();
    in.seekg(0);

    const auto begin = std::chrono::steady_clock::now();
    const std::clock_t cpuBegin = std::clock();
    CaptureOpen open = openCapture(head);
    if (!open.reader) {
        std::fprintf(stderr, "bench_capture_read: %s\n", open.error.c_str());
        std::exit(1);
    }
    std::vector<char> piece(kPieceBytes);
    // A window knows the file's size and can size its store from it.
    std::vector<CaptureFrame> frames;
    frames.reserve(static_cast<size_t>(expected));
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        open.reader->read(std::string_view(piece.data(), static_cast<size_t>(in.gcount())), frames);
    }
    open.reader->finish(frames);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpuSeconds = double(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
    const CaptureSummary& summary = open.reader->summary();
    if (frames.size() != expected || summary.notUnderstood != 0) {
        std::fprintf(stderr, "bench_capture_read: %s read %zu frames of %llu, %lld not understood\n", name,
                     frames.size(), static_cast<unsigned long long>(expected),
                     static_cast<long long>(summary.notUnderstood));
        std::exit(1);
    }
    const double megabytes = double(fs::file_size(path)) / 1e6;
    std::printf("read_%s_%s_per_s: %.0f %s/s\n", name, unit, double(expected) / seconds, unit);
    std::printf("read_%s_mb_per_s: %.1f MB/s\n", name, megabytes / seconds);
    std::printf("read_%s_seconds: %.2f s\n", name, seconds);
    // Below the wall time when other work on the machine takes the processor from the reading.
    std::printf("read_%s_cpu_seconds: %.2f s\n", name, cpuSeconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const long long frames = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: bench_capture_read [frames > 0]\n");
        return 2;
    }
    const auto count = static_cast<uint64_t>(frames);
    const fs::path folder = fs::temp_directory_path() / ("bench_capture_read-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);

    printLoad("before");
    std::printf("capture_frame_bytes: %zu B\n", sizeof(CaptureFrame));
    writeText(folder / "capture.log", {}, count, candumpLine);
    measure(folder / "capture.log", "candump", "lines", count);
    fs::remove(folder / "capture.log");
    writeText(folder / "capture.asc",
              "date Tue Nov 14 10:13:20.123 PM 2023\nbase hex  timestamps absolute\ninternal events logged\n"
              "Begin Triggerblock Tue Nov 14 10:13:20.123 PM 2023\n",
              count, ascLine);
    measure(folder / "capture.asc", "asc", "lines", count);
    fs::remove(folder / "capture.asc");
    writeBlf(folder / "capture.blf", count);
    measure(folder / "capture.blf", "blf", "frames", count);
    printLoad("after");
    fs::remove_all(folder);
    return 0;
}
