// Saving the frame log: the candump and CSV lines the writer makes, times and identifier types
// across the log's segments, a device that fails, cancelling, the threaded save that leaves no
// partial file, and both files read back by python-can and Python's csv module.
#include "frame_log_export.h"
#include "frame_log_model.h"
#include "frame_log_writer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

Q_DECLARE_METATYPE(TCanFrame)

namespace {

TCanFrame frame(uint32_t cobId, std::vector<uint8_t> data, uint32_t time, int nByte = -1)
{
    TCanFrame f;
    std::memset(&f, 0x5A, sizeof f);
    f.CobId = cobId;
    f.NByte = static_cast<uint8_t>(nByte >= 0 ? nByte : static_cast<int>(data.size()));
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), f.Data);
    f.Time = time;
    return f;
}

const QStringList kHeaders{QStringLiteral("N\u00B0"), QStringLiteral("Time"), QStringLiteral("COB-ID"),
                           QStringLiteral("Nbyte"), QStringLiteral("B1"),   QStringLiteral("B2"),
                           QStringLiteral("B3"),    QStringLiteral("B4"),   QStringLiteral("B5"),
                           QStringLiteral("B6"),    QStringLiteral("B7"),   QStringLiteral("B8")};

// A log holding the frames, with the console's header texts, logged after an Init DLL of the type.
struct Log {
    explicit Log(const std::vector<TCanFrame>& frames, bool extended = false)
    {
        for (int column = 0; column < kHeaders.size(); ++column)
            model.setHeaderText(column, kHeaders[column]);
        FrameLogSegment segment;
        segment.extended = extended;
        model.beginSegment(segment);
        model.appendFrames(frames.data(), static_cast<int>(frames.size()));
    }
    FrameLogModel model;
};

FrameLogWriter::Settings settings(FrameLogWriter::Format format)
{
    FrameLogWriter::Settings s;
    s.format = format;
    s.headers = kHeaders;
    return s;
}

QByteArray written(const std::vector<TCanFrame>& frames, FrameLogWriter::Format format, bool extended)
{
    Log log(frames, extended);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::atomic<bool> cancel{false};
    FrameLogWriter writer(settings(format));
    if (writer.write(log.model.snapshot(), buffer, cancel) != FrameLogWriter::Result::Written)
        qFatal("the writer failed on a buffer");
    return buffer.data();
}

// Takes the first `room` bytes, then refuses every write as a full disk does.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

std::vector<TCanFrame> manyFrames(int count)
{
    std::vector<TCanFrame> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        frames.push_back(frame(static_cast<uint32_t>(i % 0x800), {static_cast<uint8_t>(i), 0x11}, static_cast<uint32_t>(i)));
    return frames;
}

FrameLogExport::Outcome runExport(FrameLogExport& job, const FrameLogSnapshot& frames, const QString& path,
                                  FrameLogWriter::Format format, bool cancelAtOnce = false)
{
    QSignalSpy finished(&job, &FrameLogExport::finished);
    if (!job.start(frames, path, settings(format)))
        qFatal("a save was still running");
    if (cancelAtOnce)
        job.cancel();
    if (!finished.wait(60000))
        qFatal("the save did not finish");
    return finished.first().first().value<FrameLogExport::Outcome>();
}

// The cells of the first sheet of a flat OpenDocument spreadsheet: each as "<value type>:<text>",
// the value type empty for an empty cell.
QList<QStringList> spreadsheetCells(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    QList<QStringList> rows;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("table-row")) {
            rows.append(QStringList());
        } else if (xml.name() == QLatin1String("table-cell") && !rows.isEmpty()) {
            const QString type = xml.attributes().value(office, QStringLiteral("value-type")).toString();
            const int repeated = std::max(1, xml.attributes().value(table, QStringLiteral("number-columns-repeated")).toInt());
            // The file is indented: the text is what stands between the blanks around it.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            for (int i = 0; i < std::min(repeated, 64); ++i)
                rows.last().append(type + QLatin1Char(':') + text);
        }
    }
    return rows;
}

} // namespace


class TestLogExport : public QObject {
    Q_OBJECT

private slots:
    void candumpLines_data();
    void candumpLines();
    void csvLines();
    void failingDevice();
    void cancelStopsWriting();
    void saveWritesWholeFile_data();
    void saveWritesWholeFile();
    void unwritableFolderLeavesNoFile();
    void cancelledSaveLeavesNoFile();
    void readBackByPythonCanAndCsv();
    void acrossSegments_data();
    void acrossSegments();
    void spreadsheetKeepsTextColumns_data();
    void spreadsheetKeepsTextColumns();
};

void TestLogExport::candumpLines_data()
{
    QTest::addColumn<TCanFrame>("record");
    QTest::addColumn<bool>("extended"); // the identifier type at Init DLL
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("standard") << frame(0x7F, {0x0A, 0xFF}, 123456) << false
                              << QByteArray("(0000000012.345600) can0 07F#0AFF\n");
    QTest::newRow("extended connection, small id") << frame(0x7F, {1}, 0) << true
                                                   << QByteArray("(0000000000.000000) can0 0000007F#01\n");
    QTest::newRow("extended") << frame(0x18FF00A5, {1, 2, 3, 4, 5, 6, 7, 8}, 4294967295U) << true
                              << QByteArray("(0000429496.729500) can0 18FF00A5#0102030405060708\n");
    QTest::newRow("id above 11 bits on a standard connection")
        << frame(0x800, {}, 10) << false << QByteArray("(0000000000.001000) can0 00000800#\n");
    QTest::newRow("bits above 29 not written") << frame(0xFFFFFFFF, {}, 1) << true
                                               << QByteArray("(0000000000.000100) can0 1FFFFFFF#\n");
    QTest::newRow("no data") << frame(0x123, {9}, 50, 0) << false << QByteArray("(0000000000.005000) can0 123#\n");
    QTest::newRow("NByte 12: the record's 8") << frame(0x1, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 12) << false
                                              << QByteArray("(0000000000.000000) can0 001#0102030405060708\n");
}

void TestLogExport::candumpLines()
{
    QFETCH(TCanFrame, record);
    QFETCH(bool, extended);
    QFETCH(QByteArray, line);
    QCOMPARE(written({record}, FrameLogWriter::Format::Candump, extended), line);
}

void TestLogExport::csvLines()
{
    const QByteArray csv = written({frame(0x1F, {0x0A, 0xFF}, 123456), frame(0x18FF00A5, {}, 123457, 0),
                                    frame(0x1E3, {0x12}, 4294967295U), frame(0x100, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 200)},
                                   FrameLogWriter::Format::Csv, false);
    // Times, identifiers and hexadecimal data as formulas that give the text.
    QCOMPARE(csv, QByteArray("\xEF\xBB\xBF"
                             "N\xC2\xB0,Time,COB-ID,Nbyte,B1,B2,B3,B4,B5,B6,B7,B8,Data (hex),Type\r\n"
                             "1,=\"12.345.6\",=\"01F\",2,10,255,,,,,,,=\"0A FF\",Standard\r\n"
                             "2,=\"12.345.7\",=\"18FF00A5\",0,,,,,,,,,,Extended\r\n"
                             "3,=\"429496.729.5\",=\"1E3\",1,18,,,,,,,,=\"12\",Standard\r\n"
                             "4,=\"429496.729.6\",=\"100\",200,1,2,3,4,5,6,7,8,=\"01 02 03 04 05 06 07 08\",Standard\r\n"));
}

void TestLogExport::failingDevice()
{
    Log log(manyFrames(300000));
    for (qint64 room : {qint64(0), qint64(10), qint64(5'000'000)}) {
        FullDevice device(room);
        std::atomic<bool> cancel{false};
        FrameLogWriter writer(settings(FrameLogWriter::Format::Csv));
        QCOMPARE(writer.write(log.model.snapshot(), device, cancel), FrameLogWriter::Result::Failed);
        QCOMPARE(writer.errorString(), QStringLiteral("No space left on device"));
    }
}

void TestLogExport::cancelStopsWriting()
{
    Log log(manyFrames(300000));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::atomic<bool> cancel{true};
    std::atomic<qint64> count{0};
    FrameLogWriter writer(settings(FrameLogWriter::Format::Candump));
    QCOMPARE(writer.write(log.model.snapshot(), buffer, cancel, &count), FrameLogWriter::Result::Cancelled);
    QVERIFY(count < 300000);
}

void TestLogExport::saveWritesWholeFile_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("candump") << int(FrameLogWriter::Format::Candump);
    QTest::newRow("csv") << int(FrameLogWriter::Format::Csv);
}

void TestLogExport::saveWritesWholeFile()
{
    QFETCH(int, format);
    // More than one chunk of records and more than one write buffer.
    Log log(manyFrames(150000));
    const FrameLogSnapshot frames = log.model.snapshot();
    // Frames logged after the save began are not in the file.
    const auto later = manyFrames(10);
    log.model.appendFrames(later.data(), 10);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log"));
    FrameLogExport job;
    const FrameLogExport::Outcome outcome = runExport(job, frames, path, FrameLogWriter::Format(format));
    QCOMPARE(int(outcome.result), int(FrameLogWriter::Result::Written));
    QCOMPARE(outcome.frames, qint64(150000));
    QCOMPARE(job.framesWritten(), qint64(150000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const bool csv = FrameLogWriter::Format(format) == FrameLogWriter::Format::Csv;
    QCOMPARE(content.count('\n'), 150000 + (csv ? 1 : 0));
    QVERIFY(content.endsWith(csv ? QByteArray("150000,=\"14.999.9\",=\"1EF\",2,239,17,,,,,,,=\"EF 11\",Standard\r\n")
                                 : QByteArray("(0000000014.999900) can0 1EF#EF11\n")));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("log")});
}

void TestLogExport::unwritableFolderLeavesNoFile()
{
    Log log(manyFrames(10));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/log.csv"));
    FrameLogExport job;
    const FrameLogExport::Outcome outcome = runExport(job, log.model.snapshot(), path, FrameLogWriter::Format::Csv);
    QCOMPARE(int(outcome.result), int(FrameLogWriter::Result::Failed));
    QVERIFY2(outcome.error.contains(QDir::toNativeSeparators(folder.filePath(QStringLiteral("missing")))),
             qPrintable(outcome.error));
    QVERIFY(!QFile::exists(path));
}

void TestLogExport::cancelledSaveLeavesNoFile()
{
    Log log(manyFrames(300000));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.log"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier capture\n");
    }
    FrameLogExport job;
    const FrameLogExport::Outcome outcome =
        runExport(job, log.model.snapshot(), path, FrameLogWriter::Format::Candump, true);
    QCOMPARE(int(outcome.result), int(FrameLogWriter::Result::Cancelled));
    // The file that was there is untouched, and no temporary file is left beside it.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier capture\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("log.log")});
}

void TestLogExport::readBackByPythonCanAndCsv()
{
    // Three segments: an Init DLL on a standard connection, whose stamps wrap; an Init on an
    // extended one, 10 s later by the wall clock but before the last stamp; a Set Boudrate back to
    // standard, which goes on counting.
    struct Logged {
        TCanFrame frame;
        double seconds;
        const char* time;
        bool extended;
    };
    const std::vector<Logged> logged{
        {frame(0x7F, {0x0A, 0xFF}, 123456), 12.3456, "12.345.6", false},
        {frame(0x123, {}, 4294967295U, 0), 429496.7295, "429496.729.5", false},
        {frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, 999), 429496.8295, "429496.829.5", false},
        {frame(0x800, {0x80}, 1000), 429496.8296, "429496.829.6", true},
        {frame(0x7F, {0x01}, 10001), 429497.8297, "429497.829.7", true},
        {frame(0x1FFFFFFF, {0xDE, 0xAD}, 20000, 12), 429498.8296, "429498.829.6", true},
        {frame(0x1E3, {0x12}, 30000), 429499.8296, "429499.829.6", false},
    };
    FrameLogModel model;
    for (int column = 0; column < kHeaders.size(); ++column)
        model.setHeaderText(column, kHeaders[column]);
    const FrameLogSegment segments[] = {{0, false, 1000, true}, {0, true, 11000, true}, {0, false, 0, false}};
    const size_t firstOf[] = {0, 4, 6};
    for (size_t i = 0; i < logged.size(); ++i) {
        for (size_t s = 0; s < 3; ++s) {
            if (firstOf[s] == i)
                model.beginSegment(segments[s]);
        }
        model.appendFrames(&logged[i].frame, 1);
    }

    QTemporaryDir folder;
    const QString candumpPath = folder.filePath(QStringLiteral("log.log"));
    const QString csvPath = folder.filePath(QStringLiteral("log.csv"));
    FrameLogExport job;
    QCOMPARE(int(runExport(job, model.snapshot(), candumpPath, FrameLogWriter::Format::Candump).result),
             int(FrameLogWriter::Result::Written));
    QCOMPARE(int(runExport(job, model.snapshot(), csvPath, FrameLogWriter::Format::Csv).result),
             int(FrameLogWriter::Result::Written));

    // The frames, and the CSV cells as the grid shows them, with the log's time and each frame's type.
    QJsonArray expectedFrames;
    QJsonArray expectedCsv;
    QJsonArray header = QJsonArray::fromStringList(kHeaders);
    header.append(FrameLogWriter::hexDataHeader());
    header.append(FrameLogWriter::typeHeader());
    expectedCsv.append(header);
    for (int row = 0; row < static_cast<int>(logged.size()); ++row) {
        const Logged& l = logged[static_cast<size_t>(row)];
        const int bytes = std::min<int>(l.frame.NByte, 8);
        const QByteArray data(reinterpret_cast<const char*>(l.frame.Data), bytes);
        expectedFrames.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(l.frame.CobId)},
                                          {QStringLiteral("extended"), l.extended},
                                          {QStringLiteral("data"), QString::fromLatin1(data.toHex().toUpper())},
                                          {QStringLiteral("time"), l.seconds}});
        QJsonArray cells;
        for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
            cells.append(column == 1 ? QString::fromLatin1(l.time) : model.index(row, column).data().toString());
        cells.append(QString::fromLatin1(data.toHex(' ').toUpper()));
        cells.append(l.extended ? QStringLiteral("Extended") : QStringLiteral("Standard"));
        expectedCsv.append(cells);
    }
    const QString expectedPath = folder.filePath(QStringLiteral("expected.json"));
    QFile expected(expectedPath);
    QVERIFY(expected.open(QIODevice::WriteOnly));
    expected.write(QJsonDocument(QJsonObject{{QStringLiteral("frames"), expectedFrames},
                                             {QStringLiteral("csv"), expectedCsv}})
                       .toJson());
    expected.close();

    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TRAVIK_LOG_READER), candumpPath, csvPath, expectedPath});
    QVERIFY2(reader.waitForFinished(60000), "the Python reader did not finish");
    const QByteArray output = reader.readAll();
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, output.constData());
}

// Steps: "S@<ms>" or "E@<ms>" an Init DLL (standard or extended) at that wall-clock time, "S+" or
// "E+" a Set Boudrate to that type (the stamps go on counting), "<hex id>:<stamp>" a frame.
// Expected, per frame: "<time as the grid writes it> <S|E> <hex id>".
void TestLogExport::acrossSegments_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    const auto words = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };

    QTest::newRow("one segment, times as stamped") << words("S@1000 123:10000 124:20000")
                                                   << QStringList{QStringLiteral("1.000.0 S 123"),
                                                                  QStringLiteral("2.000.0 S 124")};
    QTest::newRow("stamp wraps within a segment")
        << words("E@0 1:4294967000 2:1000 3:5000")
        << QStringList{QStringLiteral("429496.700.0 E 001"), QStringLiteral("429496.829.6 E 002"),
                       QStringLiteral("429497.229.6 E 003")};
    QTest::newRow("Init again starts at its wall-clock offset")
        << words("S@1000 100:50000 E@11000 100:20000")
        << QStringList{QStringLiteral("5.000.0 S 100"), QStringLiteral("12.000.0 E 100")};
    QTest::newRow("Init sooner than the last frame starts at that frame")
        << words("S@0 7:50000 S@2000 8:1000")
        << QStringList{QStringLiteral("5.000.0 S 007"), QStringLiteral("5.100.0 S 008")};
    QTest::newRow("wall clock set back") << words("S@10000 7:10000 S@0 8:10000")
                                         << QStringList{QStringLiteral("1.000.0 S 007"), QStringLiteral("2.000.0 S 008")};
    QTest::newRow("Set Boudrate goes on counting, across a wrap")
        << words("S@0 7F:4294967000 E+ 7F:1000 S+ 7F:2000")
        << QStringList{QStringLiteral("429496.700.0 S 07F"), QStringLiteral("429496.829.6 E 07F"),
                       QStringLiteral("429496.929.6 S 07F")};
    QTest::newRow("Set Boudrate, then Init") << words("S@0 1:30000 E+ 2:40000 S@100000 3:0")
                                             << QStringList{QStringLiteral("3.000.0 S 001"),
                                                            QStringLiteral("4.000.0 E 002"),
                                                            QStringLiteral("100.000.0 S 003")};
    QTest::newRow("standard id above 0x7FF is extended") << words("S@0 800:0")
                                                         << QStringList{QStringLiteral("0.000.0 E 800")};
    QTest::newRow("frames before any segment") << words("7F:10 S@0 7F:20")
                                               << QStringList{QStringLiteral("0.001.0 S 07F"),
                                                              QStringLiteral("0.003.0 S 07F")};
}

void TestLogExport::acrossSegments()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    FrameLogModel model;
    for (int column = 0; column < kHeaders.size(); ++column)
        model.setHeaderText(column, kHeaders[column]);
    for (const QString& step : steps) {
        if (step.contains(QLatin1Char(':'))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            const TCanFrame f = frame(parts[0].toUInt(nullptr, 16), {}, parts[1].toUInt());
            model.appendFrames(&f, 1);
            continue;
        }
        FrameLogSegment segment;
        segment.extended = step.startsWith(QLatin1Char('E'));
        segment.timeRestarted = step.at(1) == QLatin1Char('@');
        segment.startedAtMs = segment.timeRestarted ? step.mid(2).toLongLong() : 0;
        model.beginSegment(segment);
    }

    QByteArray candump;
    QByteArray csv = "\xEF\xBB\xBFN\xC2\xB0,Time,COB-ID,Nbyte,B1,B2,B3,B4,B5,B6,B7,B8,Data (hex),Type\r\n";
    for (int i = 0; i < expected.size(); ++i) {
        const QStringList parts = expected[i].split(QLatin1Char(' '));
        const QStringList time = parts[0].split(QLatin1Char('.'));
        const bool extended = parts[1] == QStringLiteral("E");
        const QString seconds = time[0].rightJustified(10, QLatin1Char('0'));
        const QString micro = time[1] + time[2] + QStringLiteral("00");
        const QString id = extended ? parts[2].rightJustified(8, QLatin1Char('0')) : parts[2];
        candump += QStringLiteral("(%1.%2) can0 %3#\n").arg(seconds, micro, id).toLatin1();
        csv += QStringLiteral("%1,=\"%2\",=\"%3\",0,,,,,,,,,,%4\r\n")
                   .arg(i + 1)
                   .arg(parts[0], parts[2], extended ? QStringLiteral("Extended") : QStringLiteral("Standard"))
                   .toLatin1();
    }
    for (const auto format : {FrameLogWriter::Format::Candump, FrameLogWriter::Format::Csv}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        std::atomic<bool> cancel{false};
        FrameLogWriter writer(settings(format));
        QCOMPARE(writer.write(model.snapshot(), buffer, cancel), FrameLogWriter::Result::Written);
        QCOMPARE(buffer.data(), format == FrameLogWriter::Format::Candump ? candump : csv);
    }
}

void TestLogExport::spreadsheetKeepsTextColumns_data()
{
    // LibreOffice's CSV import options: separator, quote, UTF-8, first line, then the rest.
    QTest::addColumn<QString>("importOptions");
    QTest::newRow("as imported by default") << QStringLiteral("CSV:44,34,76,1");
    QTest::newRow("German, special numbers detected") << QStringLiteral("CSV:44,34,76,1,,1031,false,true");
}

void TestLogExport::spreadsheetKeepsTextColumns()
{
    QFETCH(QString, importOptions);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice, Debian package libreoffice-calc-nogui) is not installed: how a spreadsheet "
              "reads the CSV file is not checked");

    // Identifiers and data that read as numbers ("1E3" is 1000, "012" is 12, "05" is 5) and times
    // that might read as dates.
    const std::vector<TCanFrame> frames{
        frame(0x1E3, {0x12}, 120115),          frame(0x7E0, {0x05}, 120116),
        frame(0x012, {}, 120117, 0),           frame(0x123, {0x0A, 0xFF}, 120118),
        frame(0x12345678, {0x1E}, 130000),
    };
    const QStringList times{QStringLiteral("12.011.5"), QStringLiteral("12.011.6"), QStringLiteral("12.011.7"),
                            QStringLiteral("12.011.8"), QStringLiteral("13.000.0")};
    const QStringList ids{QStringLiteral("1E3"), QStringLiteral("7E0"), QStringLiteral("012"), QStringLiteral("123"),
                          QStringLiteral("12345678")};
    const QStringList data{QStringLiteral("12"), QStringLiteral("05"), QString(), QStringLiteral("0A FF"),
                           QStringLiteral("1E")};
    Log log(frames);
    QTemporaryDir folder;
    const QString csvPath = folder.filePath(QStringLiteral("log.csv"));
    FrameLogExport job;
    QCOMPARE(int(runExport(job, log.model.snapshot(), csvPath, FrameLogWriter::Format::Csv).result),
             int(FrameLogWriter::Result::Written));

    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--infilter=") + importOptions,
                           QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"),
                           folder.path(), csvPath});
    QVERIFY2(office.waitForFinished(180000), "LibreOffice did not finish");
    const QList<QStringList> rows = spreadsheetCells(folder.filePath(QStringLiteral("log.fods")));
    QVERIFY2(rows.size() > static_cast<int>(frames.size()), office.readAll().constData());

    QCOMPARE(rows[0].mid(0, 3), (QStringList{QStringLiteral("string:N\u00B0"), QStringLiteral("string:Time"),
                                             QStringLiteral("string:COB-ID")}));
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const QStringList& cells = rows[i + 1];
        QVERIFY2(cells.size() >= 14, qPrintable(cells.join(QLatin1Char('|'))));
        QCOMPARE(cells[0], QStringLiteral("float:%1").arg(i + 1));
        QCOMPARE(cells[1], QStringLiteral("string:") + times[i]);
        QCOMPARE(cells[2], QStringLiteral("string:") + ids[i]);
        QCOMPARE(cells[3], QStringLiteral("float:%1").arg(frames[static_cast<size_t>(i)].NByte));
        if (!data[i].isEmpty()) {
            QCOMPARE(cells[4], QStringLiteral("float:%1").arg(frames[static_cast<size_t>(i)].Data[0]));
            QCOMPARE(cells[12], QStringLiteral("string:") + data[i]);
        } else {
            QCOMPARE(cells[12], QStringLiteral(":"));
        }
        QCOMPARE(cells[13], i == 4 ? QStringLiteral("string:Extended") : QStringLiteral("string:Standard"));
    }
}

QTEST_GUILESS_MAIN(TestLogExport)
#include "tst_log_export.moc"
