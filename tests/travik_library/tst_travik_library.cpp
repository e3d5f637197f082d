#include "loaded_library.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace travik;

namespace {

using Block = std::array<uint8_t, TRAVIK_FILTER_BLOCK_SIZE>;

// A receive buffer one record longer than the library may write, the last record a sentinel.
struct GuardedBuffer {
    GuardedBuffer() { std::fill(reinterpret_cast<uint8_t*>(records.data()),
                                reinterpret_cast<uint8_t*>(records.data() + records.size()), 0xA5); }
    TCanFrame* data() { return records.data(); }
    bool sentinelIntact() const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&records[TRAVIK_FRAME_BUF_LEN]);
        return std::all_of(bytes, bytes + sizeof(TCanFrame), [](uint8_t b) { return b == 0xA5; });
    }
    std::vector<TCanFrame> records = std::vector<TCanFrame>(TRAVIK_FRAME_BUF_LEN + 1);
};

TCanFrame frameToSend(uint32_t id, std::initializer_list<uint8_t> bytes)
{
    TCanFrame frame{};
    frame.CobId = id;
    frame.NByte = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), frame.Data);
    return frame;
}

} // namespace

class TestTravikLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportsEveryFunction();
    void harmlessBeforeInitAndAfterDeInit();
    void initResults_data();
    void initResults();
    void framesFlowAfterCanStart();
    void sentFrameGetsAnAnswer();
    void filterHidesIdentifier();
    void extendedConnectionStartsWithNegativeEmptyList();
    void readNeverPassesTheBuffer();
    void setBaudRateKeepsRunningAndIgnoresBadRates();

private:
    std::vector<TCanFrame> readFrames();
    // Reads until at least `count` frames have arrived (false after ten seconds: patient, so a
    // loaded machine cannot fail a behaviour test).
    bool collect(std::vector<TCanFrame>& frames, std::size_t count);
    void checkClosed();

    std::unique_ptr<LoadedLibrary> lib_;
};

void TestTravikLibrary::initTestCase()
{
    lib_ = LoadedLibrary::loadFile(TRAVIK_LIBRARY_FILE);
    QVERIFY2(lib_->isLoaded(), lib_->problem().c_str());
}

void TestTravikLibrary::init()
{
    qputenv("TRAVIK_COM1", "sim");
}

void TestTravikLibrary::cleanup()
{
    lib_->DeInitAnalyzer();
    for (int i = 1; i <= 10; ++i)
        qunsetenv(QByteArray("TRAVIK_COM" + QByteArray::number(i)).constData());
}

std::vector<TCanFrame> TestTravikLibrary::readFrames()
{
    GuardedBuffer buffer;
    const int n = lib_->GetCanFrames(buffer.data());
    if (n <= 0)
        return {};
    return std::vector<TCanFrame>(buffer.records.begin(), buffer.records.begin() + n);
}

bool TestTravikLibrary::collect(std::vector<TCanFrame>& frames, std::size_t count)
{
    QElapsedTimer timer;
    timer.start();
    while (frames.size() < count && timer.elapsed() < 10000) {
        const std::vector<TCanFrame> more = readFrames();
        frames.insert(frames.end(), more.begin(), more.end());
        if (frames.size() < count)
            QTest::qWait(10);
    }
    return frames.size() >= count;
}

void TestTravikLibrary::checkClosed()
{
    QCOMPARE(lib_->GetStatus(), uint8_t(255));
    QVERIFY(lib_->GetBusLoad() > 100);
    GuardedBuffer buffer;
    const TCanFrame before = buffer.records[0];
    QCOMPARE(lib_->GetCanFrames(buffer.data()), 0);
    QCOMPARE(std::memcmp(&before, &buffer.records[0], sizeof before), 0);
    QCOMPARE(lib_->GetCanFrames(nullptr), 0);
    lib_->SetCanFrame(frameToSend(0x123, {1}));
    lib_->CanStart();
    lib_->CanStop();
    lib_->Reset();
    lib_->SetBaudRate(500, true);
    lib_->SetFilter(nullptr);
    lib_->GetFilter(nullptr);
    Block block;
    block.fill(0x5A);
    lib_->SetFilter(block.data());
    lib_->GetFilter(block.data());
    QVERIFY(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0x5A; }));
    QCOMPARE(lib_->GetStatus(), uint8_t(255));
}

void TestTravikLibrary::exportsEveryFunction()
{
    QVERIFY2(lib_->isComplete(), lib_->problem().c_str());
    QCOMPARE(lib_->GetVersion(), 100);
}

void TestTravikLibrary::harmlessBeforeInitAndAfterDeInit()
{
    checkClosed();
    QVERIFY(lib_->DeInitAnalyzer());
    QCOMPARE(lib_->InitAnalyzer(0, 500, true), 1);
    lib_->CanStart();
    QVERIFY(lib_->DeInitAnalyzer());
    checkClosed();
    QVERIFY(lib_->DeInitAnalyzer());
}

void TestTravikLibrary::initResults_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<int>("result");

    const QByteArray com1("TRAVIK_COM1");
    QTest::newRow("sim 500 standard") << com1 << QByteArray("sim") << 0 << 500 << true << 1;
    QTest::newRow("sim 1000 extended") << com1 << QByteArray("sim:load=30,seed=5") << 0 << 1000 << false << 1;
    QTest::newRow("sim on Com10") << QByteArray("TRAVIK_COM10") << QByteArray("sim") << 9 << 10 << true << 1;
    QTest::newRow("bit rate 111") << com1 << QByteArray("sim") << 0 << 111 << true << -1;
    QTest::newRow("bit rate 0") << com1 << QByteArray("sim") << 0 << 0 << true << -1;
    QTest::newRow("bit rate 750") << com1 << QByteArray("sim") << 0 << 750 << true << -1;
    QTest::newRow("port index 10") << com1 << QByteArray("sim") << 10 << 500 << true << -2;
    QTest::newRow("port index -1") << com1 << QByteArray("sim") << -1 << 500 << true << -2;
    QTest::newRow("unreadable value") << com1 << QByteArray("bogus") << 0 << 500 << true << -2;
    QTest::newRow("bad sim option") << com1 << QByteArray("sim:load=200") << 0 << 500 << true << -2;
    QTest::newRow("bad port before bad rate") << com1 << QByteArray("bogus") << 0 << 111 << true << -2;
    QTest::newRow("device that is not there") << com1 << QByteArray("/dev/travik-no-such-port") << 0 << 500 << true << 0;
}

void TestTravikLibrary::initResults()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(int, port);
    QFETCH(int, bitRate);
    QFETCH(bool, standard);
    QFETCH(int, result);
    qputenv(variable.constData(), value);
    QCOMPARE(lib_->InitAnalyzer(port, bitRate, standard), result);
    if (result == 1) {
        QCOMPARE(lib_->GetStatus(), uint8_t(0));
        QCOMPARE(lib_->GetBusLoad(), 0);
    } else {
        checkClosed();
    }
}

void TestTravikLibrary::framesFlowAfterCanStart()
{
    QCOMPARE(lib_->InitAnalyzer(0, 500, true), 1);
    QVERIFY(readFrames().empty());
    lib_->CanStart();
    QCOMPARE(lib_->GetStatus() & 0x01, 0x01);

    std::vector<TCanFrame> frames;
    QVERIFY(collect(frames, 3));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        QVERIFY(frames[i].CobId <= 0x7FF);
        QVERIFY(frames[i].NByte <= 8);
        if (i > 0)
            QVERIFY(frames[i].Time >= frames[i - 1].Time);
    }
    const int load = lib_->GetBusLoad();
    QVERIFY2(load >= 0 && load <= 100, QByteArray::number(load).constData());

    lib_->CanStop();
    QCOMPARE(lib_->GetStatus() & 0x01, 0);
    readFrames();
    QTest::qWait(30);
    QVERIFY(readFrames().empty());
}

void TestTravikLibrary::sentFrameGetsAnAnswer()
{
    QCOMPARE(lib_->InitAnalyzer(0, 125, true), 1);
    lib_->CanStart();
    lib_->SetCanFrame(frameToSend(0x123, {0x11, 0x22, 0xFF}));
    bool answered = false;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        for (const TCanFrame& frame : readFrames()) {
            if (frame.CobId == 0x124) {
                answered = frame.NByte == 3 && frame.Data[0] == 0xEE && frame.Data[1] == 0xDD
                    && frame.Data[2] == 0x00;
            }
        }
        return answered;
    }()), 10000);
}

void TestTravikLibrary::filterHidesIdentifier()
{
    QCOMPARE(lib_->InitAnalyzer(0, 500, true), 1);
    Block block;
    block.fill(0x77);
    lib_->GetFilter(block.data());
    QVERIFY(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));

    lib_->CanStart();
    std::vector<TCanFrame> before;
    QVERIFY(collect(before, 50));
    // Hide the identifier seen most often: a filter that let it through would show it among the
    // frames read afterwards, while the other identifiers keep arriving.
    std::map<uint32_t, int> seen;
    for (const TCanFrame& frame : before)
        ++seen[uint32_t(frame.CobId)]; // a copy: the packed field is not aligned
    QVERIFY(seen.size() >= 2);
    const uint32_t hidden = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    block[hidden / 8] |= uint8_t(1u << (hidden % 8));
    lib_->SetFilter(block.data());
    Block readBack{};
    lib_->GetFilter(readBack.data());
    QVERIFY(readBack == block);
    // What was queued before the filter changed.
    while (readFrames().size() == TRAVIK_FRAME_BUF_LEN) {
    }

    std::vector<TCanFrame> after;
    QVERIFY(collect(after, 50));
    for (const TCanFrame& frame : after)
        QVERIFY2(frame.CobId != hidden, QByteArray::number(frame.CobId, 16).constData());
}

void TestTravikLibrary::extendedConnectionStartsWithNegativeEmptyList()
{
    QCOMPARE(lib_->InitAnalyzer(0, 250, false), 1);
    Block block{};
    lib_->GetFilter(block.data());
    QVERIFY(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; }));
    lib_->CanStart();
    std::vector<TCanFrame> frames;
    QVERIFY(collect(frames, 2));
    QVERIFY(std::any_of(frames.begin(), frames.end(), [](const TCanFrame& f) { return f.CobId > 0x7FF; }));
    QVERIFY(std::all_of(frames.begin(), frames.end(), [](const TCanFrame& f) { return f.CobId <= 0x1FFFFFFF; }));
}

void TestTravikLibrary::readNeverPassesTheBuffer()
{
    qputenv("TRAVIK_COM1", "sim:load=100");
    QCOMPARE(lib_->InitAnalyzer(0, 1000, true), 1);
    lib_->CanStart();
    // 30% of a second of a saturated 1000 kbit/s bus is over 3000 frames waiting.
    QTRY_VERIFY_WITH_TIMEOUT(lib_->GetBusLoad() >= 30, 20000);
    GuardedBuffer buffer;
    QCOMPARE(lib_->GetCanFrames(buffer.data()), TRAVIK_FRAME_BUF_LEN);
    QVERIFY(buffer.sentinelIntact());
    QVERIFY(lib_->GetCanFrames(buffer.data()) > 0);
    QCOMPARE(lib_->GetStatus() & 0x04, 0);
}

void TestTravikLibrary::setBaudRateKeepsRunningAndIgnoresBadRates()
{
    QCOMPARE(lib_->InitAnalyzer(0, 500, true), 1);
    lib_->CanStart();
    lib_->SetBaudRate(111, true);
    lib_->SetBaudRate(125, true);
    QCOMPARE(lib_->GetStatus() & 0x01, 0x01);
    readFrames();
    std::vector<TCanFrame> frames;
    QVERIFY(collect(frames, 1));
}

QTEST_GUILESS_MAIN(TestTravikLibrary)
#include "tst_travik_library.moc"
