// The console's calls of the adapter library never overlap: the transmit list's sending thread and
// the main window's handlers, running together, meet a library that notes any two of its
// functions running at once.
#include "Utest.h"
#include "error_box.h"
#include "transmit_list_model.h"
#include "transmit_list_window.h"

#include <QAction>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Each function stays inside for a while, so that a second caller arriving meanwhile is seen.
class OverlapDetectingLibrary final : public travik::AdapterApi {
public:
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};

    int threadsSeen() const
    {
        std::lock_guard lock(mutex_);
        return int(threads_.size());
    }

    int32_t InitAnalyzer(int32_t, int32_t, bool) override { return enter(), 1; }
    bool DeInitAnalyzer() override { return enter(), true; }
    int32_t GetCanFrames(TCanFrame*) override { return enter(), 0; }
    void SetCanFrame(const TCanFrame&) override { enter(); }
    void CanStart() override { enter(); }
    void CanStop() override { enter(); }
    void Reset() override { enter(); }
    void SetFilter(const uint8_t*) override { enter(); }
    void GetFilter(uint8_t*) override { enter(); }
    uint8_t GetStatus() override { return enter(), uint8_t(0x01); }
    void SetBaudRate(int32_t, bool) override { enter(); }
    int32_t GetBusLoad() override { return enter(), 5; }
    int32_t GetVersion() override { return enter(), 100; }

private:
    void enter()
    {
        if (inside_.fetch_add(1) != 0)
            overlaps.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        calls.fetch_add(1);
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        inside_.fetch_sub(1);
    }

    std::atomic<int> inside_{0};
    mutable std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

} // namespace

class TestSerialisedCalls : public QObject {
    Q_OBJECT

private slots:
    void detectorSeesOverlappingCalls();
    void listAndWindowNeverOverlap();
};

void TestSerialisedCalls::detectorSeesOverlappingCalls()
{
    // Two threads calling the library straight, not through the gate, do overlap.
    OverlapDetectingLibrary library;
    const auto hammer = [&] {
        for (int i = 0; i < 2000 && library.overlaps.load() == 0; ++i)
            library.GetStatus();
    };
    std::thread other(hammer);
    hammer();
    other.join();
    QVERIFY(library.overlaps.load() > 0);
}

void TestSerialisedCalls::listAndWindowNeverOverlap()
{
    travik::setErrorBoxSink([](const QString&, const QString& text) { QFAIL(qPrintable(text)); });
    OverlapDetectingLibrary library;
    TFTest window(library);
    window.findChild<QAction*>(QStringLiteral("transmitListAction"))->trigger();
    TransmitListWindow* list = window.transmitList();
    travik::TransmitRow fast = TransmitListModel::defaultRow();
    fast.period = QStringLiteral("1");
    travik::TransmitRow burst = fast;
    burst.period = QStringLiteral("0");
    list->model().setTransmitRows({fast, burst});
    list->startAll();

    // Meanwhile the window reads every millisecond and its buttons are pressed over and over.
    window.findChild<QSpinBox*>(QStringLiteral("DBAdvSpinEdit1"))->setValue(1);
    window.findChild<QPushButton*>(QStringLiteral("Button10"))->click(); // Start Read Cyclic
    const char* const buttons[] = {"Button6", "Button5", "Button13", "Button12", "Button9", "Button7"};
    QElapsedTimer elapsed;
    elapsed.start();
    int windowClicks = 0;
    while (elapsed.elapsed() < 400) {
        for (const char* name : buttons) {
            window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
            ++windowClicks;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    window.findChild<QPushButton*>(QStringLiteral("Button8"))->click(); // Can Stop: the list stops first
    window.findChild<QPushButton*>(QStringLiteral("Button11"))->click();
    travik::setErrorBoxSink({});

    QCOMPARE(library.overlaps.load(), 0);
    QVERIFY(list->model().totals().sent > 100);
    QVERIFY(windowClicks > 100);
    QCOMPARE(library.threadsSeen(), 2);
}

QTEST_MAIN(TestSerialisedCalls)
#include "tst_serialised_calls.moc"
