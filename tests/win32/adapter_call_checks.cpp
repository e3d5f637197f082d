#include "adapter_call_checks.h"

#include "check_report.h"
#include "stack_probe.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

using travik::LoadedLibrary;

namespace {

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string byteText(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += (i ? " " : "") + std::string(pair);
    }
    return text;
}

// Fills the stack below the caller with a pattern, so an argument area the loader left partly
// unwritten shows the pattern instead of zeros that happened to be there.
__attribute__((noinline)) void dirtyStack()
{
    volatile uint8_t area[4096];
    for (auto& byte : area)
        byte = 0xA5;
}

TCanFrame makeFrame(uint32_t id, std::vector<uint8_t> data, uint32_t time)
{
    TCanFrame frame{};
    frame.CobId = id;
    frame.NByte = static_cast<uint8_t>(data.size());
    std::memcpy(frame.Data, data.data(), data.size());
    frame.Time = time;
    return frame;
}

// The 20-byte argument area SetCanFrame must receive: the record's fields little-endian in order,
// then three zero bytes.
std::array<uint8_t, 20> expectedArea(const TCanFrame& frame)
{
    std::array<uint8_t, 20> area{};
    for (int b = 0; b < 4; ++b) {
        area[b] = static_cast<uint8_t>(frame.CobId >> (8 * b));
        area[13 + b] = static_cast<uint8_t>(frame.Time >> (8 * b));
    }
    area[4] = frame.NByte;
    std::memcpy(&area[5], frame.Data, 8);
    return area;
}

} // namespace

void AdapterCallChecks::Findings::expect(bool ok, const std::string& what)
{
    if (!ok)
        text_ += (text_.empty() ? "" : "; ") + what;
}

AdapterCallChecks::AdapterCallChecks(LoadedLibrary& library, TestDllRecord* record, TestDllScript* script)
    : library_(library), record_(record), script_(script)
{
}

template <typename Call, typename Verify>
void AdapterCallChecks::probed(const std::string& name, TestDllFunction function, Call call, Verify verify)
{
    CheckReport::step(name);
    const TestDllRecord before = *record_;
    const ProbeOutcome probe = probeCall(call);
    Findings findings;
    findings.expect(probe.espDrift == 0, "ESP moved by " + std::to_string(probe.espDrift) + " bytes");
    findings.expect(probe.clobbered == 0, "callee-saved registers changed, mask " + std::to_string(probe.clobbered));
    for (int f = 0; f < TD_FunctionCount; ++f) {
        const uint32_t expected = before.calls[f] + (f == function ? 1 : 0);
        findings.expect(record_->calls[f] == expected,
                        "function #" + std::to_string(f) + " called " +
                            std::to_string(record_->calls[f] - before.calls[f]) + " times");
    }
    verify(findings);
    CheckReport::check(findings.ok(), name, findings.text());
}

void AdapterCallChecks::runAll()
{
    initAnalyzer();
    deInitAnalyzer();
    getCanFrames();
    setCanFrame();
    commands();
    filters();
    getStatus();
    setBaudRate();
    queries();
}

void AdapterCallChecks::initAnalyzer()
{
    struct Case { int32_t port, bitRate; bool standard; uint32_t answer; int32_t read; };
    const Case cases[] = {
        {0, 10, true, 1, 1},
        {9, 1000, false, 0xFFFFFFFEu, -2},
        {4, 125, true, 0x80000000u, INT32_MIN},
    };
    for (const Case& c : cases) {
        script_->initResult = c.answer;
        int32_t result = 0;
        probed("InitAnalyzer(" + std::to_string(c.port) + ", " + std::to_string(c.bitRate) + ", " +
                   (c.standard ? "standard" : "extended") + ")",
               TD_InitAnalyzer, [&] { dirtyStack(); result = library_.InitAnalyzer(c.port, c.bitRate, c.standard); },
               [&](Findings& f) {
                   const uint32_t slots[3] = {static_cast<uint32_t>(c.port), static_cast<uint32_t>(c.bitRate),
                                              c.standard ? 1u : 0u};
                   for (int i = 0; i < 3; ++i)
                       f.expect(record_->initSlots[i] == slots[i], "slot " + std::to_string(i) + " arrived as " +
                                                                       hex(record_->initSlots[i]));
                   f.expect(result == c.read, "result read as " + std::to_string(result));
               });
    }
}

void AdapterCallChecks::deInitAnalyzer()
{
    // Only the low byte of EAX is the answer; the library may leave anything above it.
    const std::pair<uint32_t, bool> cases[] = {
        {0xABCDEF01u, true}, {0xABCDEF00u, false}, {0x00000001u, true}, {0xFFFFFF00u, false}};
    for (const auto& [eax, closed] : cases) {
        script_->deInitResult = eax;
        bool result = !closed;
        probed("DeInitAnalyzer with EAX " + hex(eax), TD_DeInitAnalyzer,
               [&] { dirtyStack(); result = library_.DeInitAnalyzer(); },
               [&](Findings& f) { f.expect(result == closed, closed ? "read as false" : "read as true"); });
    }
}

void AdapterCallChecks::getStatus()
{
    const std::pair<uint32_t, uint8_t> cases[] = {
        {0xABCDEF05u, 5}, {0xABCDEFFFu, 255}, {0xFFFFFF1Fu, 0x1F}, {0x12345600u, 0}};
    for (const auto& [eax, status] : cases) {
        script_->statusResult = eax;
        uint8_t result = 0;
        probed("GetStatus with EAX " + hex(eax), TD_GetStatus, [&] { dirtyStack(); result = library_.GetStatus(); },
               [&](Findings& f) { f.expect(result == status, "read as " + std::to_string(result)); });
    }
}

void AdapterCallChecks::getCanFrames()
{
    static std::array<TCanFrame, TRAVIK_FRAME_BUF_LEN> buffer;
    for (const int32_t count : {0, 3, int32_t{TRAVIK_FRAME_BUF_LEN}}) {
        std::memset(buffer.data(), 0xEE, sizeof buffer);
        script_->frameCount = count;
        int32_t result = -1;
        probed("GetCanFrames writing " + std::to_string(count) + " records", TD_GetCanFrames,
               [&] { dirtyStack(); result = library_.GetCanFrames(buffer.data()); },
               [&](Findings& f) {
                   f.expect(result == count, "result read as " + std::to_string(result));
                   f.expect(record_->getCanFramesPointer == buffer.data(), "the library got another address");
                   for (int32_t i = 0; i < count && f.ok(); ++i) {
                       const TCanFrame& frame = buffer[static_cast<size_t>(i)];
                       const auto u = static_cast<uint32_t>(i);
                       bool same = frame.CobId == testDllFrameId(u) && frame.NByte == testDllFrameNByte(u) &&
                                   frame.Time == testDllFrameTime(u);
                       for (uint32_t k = 0; k < 8; ++k)
                           same = same && frame.Data[k] == testDllFrameData(u, k);
                       f.expect(same, "record " + std::to_string(i) + " reads as " +
                                          byteText(reinterpret_cast<const uint8_t*>(&frame), sizeof frame));
                   }
               });
    }
}

void AdapterCallChecks::setCanFrame()
{
    const std::pair<const char*, TCanFrame> cases[] = {
        {"standard, no data", makeFrame(0x7FF, {}, 0)},
        {"extended, 8 bytes", makeFrame(0x1FFFFFFF, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFF}, 0)},
        {"identifier above 29 bits, time set", makeFrame(0xFFFFFFFFu, {0x80, 0x01, 0xFE}, 0x89ABCDEFu)},
    };
    for (const auto& [label, frame] : cases) {
        probed(std::string("SetCanFrame(") + label + ")", TD_SetCanFrame,
               [&] { dirtyStack(); library_.SetCanFrame(frame); },
               [&](Findings& f) {
                   const std::array<uint8_t, 20> expected = expectedArea(frame);
                   f.expect(std::memcmp(record_->canFrameArea, expected.data(), expected.size()) == 0,
                            "argument area " + byteText(record_->canFrameArea, 20) + ", expected " +
                                byteText(expected.data(), 20));
               });
    }
}

void AdapterCallChecks::commands()
{
    const auto none = [](Findings&) {};
    probed("CanStart", TD_CanStart, [&] { dirtyStack(); library_.CanStart(); }, none);
    probed("CanStop", TD_CanStop, [&] { dirtyStack(); library_.CanStop(); }, none);
    probed("Reset", TD_Reset, [&] { dirtyStack(); library_.Reset(); }, none);
}

void AdapterCallChecks::filters()
{
    std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE> block{};
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    probed("SetFilter", TD_SetFilter, [&] { dirtyStack(); library_.SetFilter(block.data()); },
           [&](Findings& f) {
               f.expect(record_->setFilterPointer == block.data(), "the library got another address");
               f.expect(std::memcmp(record_->setFilterBytes, block.data(), block.size()) == 0,
                        "the library read other bytes");
           });

    block.fill(0);
    script_->filterFill = 0x5A;
    probed("GetFilter", TD_GetFilter, [&] { dirtyStack(); library_.GetFilter(block.data()); },
           [&](Findings& f) {
               f.expect(record_->getFilterPointer == block.data(), "the library got another address");
               for (size_t i = 0; i < block.size() && f.ok(); ++i)
                   f.expect(block[i] == (0x5A ^ i), "byte " + std::to_string(i) + " reads " + std::to_string(block[i]));
           });
}

void AdapterCallChecks::setBaudRate()
{
    const std::pair<int32_t, bool> cases[] = {{1000, true}, {10, false}, {800, true}};
    for (const auto& [bitRate, standard] : cases) {
        probed("SetBaudRate(" + std::to_string(bitRate) + ", " + (standard ? "standard" : "extended") + ")",
               TD_SetBaudRate, [&] { dirtyStack(); library_.SetBaudRate(bitRate, standard); },
               [&](Findings& f) {
                   f.expect(record_->baudSlots[0] == static_cast<uint32_t>(bitRate),
                            "bit rate slot arrived as " + hex(record_->baudSlots[0]));
                   f.expect(record_->baudSlots[1] == (standard ? 1u : 0u),
                            "Boolean slot arrived as " + hex(record_->baudSlots[1]));
               });
    }
}

void AdapterCallChecks::queries()
{
    const std::pair<uint32_t, int32_t> loads[] = {{0, 0}, {100, 100}, {101, 101}, {0xFFFFFFFFu, -1}};
    for (const auto& [eax, load] : loads) {
        script_->busLoadResult = eax;
        int32_t result = 0;
        probed("GetBusLoad answering " + std::to_string(load), TD_GetBusLoad,
               [&] { dirtyStack(); result = library_.GetBusLoad(); },
               [&](Findings& f) { f.expect(result == load, "read as " + std::to_string(result)); });
    }
    script_->versionResult = 0x01020304u;
    int32_t version = 0;
    probed("GetVersion", TD_GetVersion, [&] { dirtyStack(); version = library_.GetVersion(); },
           [&](Findings& f) { f.expect(version == 0x01020304, "read as " + std::to_string(version)); });
}
