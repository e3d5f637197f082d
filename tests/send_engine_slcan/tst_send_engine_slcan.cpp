// The send engine through the console's gate and libtravik, loaded as the console loads it, on an
// emulated SLCAN adapter: what the periodic jobs put on the wire.
#include "emulator_waits.h"
#include "loaded_library.h"
#include "send_engine.h"

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace travik;
using namespace travik::test;

namespace {

constexpr int64_t kMs = 1'000'000;

send::PeriodicJob job(uint32_t id, std::initializer_list<uint8_t> bytes, int64_t periodMs, uint64_t count)
{
    send::PeriodicJob job;
    job.frame.CobId = id;
    job.frame.NByte = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), job.frame.Data);
    job.periodNs = periodMs * kMs;
    job.count = count;
    return job;
}

std::vector<std::string> frameLines(const SlcanDeviceEmulator& device)
{
    std::vector<std::string> lines;
    for (const std::string& command : device.commands())
        if (!command.empty() && command[0] == 't')
            lines.push_back(command);
    return lines;
}

} // namespace

class TestSendEngineSlcan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countedRowsPutTheirFramesOnTheWireInOrder();
    void oneSecondOfATenMillisecondRow();
    void backToBackFramesAllArrive();
    void refusingAdapterCountsRefusals();

private:
    // Opens the emulated adapter on Com3 at 500 kbit/s and starts it.
    bool connect(SlcanDeviceEmulator& device);

    std::unique_ptr<LoadedLibrary> library_;
    std::unique_ptr<AdapterGate> gate_;
};

void TestSendEngineSlcan::initTestCase()
{
    library_ = LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE);
    QVERIFY2(library_->isComplete(), library_->problem().c_str());
    gate_ = std::make_unique<AdapterGate>(*library_);
}

// Behaviour is tested here, not time bounds: the library waits patiently for the emulated adapter.
void TestSendEngineSlcan::init()
{
    qputenv("TRAVIK_SLCAN_ANSWER_MS", "5000");
}

void TestSendEngineSlcan::cleanup()
{
    gate_->DeInitAnalyzer();
    qunsetenv("TRAVIK_COM3");
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
}

bool TestSendEngineSlcan::connect(SlcanDeviceEmulator& device)
{
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    if (gate_->InitAnalyzer(2, 500, true) != 1)
        return false;
    gate_->CanStart();
    return gate_->GetStatus() == 1;
}

void TestSendEngineSlcan::countedRowsPutTheirFramesOnTheWireInOrder()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QVERIFY(connect(device));
    send::SendEngine engine(*gate_);
    auto a = std::make_shared<send::SendCounters>();
    auto b = std::make_shared<send::SendCounters>();
    // A second of each: 100 frames at 10 ms.
    engine.start({{1, job(0x123, {0x11, 0x22, 0x33}, 10, 100), a}, {2, job(0x456, {0xAA}, 10, 100), b}});
    QVERIFY(waitUntil([&] { return a->sent.load() >= 50; }, 10000));
    // Row 1 changes its bytes half-way: from its next frame on, never before.
    QVERIFY(engine.update(1, job(0x123, {0x44, 0x55, 0x66}, 10, 100)));
    QVERIFY(waitUntil([&] { return a->finished.load() && b->finished.load(); }, 10000));
    QVERIFY(waitUntil([&] { return frameLines(device).size() >= 200; }, 5000));

    std::vector<std::string> rowA;
    std::vector<std::string> rowB;
    for (const std::string& line : frameLines(device))
        (line.rfind("t123", 0) == 0 ? rowA : rowB).push_back(line);
    QCOMPARE(rowB, std::vector<std::string>(100, "t4561AA"));
    QCOMPARE(rowA.size(), size_t(100));
    const auto changed = std::find(rowA.begin(), rowA.end(), "t1233445566");
    QVERIFY(changed - rowA.begin() >= 50);
    QVERIFY(std::all_of(rowA.begin(), changed, [](const std::string& l) { return l == "t1233112233"; }));
    QVERIFY(std::all_of(changed, rowA.end(), [](const std::string& l) { return l == "t1233445566"; }));
    QCOMPARE(a->sent.load(), 100u);
    QCOMPARE(a->refused.load() + b->refused.load(), 0u);
}

void TestSendEngineSlcan::oneSecondOfATenMillisecondRow()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QVERIFY(connect(device));
    send::SendEngine engine(*gate_);
    auto counters = std::make_shared<send::SendCounters>();
    const auto beforeStart = std::chrono::steady_clock::now();
    engine.start(1, job(0x7FF, {0x01, 0x02}, 10, 0), counters);
    const auto afterStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(afterStart + std::chrono::seconds(1));
    const auto beforeStop = std::chrono::steady_clock::now();
    engine.stop(1);
    const auto afterStop = std::chrono::steady_clock::now();

    // Every deadline from the start to the stop was sent or, when the machine held the sending
    // thread back, counted as missed; none was made up in a burst.
    const auto deadlines = [](auto from, auto to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count() / 10 + 1;
    };
    const uint64_t sent = counters->sent.load();
    const uint64_t missed = counters->missed.load();
    QVERIFY2(sent + missed >= uint64_t(deadlines(afterStart, beforeStop)) && sent + missed <= uint64_t(deadlines(beforeStart, afterStop)),
             qPrintable(QStringLiteral("sent %1, missed %2").arg(sent).arg(missed)));
    if (missed == 0 && counters->late.load() == 0 && beforeStop - afterStart < std::chrono::milliseconds(1005))
        QVERIFY2(sent >= 99 && sent <= 101, qPrintable(QStringLiteral("sent %1").arg(sent)));
    QVERIFY(waitUntil([&] { return frameLines(device).size() >= sent; }, 5000));
    const std::vector<std::string> lines = frameLines(device);
    QCOMPARE(lines.size(), size_t(sent));
    QCOMPARE(lines, std::vector<std::string>(sent, "t7FF20102"));
    qInfo("one second at 10 ms: %llu frames on the wire, %llu deadlines missed", static_cast<unsigned long long>(sent),
          static_cast<unsigned long long>(missed));
}

void TestSendEngineSlcan::backToBackFramesAllArrive()
{
    SlcanDeviceEmulator device(SlcanPersonality::canableUpstream());
    QVERIFY(connect(device));
    send::SendEngine engine(*gate_);
    auto counters = std::make_shared<send::SendCounters>();
    engine.start(1, job(0x10, {0xBE, 0xEF}, 0, 500), counters);
    QVERIFY(waitUntil([&] { return counters->finished.load(); }, 10000));
    QVERIFY(waitUntil([&] { return frameLines(device).size() >= 500; }, 5000));
    QCOMPARE(frameLines(device), std::vector<std::string>(500, "t0102BEEF"));
    // TP also stays lit while libtravik's queue to the port is full, after a frame it did take: on a
    // loaded machine, where the device's end falls behind for a moment, the engine counts the frame
    // before such a read as refused. A refusal is never more than that here.
    QVERIFY2(counters->refused.load() <= 5, qPrintable(QString::number(counters->refused.load())));
}

void TestSendEngineSlcan::refusingAdapterCountsRefusals()
{
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    QVERIFY(connect(device));
    // The adapter refuses every frame (its transmit buffer full): a BELL for each, which libtravik
    // shows as TP.
    device.setBellToEverything(true);
    send::SendEngine engine(*gate_);
    auto counters = std::make_shared<send::SendCounters>();
    engine.start(1, job(0x321, {0x01}, 20, 10), counters);
    QVERIFY(waitUntil([&] { return counters->finished.load(); }, 10000));
    QCOMPARE(counters->sent.load(), 10u);
    // Refusals come back a little after their frames and each status read takes what came: every
    // frame but the last is seen refused unless two answers meet in one read.
    const uint64_t refused = counters->refused.load();
    QVERIFY2(refused >= 1 && refused <= 10, qPrintable(QString::number(refused)));
    // Each refused frame was sent once, not again.
    QVERIFY(waitUntil([&] { return frameLines(device).size() >= 10; }, 5000));
    QTest::qWait(50);
    QCOMPARE(frameLines(device).size(), size_t(10));
}

QTEST_GUILESS_MAIN(TestSendEngineSlcan)
#include "tst_send_engine_slcan.moc"
