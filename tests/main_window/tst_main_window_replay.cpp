// Replay from a capture window opened by the main window: Replay, Play… opens a window of its own
// that plays the capture through the main window's adapter gate, and the handlers that call the
// adapter stop it first.
#include "window_fixture.h"

#include "capture_file_writer.h"
#include "capture_window.h"
#include "log_grid_view.h"
#include "replay_controller.h"
#include "replay_window.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using travik::replay::ReplayWindow;

namespace {

// A capture of standard frames 0x100 + i, one every millisecond.
QString writeCapture(const QTemporaryDir& dir, int frames)
{
    const QString path = dir.filePath(QStringLiteral("replay.tcap"));
    CaptureFileWriter writer;
    capture_file::SegmentHeader segment;
    segment.startedAtMs = 1'700'000'000'000;
    if (!writer.create(path, segment.startedAtMs) || !writer.beginSegment(segment))
        return {};
    std::vector<TCanFrame> records;
    for (int i = 0; i < frames; ++i)
        records.push_back(travik::test::makeFrame(0x100 + uint32_t(i), {uint8_t(i)}, uint32_t(i * 10)));
    if (!writer.append(records.data(), qint64(records.size())) || !writer.finish())
        return {};
    return path;
}

struct ReplayFixture : WindowFixture {
    QTemporaryDir dir;
    CaptureWindow* capture = nullptr;
    ReplayWindow* replay = nullptr;

    explicit ReplayFixture(int frames = 3)
    {
        fake.status = 0x01;
        capture = window->openCapture(writeCapture(dir, frames));
        if (!capture)
            return;
        capture->findChild<QAction*>(QStringLiteral("replayPlayAction"))->trigger();
        replay = capture->replayWindow();
    }
    std::vector<uint32_t> sentIds() const
    {
        std::vector<uint32_t> ids;
        for (const TCanFrame& frame : fake.sentFrames)
            ids.push_back(uint32_t{frame.CobId});
        return ids;
    }
};

} // namespace

class TestMainWindowReplay : public QObject {
    Q_OBJECT

private slots:
    void playOpensAWindowThatPlaysTheCapture();
    void anotherToolsCaptureKeepsItsFlags();
    void scope_data();
    void scope();
    void handlersStopTheReplayFirst_data();
    void handlersStopTheReplayFirst();
};

void TestMainWindowReplay::playOpensAWindowThatPlaysTheCapture()
{
    ReplayFixture f;
    QVERIFY(f.capture);
    QVERIFY(f.replay);
    QVERIFY(f.replay->isVisible());
    QVERIFY(!f.replay->isModal());
    QCOMPARE(f.replay->parentWidget(), f.capture);
    for (QWidget* control : f.replay->findChildren<QWidget*>()) {
        // A spin box's own edit is read through the spin box.
        if (control->focusPolicy() != Qt::NoFocus && !qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    QVERIFY(f.fake.calls.empty());

    QVERIFY(f.replay->play());
    QTRY_VERIFY(!f.replay->controller().isRunning());
    QCOMPARE(f.sentIds(), (std::vector<uint32_t>{0x100, 0x101, 0x102}));
    QCOMPARE(f.fake.sentFrames[2].Data[0], uint8_t(2));
    QVERIFY2(f.replay->figures().contains(QStringLiteral("Sent 3, refused 0")), qPrintable(f.replay->figures()));
}

void TestMainWindowReplay::anotherToolsCaptureKeepsItsFlags()
{
    // A candump log, read on a thread of its own: Play waits for the read, then plays the frames
    // a standard connection can send and counts the others.
    WindowFixture f;
    f.fake.status = 0x01;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("(1700000000.000000) can0 123#11\n(1700000000.002000) can0 12345678#22\n"
               "(1700000000.004000) can0 456#R\n(1700000000.006000) can0 7FF#33\n");
    file.close();
    CaptureWindow* capture = f.window->openCapture(path);
    QVERIFY(capture);
    QTRY_VERIFY(capture->isLoaded());
    capture->findChild<QAction*>(QStringLiteral("replayPlayAction"))->trigger();
    ReplayWindow* replay = capture->replayWindow();
    QVERIFY(replay);
    QVERIFY(replay->play());
    QTRY_VERIFY(!replay->controller().isRunning());
    std::vector<uint32_t> ids;
    for (const TCanFrame& frame : f.fake.sentFrames)
        ids.push_back(uint32_t{frame.CobId});
    QCOMPARE(ids, (std::vector<uint32_t>{0x123, 0x7FF}));
    QVERIFY2(replay->figures().contains(QStringLiteral("skipped 2 (error frames 0, remote frames 1, other identifier type 1)")),
             qPrintable(replay->figures()));
}

void TestMainWindowReplay::scope_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("identifiers");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("errorBox");
    QTest::newRow("identifiers") << QStringLiteral("identifiersRadio") << QStringLiteral("0x101, $103-$104") << false
                                 << 3 << false;
    QTest::newRow("identifiers that do not read") << QStringLiteral("identifiersRadio") << QStringLiteral("1A0")
                                                  << false << 0 << true;
    QTest::newRow("selected rows") << QStringLiteral("selectedRowsRadio") << QString() << true << 5 << false;
    QTest::newRow("no row selected") << QStringLiteral("selectedRowsRadio") << QString() << false << 0 << true;
}

void TestMainWindowReplay::scope()
{
    QFETCH(QString, scope);
    QFETCH(QString, identifiers);
    QFETCH(bool, selectAll);
    QFETCH(int, sent);
    QFETCH(bool, errorBox);
    ReplayFixture f(5);
    QVERIFY(f.replay);
    f.replay->findChild<QRadioButton*>(scope)->setChecked(true);
    f.replay->findChild<QLineEdit*>(QStringLiteral("identifiersEdit"))->setText(identifiers);
    if (selectAll)
        f.capture->grid()->selectAll();
    QCOMPARE(f.replay->play(), !errorBox);
    QTRY_VERIFY(!f.replay->controller().isRunning());
    QCOMPARE(int(f.fake.sentFrames.size()), sent);
    QCOMPARE(f.boxes.size(), std::size_t(errorBox ? 1 : 0));
}

void TestMainWindowReplay::handlersStopTheReplayFirst_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("call");
    QTest::newRow("Can Stop") << QStringLiteral("Button8") << QStringLiteral("CanStop");
    QTest::newRow("DEINIT") << QStringLiteral("Button4") << QStringLiteral("DeInitAnalyzer");
    QTest::newRow("Init") << QStringLiteral("Button1") << QStringLiteral("InitAnalyzer");
}

void TestMainWindowReplay::handlersStopTheReplayFirst()
{
    QFETCH(QString, handler);
    QFETCH(QString, call);
    ReplayFixture f;
    QVERIFY(f.replay);
    f.fake.initResult = 1;
    f.replay->findChild<QCheckBox*>(QStringLiteral("loopCheck"))->setChecked(true);
    QVERIFY(f.replay->play());
    QTRY_VERIFY(f.replay->controller().progress().sent >= 4);
    f.click(qPrintable(handler));
    QVERIFY(!f.replay->controller().isRunning());
    const std::size_t sent = f.fake.sentFrames.size();
    QTest::qWait(20);
    QCOMPARE(f.fake.sentFrames.size(), sent);
    // No frame went out after the handler's call to the adapter.
    bool called = false;
    for (const auto& record : f.fake.calls) {
        called = called || QString::fromStdString(record.name) == call;
        QVERIFY(!(called && record.name == "SetCanFrame"));
    }
    QVERIFY(called);
}

QTEST_MAIN(TestMainWindowReplay)
#include "tst_main_window_replay.moc"
