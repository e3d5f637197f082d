// The overview over the console's cyclic reading of the simulated adapter: each simulated node's mean
// period matches the period it sends at. The simulator runs on a clock moved by hand, one read
// period per tick of the cyclic reading, so the test never waits for real time.
#include "Utest.h"
#include "clock.h"
#include "overview_cells.h"
#include "overview_model.h"
#include "overview_window.h"
#include "travik_library.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kReadPeriodMs = 10;

struct Node {
    uint32_t id;
    double periodMsAt125;
};
// The simulated nodes' standard identifiers and periods at 125 kbit/s; at other rates the periods
// scale with the bit time.
constexpr Node kNodes[] = {{0x0A0, 10}, {0x0C1, 20}, {0x181, 50}, {0x281, 100}, {0x385, 250}, {0x701, 1000}};

void choose(QWidget& window, const char* name, const QString& text)
{
    auto* combo = window.findChild<QComboBox*>(QString::fromLatin1(name));
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findText(text));
    QVERIFY(combo->currentIndex() >= 0);
}

void click(QWidget& window, const char* name)
{
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY(button);
    button->click();
}

} // namespace

class TestOverviewSim : public QObject {
    Q_OBJECT

private slots:
    void meanPeriodsMatchNodes_data();
    void meanPeriodsMatchNodes();
};

void TestOverviewSim::meanPeriodsMatchNodes_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("bitRate");
    QTest::newRow("125 kbit/s") << "sim" << 125;
    QTest::newRow("1000 kbit/s, saturated") << "sim:load=100,seed=3" << 1000;
}

void TestOverviewSim::meanPeriodsMatchNodes()
{
    QFETCH(QString, port);
    QFETCH(int, bitRate);

    auto clock = std::make_shared<travik::ManualClock>();
    const std::string com1 = port.toStdString();
    travik::TravikLibrary library(
        [com1](const std::string& name) -> std::optional<std::string> {
            if (name == "TRAVIK_COM1")
                return com1;
            return std::nullopt;
        },
        clock);
    TFTest window(library);
    choose(window, "CB_ComPort", QStringLiteral("Com1"));
    choose(window, "CB_Baud", QString::number(bitRate));
    choose(window, "CB_Type", QStringLiteral("Standard"));
    click(window, "Button1"); // Init DLL
    click(window, "Button7"); // Can Start
    window.showOverview();
    window.findChild<QSpinBox*>(QStringLiteral("DBAdvSpinEdit1"))->setValue(kReadPeriodMs);
    click(window, "Button10"); // Start Read Cyclic

    // Five seconds of cyclic reading, each tick one read period after the last.
    for (int tick = 0; tick < 5000 / kReadPeriodMs; ++tick) {
        clock->advanceMilliseconds(kReadPeriodMs);
        window.Timer1Timer();
    }
    click(window, "Button11"); // Stop Read Cyclic
    QVERIFY(window.FrameCount() > 0);

    OverviewModel& model = window.overview()->model();
    model.refresh();
    QVERIFY(model.caughtUp());
    for (const Node& node : kNodes) {
        const int index = model.stats().find(node.id, false);
        QVERIFY2(index >= 0, qPrintable(QString::number(node.id, 16)));
        const IdentifierEntry& entry = model.stats().entry(index);
        QVERIFY(entry.runIntervals >= 3);
        const double expectedMs = node.periodMsAt125 * 125 / bitRate;
        const double meanMs = double(entry.lastSeen - entry.runStart) / entry.runIntervals / 10;
        QVERIFY2(std::abs(meanMs - expectedMs) <= 0.02 * expectedMs,
                 qPrintable(QStringLiteral("%1: %2 ms, expected %3 ms").arg(node.id, 0, 16).arg(meanMs).arg(expectedMs)));
        if (bitRate == 125) {
            // As the table shows it, to a tenth of a millisecond.
            bool found = false;
            for (int row = 0; row < model.rowCount(); ++row) {
                if (model.entryAt(row) != index)
                    continue;
                const double shownMs = model.index(row, OverviewCells::Period).data().toString().toDouble();
                QVERIFY(std::abs(shownMs - expectedMs) <= 0.02 * expectedMs);
                found = true;
            }
            QVERIFY(found);
        }
    }
}

QTEST_MAIN(TestOverviewSim)
#include "tst_overview_sim.moc"
