// The replay controller on the send engine, over a scripted library behind the gate and a clock the
// test steps: when frames go out, how much of the capture is held at once, pause, stop, refusals.
#include "fake_adapter.h"
#include "fake_send_clock.h"
#include "replay_controller.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace travik;
using namespace travik::replay;

namespace {

constexpr int64_t kUs = 1'000;

struct Fixture {
    test::FakeAdapter fake;
    AdapterGate gate{fake};
    std::shared_ptr<test::FakeSendClock> clock = std::make_shared<test::FakeSendClock>();
    send::SendEngine engine{gate, clock};
    ReplayController controller{engine};
    std::vector<CaptureFrame> frames;

    Fixture() { fake.status = 0x01; }

    // Frames every intervalUs, standard identifiers 0x100 + i.
    void capture(std::initializer_list<int64_t> timesUs)
    {
        for (int64_t time : timesUs) {
            CaptureFrame frame;
            frame.time = time;
            frame.id = 0x100 + uint32_t(frames.size());
            frame.bytes = 1;
            frame.data[0] = uint8_t(frames.size());
            frames.push_back(frame);
        }
    }
    void play(ReplayOptions options = {}, double speed = 1.0)
    {
        const bool backToBack = options.backToBack;
        controller.start(std::make_unique<ReplaySchedule>(
                             frames.size(), [this](std::size_t row) { return frames.at(row); }, std::move(options)),
                         speed, backToBack);
        QVERIFY(clock->settle());
    }
    // Steps the clock, then lets the controller feed what fits.
    bool advanceUs(int64_t us)
    {
        const bool settled = clock->advanceNs(us * kUs);
        controller.poll();
        return settled && clock->settle();
    }
    std::size_t sent() const { return fake.sentFrames.size(); }
};

} // namespace

class TestReplayController : public QObject {
    Q_OBJECT

private slots:
    void sendTimes_data();
    void sendTimes();
    void feedsInBoundedBatches();
    void pauseResumeStop();
    void loopCountsPasses();
    void refusals_data();
    void refusals();
};

void TestReplayController::sendTimes_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<QVector<qint64>>("sentAtUs");
    QTest::newRow("original timing") << 1.0 << false << QVector<qint64>{0, 3'000, 10'000};
    QTest::newRow("twice as fast") << 2.0 << false << QVector<qint64>{0, 1'500, 5'000};
    QTest::newRow("slowest") << 0.1 << false << QVector<qint64>{0, 30'000, 100'000};
    QTest::newRow("back to back") << 1.0 << true << QVector<qint64>{0, 0, 0};
}

void TestReplayController::sendTimes()
{
    QFETCH(double, speed);
    QFETCH(bool, backToBack);
    QFETCH(QVector<qint64>, sentAtUs);
    Fixture f;
    f.capture({40'000, 43'000, 50'000});
    ReplayOptions options;
    options.backToBack = backToBack;
    QSignalSpy finished(&f.controller, &ReplayController::finished);
    f.play(options, speed);
    QVERIFY(f.clock->settle());
    QVector<qint64> sentAt(int(f.sent()), 0);
    for (int64_t at = 500; at <= 120'000 && sentAt.size() < 3; at += 500) {
        QVERIFY(f.advanceUs(500));
        while (sentAt.size() < int(f.sent()))
            sentAt.push_back(at);
    }
    QCOMPARE(sentAt, sentAtUs);
    QCOMPARE(uint32_t(f.fake.sentFrames[2].CobId), 0x102u);
    QCOMPARE(f.fake.sentFrames[2].Data[0], uint8_t(2));
    f.controller.poll();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!f.controller.isRunning());
    QCOMPARE(f.controller.progress().sent, 3u);
    QCOMPARE(f.controller.progress().rowsDone, size_t(3));
}

void TestReplayController::feedsInBoundedBatches()
{
    // 20,000 frames 1 ms apart, read from the capture only as the stream makes room.
    Fixture f;
    constexpr std::size_t kFrames = 20'000;
    std::size_t read = 0;
    auto frameAt = [&read](std::size_t row) {
        ++read;
        CaptureFrame frame;
        frame.time = int64_t(row) * 1000;
        frame.id = uint32_t(row % 0x800);
        return frame;
    };
    QSignalSpy finished(&f.controller, &ReplayController::finished);
    f.controller.start(std::make_unique<ReplaySchedule>(kFrames, frameAt, ReplayOptions{}), 1.0, false);
    QVERIFY(f.clock->settle());
    QVERIFY(read <= f.controller.capacity());
    QVERIFY(read < kFrames);
    while (f.controller.isRunning()) {
        QVERIFY(f.advanceUs(100'000));
        QVERIFY2(read - f.sent() <= f.controller.capacity(), qPrintable(QString::number(read - f.sent())));
        QVERIFY(f.sent() <= kFrames);
    }
    QCOMPARE(f.sent(), kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
        QCOMPARE(f.fake.sentFrames[i].CobId, uint32_t(i % 0x800));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(f.controller.progress().sent, uint64_t(kFrames));
}

void TestReplayController::pauseResumeStop()
{
    Fixture f;
    f.capture({0, 10'000, 20'000, 30'000, 40'000, 50'000});
    QSignalSpy finished(&f.controller, &ReplayController::finished);
    f.play();
    // In steps, so that no frame goes out late (which would move the stream on by its delay).
    for (int i = 0; i < 15; ++i)
        QVERIFY(f.advanceUs(1'000));
    QCOMPARE(f.sent(), size_t(2));
    f.controller.pause();
    QVERIFY(f.controller.isPaused());
    QVERIFY(f.advanceUs(100'000));
    QCOMPARE(f.sent(), size_t(2));
    // On from where it paused: the third frame 5 ms later.
    f.controller.resume();
    QVERIFY(f.advanceUs(4'000));
    QCOMPARE(f.sent(), size_t(2));
    QVERIFY(f.advanceUs(1'000));
    QCOMPARE(f.sent(), size_t(3));
    f.controller.stop();
    QVERIFY(!f.controller.isRunning());
    QVERIFY(f.advanceUs(100'000));
    QCOMPARE(f.sent(), size_t(3));
    QCOMPARE(finished.count(), 0);
    // A new Play starts from the beginning.
    f.play();
    QVERIFY(f.clock->settle());
    QCOMPARE(f.sent(), size_t(4));
    QCOMPARE(uint32_t(f.fake.sentFrames[3].CobId), 0x100u);
    QCOMPARE(f.controller.progress().sent, 1u);
}

void TestReplayController::loopCountsPasses()
{
    Fixture f;
    f.capture({0, 10'000});
    ReplayOptions options;
    options.loop = true;
    f.play(options);
    // 10 ms between passes, the capture's mean pause: a frame every 10 ms.
    for (int i = 0; i < 10; ++i)
        QVERIFY(f.advanceUs(10'000));
    QCOMPARE(f.sent(), size_t(11));
    QCOMPARE(uint32_t(f.fake.sentFrames[10].CobId), 0x100u);
    QVERIFY(f.controller.isRunning());
    QVERIFY(f.controller.progress().pass >= 6);
    f.controller.stop();
}

void TestReplayController::refusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("statusReads");
    // Frames 10 ms apart, 5 ms of clock in 1 ms steps.
    QTest::newRow("accepted") << 0x01 << false << 1 << 0 << 1;
    QTest::newRow("TP") << 0x03 << false << 1 << 1 << 1;
    QTest::newRow("no adapter") << 0xFF << false << 1 << 1 << 1;
    // Back to back: a status read after each frame; a refusal holds the next back 1 ms.
    QTest::newRow("back to back accepted") << 0x01 << true << 8 << 0 << 8;
    QTest::newRow("back to back TP") << 0x03 << true << 6 << 6 << 6;
}

void TestReplayController::refusals()
{
    QFETCH(int, status);
    QFETCH(bool, backToBack);
    QFETCH(int, sent);
    QFETCH(int, refused);
    QFETCH(int, statusReads);
    Fixture f;
    f.fake.status = uint8_t(status);
    f.capture({0, 10'000, 20'000, 30'000, 40'000, 50'000, 60'000, 70'000});
    ReplayOptions options;
    options.backToBack = backToBack;
    f.play(options);
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.advanceUs(1'000));
    QCOMPARE(int(f.sent()), sent);
    QCOMPARE(int(f.controller.progress().refused), refused);
    QCOMPARE(f.fake.count("GetStatus"), statusReads);
    QCOMPARE(int(f.controller.progress().late), 0);
    f.controller.stop();
}

QTEST_GUILESS_MAIN(TestReplayController)
#include "tst_replay_controller.moc"
