// Captures opened in a capture window: recognised by content whatever the name, read on a thread,
// their flags shown, summarised, refused with a message, cancelled, saved again and reopened.
#include "capture_file_writer.h"
#include "capture_frame_cells.h"
#include "capture_save_command.h"
#include "capture_window.h"
#include "error_box.h"
#include "frame_log_cells.h"
#include "frame_log_model.h"
#include "frame_log_writer.h"
#include "log_grid_view.h"
#include "overview_window.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

constexpr int kTypeColumn = CaptureFrameCells::kTypeColumn;

// Waits until the window has read its file; false when it closed instead.
bool waitLoaded(QPointer<CaptureWindow> window)
{
    if (window && window->isLoaded())
        return true;
    QSignalSpy spy(window.data(), &CaptureWindow::loaded);
    for (int i = 0; i < 600 && window && !window->isLoaded(); ++i)
        spy.wait(100);
    return window && window->isLoaded();
}

QString cell(CaptureWindow* window, int row, int column)
{
    return window->grid()->model()->index(row, column).data().toString();
}

// The rows' ids and types, "123 Standard", as the grid shows them.
QStringList rows(CaptureWindow* window)
{
    QStringList list;
    for (int row = 0; row < window->grid()->model()->rowCount(); ++row)
        list << cell(window, row, 2) + QLatin1Char(' ') + cell(window, row, kTypeColumn);
    return list;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray consoleCsv(const QByteArray& lines)
{
    return QByteArray("\xEF\xBB\xBFN\xC2\xB0,Time,COB-ID,Nbyte,B1,B2,B3,B4,B5,B6,B7,B8,Data (hex),Type\r\n") + lines;
}

struct Boxes {
    Boxes()
    {
        travik::setErrorBoxSink([this](const QString&, const QString& text) { texts << text; });
    }
    ~Boxes() { travik::setErrorBoxSink({}); }
    QStringList texts;
};

} // namespace

class TestCaptureWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensByContent_data();
    void opensByContent();
    void summaries_data();
    void summaries();
    void refusesOtherKinds_data();
    void refusesOtherKinds();
    void cancelsBigRead();
    void keepsAtMostTheLimit();
    void savesAndReopens_data();
    void savesAndReopens();
    void readsWhatTheLogWrites_data();
    void readsWhatTheLogWrites();
    void consoleCaptureFrames();
    void dropOpens();
    void overviewCountsCapture();

private:
    QString write(const QString& name, const QByteArray& bytes);

    QTemporaryDir folder_;
};

void TestCaptureWindow::initTestCase()
{
    QVERIFY(folder_.isValid());
    // python-can writes the same five frames in each format: a standard, an extended sent one, a
    // remote, a CAN FD and a last standard one.
    writeFile(folder_.filePath(QStringLiteral("frames.json")),
              R"([{"time": 1700000000000000, "id": 291, "extended": false, "remote": false, "error": false, "fd": false, "tx": false, "dlc": 2, "data": "1122"},
 {"time": 1700000000001000, "id": 28036591, "extended": true, "remote": false, "error": false, "fd": false, "tx": true, "dlc": 8, "data": "0102030405060708"},
 {"time": 1700000000002000, "id": 2047, "extended": false, "remote": true, "error": false, "fd": false, "tx": false, "dlc": 3, "data": ""},
 {"time": 1700000000003000, "id": 256, "extended": false, "remote": false, "error": false, "fd": true, "tx": false, "dlc": 12, "data": "000102030405060708090a0b"},
 {"time": 1700000000004000, "id": 1, "extended": false, "remote": false, "error": false, "fd": false, "tx": false, "dlc": 1, "data": "ff"}])");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(TRAVIK_PEER_WRITER), folder_.filePath(QStringLiteral("frames.json")), folder_.path()});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
    // Names that say nothing of the format: each is recognised by its content.
    for (const char* name : {"frames.log", "frames.asc", "frames.blf", "frames.trc", "frames_1_0.trc", "frames.csv"}) {
        const QString from = folder_.filePath(QLatin1String(name));
        QVERIFY(QFile::rename(from, from + QStringLiteral(".dat")));
    }
}

QString TestCaptureWindow::write(const QString& name, const QByteArray& bytes)
{
    const QString path = folder_.filePath(name);
    writeFile(path, bytes);
    return path;
}

void TestCaptureWindow::opensByContent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("rows");

    const QStringList all = {QStringLiteral("123 Standard"), QStringLiteral("1ABCDEF Extended Tx"),
                             QStringLiteral("7FF Standard remote"), QStringLiteral("001 Standard")};
    QTest::newRow("candump log") << QStringLiteral("frames.log.dat") << QStringLiteral("candump log") << all;
    QTest::newRow("ASC") << QStringLiteral("frames.asc.dat") << QStringLiteral("ASC") << all;
    QTest::newRow("BLF") << QStringLiteral("frames.blf.dat") << QStringLiteral("BLF") << all;
    QTest::newRow("CSV (python-can)") << QStringLiteral("frames.csv.dat") << QStringLiteral("CSV (python-can)")
                                      << QStringList{QStringLiteral("123 Standard"), QStringLiteral("1ABCDEF Extended"),
                                                     QStringLiteral("7FF Standard remote"), QStringLiteral("001 Standard")};
    // python-can's TRC writer leaves remote and CAN FD frames out.
    QTest::newRow("TRC 2.1") << QStringLiteral("frames.trc.dat") << QStringLiteral("TRC")
                             << QStringList{QStringLiteral("123 Standard"), QStringLiteral("1ABCDEF Extended Tx"),
                                            QStringLiteral("001 Standard")};
    QTest::newRow("TRC 1.0") << QStringLiteral("frames_1_0.trc.dat") << QStringLiteral("TRC")
                             << QStringList{QStringLiteral("123 Standard"), QStringLiteral("1ABCDEF Extended"),
                                            QStringLiteral("001 Standard")};
    QTest::newRow("CSV (travik-console)") << QStringLiteral("console.txt") << QStringLiteral("CSV (travik-console)")
                                          << QStringList{QStringLiteral("123 Standard"),
                                                         QStringLiteral("1ABCDEF Extended remote Tx"),
                                                         QStringLiteral("004 Error")};
}

void TestCaptureWindow::opensByContent()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QStringList, rows);
    write(QStringLiteral("console.txt"),
          consoleCsv("1,=\"0.000.0\",=\"123\",2,17,34,,,,,,,=\"11 22\",Standard\r\n"
                     "2,=\"1.234.567\",=\"1ABCDEF\",3,,,,,,,,,,Extended remote Tx\r\n"
                     "3,=\"2.000.0\",=\"004\",1,8,,,,,,,,=\"08\",Error\r\n"));

    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(folder_.filePath(file), nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QCOMPARE(window->format(), format);
    QVERIFY(waitLoaded(window));
    QCOMPARE(::rows(window), rows);
    QCOMPARE(window->frameCount(), size_t(rows.size()));
    QVERIFY2(window->summary().contains(QStringLiteral(": %1 frames, %2").arg(rows.size()).arg(format)),
             qPrintable(window->summary()));
    // The first frame: its cells as the log shows them, the time in microseconds.
    QCOMPARE(cell(window, 0, 0), QStringLiteral("1"));
    QCOMPARE(cell(window, 0, 1), QStringLiteral("0.000.000"));
    QCOMPARE(cell(window, 0, 3), QStringLiteral("2"));
    QCOMPARE(cell(window, 0, 4), QStringLiteral("17"));
    QCOMPARE(cell(window, 0, 6), QString());
    QCOMPARE(window->grid()->model()->headerData(kTypeColumn, Qt::Horizontal).toString(), QStringLiteral("Type"));
    const CaptureFrame second = window->frameAt(1);
    QCOMPARE(second.id, 0x1ABCDEFu);
    QVERIFY(second.has(CaptureFrame::Extended));

    // Copy takes the Type column with the rest.
    window->grid()->setCurrentIndex(window->grid()->model()->index(1, 0));
    window->grid()->copySelection();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 2);
    QVERIFY(copied[0].endsWith(QStringLiteral("\tType")));
    QVERIFY2(copied[1].startsWith(QStringLiteral("2\t")) && copied[1].contains(QStringLiteral("\t1ABCDEF\t")) &&
                 copied[1].endsWith(QStringLiteral("\t") + rows[1].section(QLatin1Char(' '), 1)),
             qPrintable(copied[1]));
}

void TestCaptureWindow::summaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("not understood, with the first line and its text")
        << QByteArray("(1.000000) can0 123#11\nnonsense here\n(2.000000) can0 123#1\n(3.000000) can0 124#22\n")
        << QStringList{QStringLiteral(": 2 frames, candump log"),
                       QStringLiteral("2 lines not understood, first at line 2: nonsense here")};
    QTest::newRow("CAN FD counted and named")
        << QByteArray("(1.000000) can0 123#11\n(2.000000) can0 100##1001122334455667788\n"
                      "(3.000000) can0 101##100\n")
        << QStringList{QStringLiteral(": 1 frame, candump log."),
                       QStringLiteral("2 CAN FD frames not shown, first at line 2: the console shows classic CAN "
                                      "frames only")};
    QTest::newRow("error frames counted")
        << QByteArray("(1.000000) can0 20000004#0000080000000000\n(2.000000) can0 123#\n"
                      "(3.000000) can0 20000080#\n")
        << QStringList{QStringLiteral(": 3 frames, candump log, 2 error frames.")};
}

void TestCaptureWindow::summaries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(write(QStringLiteral("summary.log"), bytes), nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QVERIFY(waitLoaded(window));
    const QString summary = window->summary();
    for (const QString& line : lines)
        QVERIFY2(summary.contains(line), qPrintable(summary));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("captureSummary"))->accessibleName(), summary);
    QVERIFY(!window->progressBar()->isVisibleTo(window));
}

void TestCaptureWindow::refusesOtherKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");

    QTest::newRow("text of another kind")
        << QByteArray("Dear colleague,\nhere is the trace.\n") << true
        << QStringLiteral("could not be opened: This is not a capture the console can read: it is not a travik "
                          "capture, BLF, ASC, TRC, CSV or candump log file (its first line: \"Dear colleague,\").");
    QTest::newRow("empty") << QByteArray() << true << QStringLiteral("could not be opened: The file is empty.");
    QTest::newRow("binary") << QByteArray("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10) << true
                            << QStringLiteral("(it holds binary data).");
    QTest::newRow("missing") << QByteArray() << false
                             << QStringLiteral(". Choose a capture file that exists and that you may read.");
    QTest::newRow("a folder") << QByteArray("folder") << false
                              << QStringLiteral(". Choose a capture file that exists and that you may read.");
}

void TestCaptureWindow::refusesOtherKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QString, message);
    const QString path = exists ? write(QStringLiteral("other"), bytes)
                                : bytes.isEmpty() ? folder_.filePath(QStringLiteral("none")) : folder_.path();
    Boxes boxes;
    QWidget parent;
    QCOMPARE(CaptureWindow::openAndShow(path, &parent), nullptr);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(message), qPrintable(boxes.texts[0]));
    QVERIFY(!boxes.texts[0].contains(QStringLiteral("..")));
    QVERIFY(!parent.findChild<CaptureWindow*>());
}

void TestCaptureWindow::cancelsBigRead()
{
    // Large enough that the read takes many pieces.
    const QString path = folder_.filePath(QStringLiteral("big.log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 100000; ++i)
            block += "(1700000000.000100) can0 123#1122334455667788\n";
        for (int i = 0; i < 10; ++i)
            QVERIFY(file.write(block) == block.size());
    }
    Boxes boxes;
    QWidget parent;
    QPointer<CaptureWindow> window = CaptureWindow::openAndShow(path, &parent);
    QVERIFY(window);
    QVERIFY(window->progressBar()->isVisible());
    QVERIFY(window->cancelButton()->isVisible());
    QVERIFY(!window->isLoaded());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    // The read ends, and with it the window; or it had already ended and the window shows all.
    QTRY_VERIFY_WITH_TIMEOUT(!window || window->isLoaded(), 60000);
    if (window) {
        QCOMPARE(window->frameCount(), size_t(1000000));
    }
    QVERIFY(boxes.texts.isEmpty());

    // A read left running when its window is closed ends with it.
    window = CaptureWindow::openAndShow(path, &parent);
    QVERIFY(window);
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window, 60000);

    // Read to the end, it shows every frame.
    window = CaptureWindow::openAndShow(path, &parent);
    QVERIFY(waitLoaded(window));
    QCOMPARE(window->frameCount(), size_t(1000000));
    QCOMPARE(cell(window, 999999, 0), QStringLiteral("1000000"));

    // Closed while it saves, the window ends the save first; what the save left unfinished goes.
    const QString target = folder_.filePath(QStringLiteral("unfinished.csv"));
    window->captureSaveCommand()->setFileQuestion([&](QWidget*, const QString&, const QStringList&, QString*) {
        return target;
    });
    window->captureSaveCommand()->action()->trigger();
    QVERIFY(window->captureSaveCommand()->isRunning());
    delete window.data();
    QVERIFY(boxes.texts.isEmpty());
    const QStringList left = QDir(folder_.path()).entryList({QStringLiteral("unfinished*")}, QDir::Files | QDir::Hidden);
    QVERIFY(left.isEmpty() || left == QStringList{QStringLiteral("unfinished.csv")});
}

void TestCaptureWindow::keepsAtMostTheLimit()
{
    // Frames past what the grid can place are counted, not kept.
    const QString path = write(QStringLiteral("limit.log"), "(1.000000) can0 001#\n(1.000001) can0 002#\n"
                                                            "(1.000002) can0 003#\n(1.000003) can0 004#\n");
    CaptureLoad load;
    QSignalSpy finished(&load, &CaptureLoad::finished);
    load.start(path, 3);
    QVERIFY(finished.wait(60000) || finished.size() == 1);
    const auto outcome = finished.at(0).at(0).value<CaptureLoad::Outcome>();
    QCOMPARE(outcome.result, CaptureLoad::Result::Read);
    QCOMPARE(outcome.format, QStringLiteral("candump log"));
    QCOMPARE(outcome.summary.frames, int64_t(4));
    QCOMPARE(outcome.framesNotKept, qint64(1));
    const CaptureFrameStore frames = load.takeFrames();
    QCOMPARE(frames.size(), size_t(3));
    QCOMPARE(frames.at(2).id, 3u);
    QCOMPARE(load.bytesRead(), load.bytesTotal());
}

void TestCaptureWindow::savesAndReopens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsFlags");

    QTest::newRow("candump log") << QStringLiteral("again.log") << true;
    QTest::newRow("CSV") << QStringLiteral("again.csv") << true;
    QTest::newRow("travik capture") << QStringLiteral("again.tcap") << false;
    QTest::newRow("no suffix: the chosen filter's") << QStringLiteral("again") << true;
}

void TestCaptureWindow::savesAndReopens()
{
    QFETCH(QString, name);
    QFETCH(bool, keepsFlags);
    const QString source =
        write(QStringLiteral("source.log"), "(1700000000.000000) can0 123#1122\n"
                                            "(1700000000.001500) can0 01ABCDEF#0102030405060708 T\n"
                                            "(1700000000.002300) can0 7FF#R3\n"
                                            "(1700000000.003000) can0 20000004#0000080000000000\n"
                                            "(1700000001.000000) can0 000#\n");
    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(source, nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QVERIFY(waitLoaded(window));
    CaptureSaveCommand* save = window->captureSaveCommand();
    QVERIFY(save && save->action()->isEnabled());
    const QString target = folder_.filePath(name);
    save->setFileQuestion([&](QWidget*, const QString&, const QStringList&, QString* filter) {
        *filter = CaptureSaveCommand::fileFilters().first();
        return target;
    });
    QSignalSpy finished(save, &CaptureSaveCommand::finished);
    save->action()->trigger();
    QVERIFY(finished.wait(60000) || finished.size() == 1);
    QCOMPARE(finished.at(0).at(0).value<CaptureFrameWriter::Result>(), CaptureFrameWriter::Result::Written);
    const QString saved = finished.at(0).at(1).toString();
    QCOMPARE(saved, name.contains(QLatin1Char('.')) ? target : target + QStringLiteral(".log"));

    QPointer<CaptureWindow> again = CaptureWindow::open(saved, nullptr, &error);
    QVERIFY2(again, qPrintable(error));
    std::unique_ptr<CaptureWindow> againOwner(again.data());
    QVERIFY(waitLoaded(again));
    QCOMPARE(again->frameCount(), window->frameCount());
    for (size_t i = 0; i < window->frameCount(); ++i) {
        const CaptureFrame a = window->frameAt(i);
        const CaptureFrame b = again->frameAt(i);
        if (keepsFlags) {
            QCOMPARE(b, a);
            continue;
        }
        // The console's record: identifier, length, data, the identifier type; time in 100 us.
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.bytes, a.bytes);
        QVERIFY(std::equal(std::begin(a.data), std::end(a.data), std::begin(b.data)));
        QCOMPARE(b.has(CaptureFrame::Extended), a.has(CaptureFrame::Extended) || a.has(CaptureFrame::Error));
        QCOMPARE(b.time, a.time / 100 * 100);
    }
    QCOMPARE(again->summary().contains(QStringLiteral("not understood")), false);
}

void TestCaptureWindow::readsWhatTheLogWrites_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("candump log") << int(FrameLogWriter::Format::Candump) << QStringLiteral("candump log");
    QTest::newRow("CSV") << int(FrameLogWriter::Format::Csv) << QStringLiteral("CSV (travik-console)");
}

void TestCaptureWindow::readsWhatTheLogWrites()
{
    // The log's Save Log As, read back: a standard segment, then an extended one that restarted the
    // adapter's clock a second later.
    QFETCH(int, format);
    QFETCH(QString, name);
    FrameLogModel log;
    FrameLogSegment segment;
    segment.startedAtMs = 1700000000000;
    log.beginSegment(segment);
    const TCanFrame first[2] = {{0x123, 2, {0x11, 0x22}, 5}, {0x7FF, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 12345}};
    log.appendFrames(first, 2);
    segment.firstFrame = 2;
    segment.extended = true;
    segment.startedAtMs = 1700000002000;
    log.beginSegment(segment);
    const TCanFrame second = {0x1ABCDEF, 0, {}, 0};
    log.appendFrames(&second, 1);

    FrameLogWriter::Settings settings;
    settings.format = static_cast<FrameLogWriter::Format>(format);
    for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
        settings.headers << FrameLogCells::headerText(column);
    FrameLogWriter writer(settings);
    const QString path = folder_.filePath(QStringLiteral("saved-log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::atomic<bool> cancel{false};
        QCOMPARE(writer.write(log.snapshot(), file, cancel), FrameLogWriter::Result::Written);
    }
    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(path, nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QCOMPARE(window->format(), name);
    QVERIFY(waitLoaded(window));
    QVERIFY2(!window->summary().contains(QStringLiteral("not understood")), qPrintable(window->summary()));
    QCOMPARE(::rows(window), (QStringList{QStringLiteral("123 Standard"), QStringLiteral("7FF Standard"),
                                          QStringLiteral("1ABCDEF Extended")}));
    // Times count from the first frame.
    const int64_t origin = 500;
    QCOMPARE(window->frameAt(0).time, 500 - origin);
    QCOMPARE(window->frameAt(1).time, 1234500 - origin);
    QCOMPARE(window->frameAt(2).time, 2000000 - origin);
    QCOMPARE(window->frameAt(1).data[7], uint8_t(8));
    QCOMPARE(window->frameAt(0).bytes, uint8_t(2));
}

void TestCaptureWindow::consoleCaptureFrames()
{
    // The console's own capture: opened where it lies, its frames given with the segment's type.
    const QString path = folder_.filePath(QStringLiteral("own.bin"));
    {
        CaptureFileWriter writer;
        QVERIFY(writer.create(path, 1700000000000));
        capture_file::SegmentHeader segment;
        segment.extended = false;
        segment.startedAtMs = 1700000000000;
        QVERIFY(writer.beginSegment(segment));
        TCanFrame records[2] = {{0x123, 1, {7}, 1000}, {0x124, 0, {}, 1010}};
        QVERIFY(writer.append(records, 2));
        segment.extended = true;
        segment.startedAtMs = 1700000002000;
        QVERIFY(writer.beginSegment(segment));
        TCanFrame record = {0x1ABCDEF, 2, {1, 2}, 5};
        QVERIFY(writer.append(&record, 1));
        QVERIFY(writer.finish());
    }
    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(path, nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QCOMPARE(window->format(), QStringLiteral("travik capture"));
    QVERIFY(window->isLoaded());
    QSignalSpy loaded(window.data(), &CaptureWindow::loaded);
    QVERIFY(loaded.wait(5000));
    QCOMPARE(window->frameCount(), size_t(3));
    QCOMPARE(window->frameAt(0).time, qint64(0));
    QCOMPARE(window->frameAt(1).time, qint64(1000));
    QCOMPARE(window->frameAt(1).id, 0x124u);
    QVERIFY(!window->frameAt(1).has(CaptureFrame::Extended));
    QCOMPARE(window->frameAt(2).time, qint64(2000000));
    QVERIFY(window->frameAt(2).has(CaptureFrame::Extended));
    QCOMPARE(window->frameAt(0).data[0], uint8_t(7));

    window->grid()->setCurrentIndex(window->grid()->model()->index(1, 0));
    QCOMPARE(window->selectedRows(), std::vector<size_t>{1});
    window->grid()->selectAll();
    QCOMPARE(window->selectedRows(), (std::vector<size_t>{0, 1, 2}));
}

void TestCaptureWindow::dropOpens()
{
    const QString first = write(QStringLiteral("drop1.log"), "(1.000000) can0 123#11\n");
    const QString second = write(QStringLiteral("drop2.txt"), "not a capture\n");
    Boxes boxes;
    QWidget parent;
    QPointer<CaptureWindow> window = CaptureWindow::openAndShow(first, &parent);
    QVERIFY(waitLoaded(window));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl(QStringLiteral("https://example.org/x.log"))});
    QCOMPARE(CaptureWindow::localFiles(mime.urls()), (QStringList{first, second}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    // The capture opens a second time beside the first; the other file is refused in a box.
    QCOMPARE(parent.findChildren<CaptureWindow*>().size(), 2);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].contains(QStringLiteral("drop2.txt could not be opened: This is not a capture")));

    QMimeData none;
    none.setUrls({QUrl(QStringLiteral("https://example.org/x.log"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QCoreApplication::sendEvent(window, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestCaptureWindow::overviewCountsCapture()
{
    const QString path = write(QStringLiteral("overview.log"), "(1.000000) can0 123#11\n(1.100000) can0 123#12\n"
                                                               "(1.200000) can0 00000123#13\n(1.300000) can0 7FF#R\n");
    QString error;
    QPointer<CaptureWindow> window = CaptureWindow::open(path, nullptr, &error);
    QVERIFY2(window, qPrintable(error));
    std::unique_ptr<CaptureWindow> owner(window.data());
    QVERIFY(waitLoaded(window));
    auto* overview = qobject_cast<OverviewWindow*>(window->openOverview());
    QVERIFY(overview);
    overview->refresh();
    // 123 standard, 123 extended, 7FF.
    QCOMPARE(overview->grid().model()->rowCount(), 3);
}

QTEST_MAIN(TestCaptureWindow)
#include "tst_capture_window.moc"
