// A short capture replayed through the console's gate and libtravik, loaded as the console loads it,
// on an emulated SLCAN adapter: the frames the adapter can send reach the wire in order, once each.
#include "emulator_waits.h"
#include "loaded_library.h"
#include "replay_controller.h"

#include <QSignalSpy>
#include <QtTest>

using namespace travik;
using namespace travik::test;

namespace {

std::vector<std::string> frameLines(const SlcanDeviceEmulator& device)
{
    std::vector<std::string> lines;
    for (const std::string& command : device.commands())
        if (!command.empty() && (command[0] == 't' || command[0] == 'T'))
            lines.push_back(command);
    return lines;
}

CaptureFrame frame(int64_t timeUs, uint32_t id, std::initializer_list<uint8_t> bytes, uint8_t flags = 0)
{
    CaptureFrame result;
    result.time = timeUs;
    result.id = id;
    result.flags = flags;
    result.bytes = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), result.data);
    return result;
}

} // namespace

class TestReplaySlcan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void captureReachesTheWireInOrder_data();
    void captureReachesTheWireInOrder();

private:
    std::unique_ptr<LoadedLibrary> library_;
    std::unique_ptr<AdapterGate> gate_;
};

void TestReplaySlcan::initTestCase()
{
    library_ = LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE);
    QVERIFY2(library_->isComplete(), library_->problem().c_str());
    gate_ = std::make_unique<AdapterGate>(*library_);
}

// Behaviour is tested here, not time bounds: the library waits patiently for the emulated adapter.
void TestReplaySlcan::init()
{
    qputenv("TRAVIK_SLCAN_ANSWER_MS", "5000");
}

void TestReplaySlcan::cleanup()
{
    gate_->DeInitAnalyzer();
    qunsetenv("TRAVIK_COM3");
    qunsetenv("TRAVIK_SLCAN_ANSWER_MS");
}

void TestReplaySlcan::captureReachesTheWireInOrder_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<QByteArray>("wire"); // the lines, blank-separated
    const QByteArray standard("t1232AABB t7FF0 t0018F1F2F3F4F5F6F7F8 t1232AABB");
    QTest::newRow("standard, original timing") << false << false << standard;
    QTest::newRow("standard, back to back") << false << true << standard;
    QTest::newRow("extended, original timing") << true << false << QByteArray("T1ABCDEF0111");
}

void TestReplaySlcan::captureReachesTheWireInOrder()
{
    QFETCH(bool, extended);
    QFETCH(bool, backToBack);
    QFETCH(QByteArray, wire);
    std::vector<std::string> expected;
    for (const QByteArray& line : wire.split(' '))
        expected.push_back(line.toStdString());
    SlcanDeviceEmulator device(SlcanPersonality::lawicelCanusb());
    qputenv("TRAVIK_COM3", QByteArray("slcan:") + device.portPath().c_str());
    QCOMPARE(gate_->InitAnalyzer(2, 500, !extended), 1);
    gate_->CanStart();
    QCOMPARE(gate_->GetStatus(), uint8_t(1));

    // 50 ms of capture: an error frame, a remote frame and an extended one among standard frames.
    const std::vector<CaptureFrame> capture{
        frame(1'000'000, 0x123, {0xAA, 0xBB}),
        frame(1'005'000, 0x080, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, CaptureFrame::Error),
        frame(1'010'000, 0x7FF, {}),
        frame(1'020'000, 0x55, {}, CaptureFrame::Remote),
        frame(1'030'000, 0x1ABCDEF0, {0x11}, CaptureFrame::Extended),
        frame(1'040'000, 0x001, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8}),
        frame(1'050'000, 0x123, {0xAA, 0xBB}),
    };
    send::SendEngine engine(*gate_);
    replay::ReplayController controller(engine);
    QSignalSpy finished(&controller, &replay::ReplayController::finished);
    replay::ReplayOptions options;
    options.extendedConnection = extended;
    options.backToBack = backToBack;
    controller.start(std::make_unique<replay::ReplaySchedule>(
                         capture.size(), [&capture](std::size_t row) { return capture[row]; }, options),
                     1.0, backToBack);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(waitUntil([&] { return frameLines(device).size() >= expected.size(); }, 5000));
    QTest::qWait(50);
    QCOMPARE(frameLines(device), expected);
    const replay::ReplayController::Progress progress = controller.progress();
    QCOMPARE(progress.sent, uint64_t(expected.size()));
    // Back to back, TP also stays lit for a moment while libtravik's queue to the port is full after
    // a frame it did take (a loaded machine): such a frame counts as refused yet reaches the wire.
    if (!backToBack)
        QCOMPARE(progress.refused, 0u);
    QCOMPARE(progress.skips.errorFrames, 1u);
    QCOMPARE(progress.skips.remoteFrames, 1u);
    QCOMPARE(progress.skips.otherType, uint64_t(extended ? 4 : 1));
}

QTEST_GUILESS_MAIN(TestReplaySlcan)
#include "tst_replay_slcan.moc"
