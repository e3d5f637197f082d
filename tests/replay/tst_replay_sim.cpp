// A capture replayed onto libtravik's simulated adapter, which holds 16 frames while its bus is busy
// and shows a frame it refused as TP: every frame is either taken or counted refused, once, and
// those taken keep the capture's order.
#include "replay_controller.h"
#include "sim_channel.h"
#include "travik_library.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <mutex>

using namespace travik;

class TestReplaySim : public QObject {
    Q_OBJECT

private slots:
    void everyFrameTakenOrRefused_data();
    void everyFrameTakenOrRefused();
};

void TestReplaySim::everyFrameTakenOrRefused_data()
{
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("pauseUs");
    QTest::newRow("back to back") << true << 400 << 0;
    QTest::newRow("original timing") << false << 20 << 2000;
}

void TestReplaySim::everyFrameTakenOrRefused()
{
    QFETCH(bool, backToBack);
    QFETCH(int, frames);
    QFETCH(int, pauseUs);
    TravikLibrary library(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "TRAVIK_COM1")
                return std::string("sim:");
            return std::nullopt;
        },
        std::make_shared<SteadyClock>());
    AdapterGate gate(library);
    QCOMPARE(gate.InitAnalyzer(0, 125, true), 1);
    gate.CanStart();
    auto* sim = dynamic_cast<SimChannel*>(library.channel());
    QVERIFY(sim);
    std::mutex mutex;
    std::vector<uint32_t> taken;
    sim->setSendObserver([&](const BusFrame& frame, int64_t) {
        if (frame.id != 0x321 || frame.length != 8)
            return;
        uint32_t row = 0;
        std::memcpy(&row, frame.data.data(), 4);
        std::lock_guard lock(mutex);
        taken.push_back(row);
    });

    std::vector<CaptureFrame> capture(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < capture.size(); ++i) {
        capture[i].time = int64_t(i) * pauseUs;
        capture[i].id = 0x321;
        capture[i].bytes = 8;
        std::memcpy(capture[i].data, &i, 4);
    }
    send::SendEngine engine(gate);
    replay::ReplayController controller(engine);
    QSignalSpy finished(&controller, &replay::ReplayController::finished);
    replay::ReplayOptions options;
    options.backToBack = backToBack;
    controller.start(std::make_unique<replay::ReplaySchedule>(
                         capture.size(), [&capture](std::size_t row) { return capture[row]; }, options),
                     1.0, backToBack);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    gate.CanStop();
    gate.DeInitAnalyzer();

    const replay::ReplayController::Progress progress = controller.progress();
    std::lock_guard lock(mutex);
    QCOMPARE(progress.sent, uint64_t(frames));
    QCOMPARE(uint64_t(taken.size()) + progress.refused, uint64_t(frames));
    QVERIFY(std::is_sorted(taken.begin(), taken.end()));
    QVERIFY(std::adjacent_find(taken.begin(), taken.end()) == taken.end());
    if (backToBack)
        QVERIFY2(progress.refused > 0, "125 kbit/s cannot take 400 frames back to back without refusing some");
    qInfo("%zu frames taken, %llu refused", taken.size(), static_cast<unsigned long long>(progress.refused));
}

QTEST_GUILESS_MAIN(TestReplaySim)
#include "tst_replay_sim.moc"
