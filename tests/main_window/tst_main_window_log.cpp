// "Read Data" into the frame log, the guards against out-of-contract answers, and cyclic reading.
#include "window_fixture.h"

#include "frame_log_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <new>

using travik::test::makeFrame;

Q_DECLARE_METATYPE(TCanFrame)

namespace {

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

class TestMainWindowLog : public QObject {
    Q_OBJECT

private slots:
    void readsAppend();
    void segments_data();
    void segments();
    void readOfNothing_data();
    void readOfNothing();
    void cells_data();
    void cells();
    void byteCountAboveEight();
    void countAboveBuffer();
    void countOfExactlyBuffer();
    void scrollPositionKept_data();
    void scrollPositionKept();

    void startPeriod_data();
    void startPeriod();
    void secondStartTakesNewPeriod();
    void tickReadsAndRearmsWhileOn();
    void stopLeavesExactlyOneMoreRead();
    void periodZeroNeverReads();
    void outOfMemoryKeepsLogAndTicking();
};

namespace {

std::vector<TCanFrame> numberedFrames(int count, uint32_t firstId = 0)
{
    std::vector<TCanFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(makeFrame(firstId + static_cast<uint32_t>(i), {static_cast<uint8_t>(i)}));
    return frames;
}

} // namespace

void TestMainWindowLog::readsAppend()
{
    WindowFixture f;
    f.fake.queueRead(numberedFrames(3, 0x10));
    f.fake.queueRead(numberedFrames(2, 0x20));

    f.click("Button9");
    QCOMPARE(f.log()->rowCount(), 3);
    QCOMPARE(f.window->FrameCount(), qint64(3));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.cell(row, 0), QString::number(row + 1));

    f.click("Button9");
    QCOMPARE(f.log()->rowCount(), 5);
    QCOMPARE(f.window->FrameCount(), qint64(5));
    QCOMPARE(f.cell(3, 0), QStringLiteral("4"));
    QCOMPARE(f.cell(4, 0), QStringLiteral("5"));
    QCOMPARE(f.cell(2, 2), QStringLiteral("012"));
    QCOMPARE(f.cell(4, 2), QStringLiteral("021"));
    QVERIFY(f.boxes.empty());
}

void TestMainWindowLog::segments_data()
{
    // Steps: "I<type><result>" Init DLL with type S or E answered with result 1 or 0, "B<type>" Set
    // Boudrate, "R" a read of one frame. Expected: each segment as "<first frame><S|E><r|c>", r when
    // the time stamps restart, c when they go on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("read before any Init takes the chosen type") << words("R R") << words("0Sr");
    QTest::newRow("each successful Init begins one") << words("IS1 R IE1 R R")
                                                     << words("0Sr 1Er");
    QTest::newRow("a failed Init begins none") << words("IS1 R IE0 R") << words("0Sr");
    QTest::newRow("Inits with no frame between leave the last")
        << words("IS1 IE1 IS1 R") << words("0Sr");
    QTest::newRow("Set Boudrate to the other type goes on counting")
        << words("IS1 R BE R BE R") << words("0Sr 1Ec");
    QTest::newRow("Set Boudrate to the same type begins none") << words("IE1 R BE R")
                                                               << words("0Er");
}

void TestMainWindowLog::segments()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    WindowFixture f;
    auto* type = f.find<QComboBox>("CB_Type");
    for (const QString& step : steps) {
        const QChar kind = step.at(0);
        if (kind == QLatin1Char('R')) {
            f.fake.queueRead(numberedFrames(1, 0x10));
            f.click("Button9");
            continue;
        }
        type->setCurrentIndex(step.at(1) == QLatin1Char('E') ? 1 : 0);
        if (kind == QLatin1Char('I')) {
            f.fake.initResult = step.at(2).digitValue();
            f.click("Button1");
        } else {
            f.click("Button2");
        }
    }
    QStringList segments;
    const FrameLogSnapshot logged = f.window->frameLog().snapshot();
    for (const FrameLogSegment& segment : logged.segments())
        segments << QString::number(segment.firstFrame) + (segment.extended ? QLatin1Char('E') : QLatin1Char('S'))
                        + (segment.timeRestarted ? QLatin1Char('r') : QLatin1Char('c'));
    QCOMPARE(segments, expected);
}

void TestMainWindowLog::readOfNothing_data()
{
    QTest::addColumn<int>("logged"); // frames read before
    QTest::addColumn<int>("count");  // what GetCanFrames then answers
    QTest::newRow("0 at start") << 0 << 0;
    QTest::newRow("-1 at start") << 0 << -1;
    QTest::newRow("int32 min at start") << 0 << INT_MIN;
    QTest::newRow("0 after frames") << 2 << 0;
    QTest::newRow("-1 after frames") << 2 << -1;
}

void TestMainWindowLog::readOfNothing()
{
    QFETCH(int, logged);
    QFETCH(int, count);
    WindowFixture f;
    if (logged > 0) {
        f.fake.queueRead(numberedFrames(logged));
        f.click("Button9");
    }
    // Stale records in the buffer must not be logged for a count of 0 or below.
    f.fake.queueRead(numberedFrames(5), count);
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), qint64(logged));
    QCOMPARE(f.log()->rowCount(), logged);
    QVERIFY(f.boxes.empty());
}

void TestMainWindowLog::cells_data()
{
    QTest::addColumn<TCanFrame>("frame");
    QTest::addColumn<QStringList>("texts"); // columns 1 to 11

    QTest::newRow("0x1F, 0A FF") << makeFrame(0x1F, {0x0A, 0xFF}, 123456)
                                 << QStringList{QStringLiteral("12.345.6"), QStringLiteral("01F"), QStringLiteral("2"),
                                                QStringLiteral("10"), QStringLiteral("255"), {}, {}, {}, {}, {}, {}};
    // A byte beyond NByte is not shown.
    TCanFrame noData = makeFrame(0x18FF00A5, {0xEE}, 50);
    noData.NByte = 0;
    QTest::newRow("extended, no data") << noData
                                       << QStringList{QStringLiteral("0.005.0"), QStringLiteral("18FF00A5"),
                                                      QStringLiteral("0"), {}, {}, {}, {}, {}, {}, {}, {}};
    QTest::newRow("8 bytes, time max") << makeFrame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, 4294967295u)
                                       << QStringList{QStringLiteral("429496.729.5"), QStringLiteral("7FF"),
                                                      QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("2"),
                                                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                                      QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

void TestMainWindowLog::cells()
{
    QFETCH(TCanFrame, frame);
    QFETCH(QStringList, texts);
    WindowFixture f;
    f.fake.queueRead({frame});
    f.click("Button9");
    QCOMPARE(f.cell(0, 0), QStringLiteral("1"));
    for (int column = 1; column < 12; ++column)
        QCOMPARE(f.cell(0, column), texts[column - 1]);
}

void TestMainWindowLog::byteCountAboveEight()
{
    WindowFixture f;
    TCanFrame frame = makeFrame(0x100, {11, 12, 13, 14, 15, 16, 17, 18}, 0);
    frame.NByte = 200;
    f.fake.queueRead({frame});
    f.click("Button9");
    QCOMPARE(f.cell(0, 3), QStringLiteral("200"));
    QCOMPARE(f.cell(0, 4), QStringLiteral("11"));
    QCOMPARE(f.cell(0, 11), QStringLiteral("18"));
}

void TestMainWindowLog::countAboveBuffer()
{
    WindowFixture f;
    f.window->show();
    // A faulty library claims more than the 2000 records the buffer holds: only those are read
    // (the sanitizer build would catch a read past the buffer), and the user is told once.
    f.fake.queueRead(numberedFrames(2000), 2500);
    f.fake.queueRead(numberedFrames(2000), 100000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reported 2500 frames")));
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), qint64(2000));
    QCOMPARE(f.cell(1999, 2), QStringLiteral("7CF"));
    QCOMPARE(f.boxes.size(), size_t(1));
    QCOMPARE(f.boxes[0].caption, QCoreApplication::applicationName());
    QVERIFY2(f.boxes[0].text.contains(QStringLiteral("2500")) && f.boxes[0].text.contains(QStringLiteral("2000")),
             qPrintable(f.boxes[0].text));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("100000")));
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), qint64(4000));
    QCOMPARE(f.boxes.size(), size_t(1));
}

void TestMainWindowLog::countOfExactlyBuffer()
{
    WindowFixture f;
    f.fake.queueRead(numberedFrames(2000));
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), qint64(2000));
    QVERIFY(f.boxes.empty());
}

void TestMainWindowLog::scrollPositionKept_data()
{
    QTest::addColumn<QString>("position");
    QTest::newRow("top") << QStringLiteral("top");
    QTest::newRow("middle") << QStringLiteral("middle");
    QTest::newRow("end") << QStringLiteral("end");
}

void TestMainWindowLog::scrollPositionKept()
{
    QFETCH(QString, position);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* grid = f.find<LogGridView>("SG");
    QScrollBar* bar = grid->verticalScrollBar();

    f.fake.queueRead(numberedFrames(100));
    f.click("Button9");
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 0);
    const int value = position == QStringLiteral("top") ? 0
                      : position == QStringLiteral("middle") ? bar->maximum() / 2
                                                             : bar->maximum();
    bar->setValue(value);
    const int maximum = bar->maximum();

    f.fake.queueRead(numberedFrames(50));
    f.click("Button9");
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > maximum);
    QCOMPARE(bar->value(), value);
}

void TestMainWindowLog::startPeriod_data()
{
    QTest::addColumn<QString>("text"); // the spin box's text
    QTest::addColumn<int>("interval"); // 0: no timer armed

    QTest::newRow("1000") << QStringLiteral("1000") << 1000;
    QTest::newRow("250") << QStringLiteral("250") << 250;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("negative") << QStringLiteral("-5") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("not a number") << QStringLiteral("-") << 0;
}

void TestMainWindowLog::startPeriod()
{
    QFETCH(QString, text);
    QFETCH(int, interval);
    WindowFixture f;
    auto* spin = f.find<QSpinBox>("DBAdvSpinEdit1");
    // The text as typed, whatever the last valid value was.
    spin->findChild<QLineEdit*>()->setText(text);
    QCOMPARE(spin->text(), text);

    f.click("Button10");

    auto* timer = f.find<QTimer>("Timer1");
    QVERIFY(f.window->CyclicOn);
    QCOMPARE(timer->isActive(), interval > 0);
    if (interval > 0) {
        QCOMPARE(timer->interval(), interval);
        QVERIFY(timer->isSingleShot());
    }
    QVERIFY(f.fake.calls.empty());
}

void TestMainWindowLog::secondStartTakesNewPeriod()
{
    WindowFixture f;
    auto* spin = f.find<QSpinBox>("DBAdvSpinEdit1");
    auto* timer = f.find<QTimer>("Timer1");
    f.click("Button10");
    f.click("Button11"); // stopping: armed, flag cleared
    spin->setValue(250);
    f.click("Button10");
    QVERIFY(f.window->CyclicOn);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 250);
    // A period of 0 now disarms it, the flag still set.
    spin->setValue(0);
    f.click("Button10");
    QVERIFY(f.window->CyclicOn);
    QVERIFY(!timer->isActive());
}

void TestMainWindowLog::tickReadsAndRearmsWhileOn()
{
    WindowFixture f;
    auto* timer = f.find<QTimer>("Timer1");
    f.click("Button10");
    f.fake.queueRead(numberedFrames(3));
    f.fake.queueRead(numberedFrames(2));

    f.window->Timer1Timer();
    QCOMPARE(f.window->FrameCount(), qint64(3));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);

    f.click("Button11");
    QVERIFY(timer->isActive()); // Stop clears the flag only
    f.window->Timer1Timer();
    QCOMPARE(f.window->FrameCount(), qint64(5));
    QVERIFY(!timer->isActive());
    QCOMPARE(f.fake.count("GetCanFrames"), 2);
}

void TestMainWindowLog::stopLeavesExactlyOneMoreRead()
{
    WindowFixture f;
    auto* timer = f.find<QTimer>("Timer1");
    f.find<QSpinBox>("DBAdvSpinEdit1")->setValue(2);
    f.click("Button10");
    QTRY_VERIFY(f.fake.count("GetCanFrames") >= 2);

    f.click("Button11");
    const int readsAtStop = f.fake.count("GetCanFrames");
    QTRY_VERIFY(!timer->isActive());
    QTest::qWait(30);
    QCOMPARE(f.fake.count("GetCanFrames"), readsAtStop + 1);
}

void TestMainWindowLog::periodZeroNeverReads()
{
    WindowFixture f;
    f.find<QSpinBox>("DBAdvSpinEdit1")->setValue(0);
    f.click("Button10");
    QTest::qWait(30);
    QVERIFY(f.window->CyclicOn);
    QCOMPARE(f.fake.count("GetCanFrames"), 0);
}

void TestMainWindowLog::outOfMemoryKeepsLogAndTicking()
{
    WindowFixture f;
    auto* log = qobject_cast<FrameLogModel*>(f.log());
    QVERIFY(log);
    // Memory for the first chunk of records only.
    int chunks = 0;
    log->setChunkAllocator([&chunks] {
        if (++chunks > 1)
            throw std::bad_alloc();
        return FrameLogStore::Chunk(new TCanFrame[FrameLogStore::kChunkRecords]);
    });
    const int fullReads = static_cast<int>(FrameLogStore::kChunkRecords / TRAVIK_FRAME_BUF_LEN);
    for (int read = 0; read < fullReads; ++read) {
        f.fake.queueRead(numberedFrames(TRAVIK_FRAME_BUF_LEN));
        f.click("Button9");
    }
    const qint64 logged = f.window->FrameCount();
    QVERIFY(f.boxes.empty());

    // The next read needs a second chunk: a tick reports it, keeps the log and re-arms.
    f.click("Button10");
    f.fake.queueRead(numberedFrames(TRAVIK_FRAME_BUF_LEN, 0x100));
    f.window->Timer1Timer();
    QVERIFY(f.find<QTimer>("Timer1")->isActive());
    QCOMPARE(f.window->FrameCount(), logged);
    QCOMPARE(f.log()->rowCount(), static_cast<int>(logged));
    QCOMPARE(f.cell(static_cast<int>(logged) - 1, 0), QString::number(logged));
    QCOMPARE(f.boxes.size(), size_t(1));
    QVERIFY2(f.boxes[0].text.contains(QStringLiteral("Memory ran out")) &&
                 f.boxes[0].text.contains(QString::number(logged)),
             qPrintable(f.boxes[0].text));

    // Told once; once memory is there again, logging goes on.
    f.fake.queueRead(numberedFrames(TRAVIK_FRAME_BUF_LEN));
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), logged);
    QCOMPARE(f.boxes.size(), size_t(1));
    chunks = -100;
    f.fake.queueRead(numberedFrames(TRAVIK_FRAME_BUF_LEN, 0x200));
    f.click("Button9");
    QCOMPARE(f.window->FrameCount(), logged + TRAVIK_FRAME_BUF_LEN);
    QCOMPARE(f.cell(static_cast<int>(logged), 2), QStringLiteral("200"));
    f.click("Button11");
}

QTEST_MAIN(TestMainWindowLog)
#include "tst_main_window_log.moc"
