// Saving the frame log: the candump and CSV lines the writer makes, a device that fails, cancelling,
// the threaded save that leaves no partial file, and both files read back by python-can and
// Python's csv module.
#include "frame_log_export.h"
#include "frame_log_model.h"
#include "frame_log_writer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// A log holding the frames, with the console's header texts.
struct Log {
    explicit Log(const std::vector<TCanFrame>& frames)
    {
        for (int column = 0; column < kHeaders.size(); ++column)
            model.setHeaderText(column, kHeaders[column]);
        model.appendFrames(frames.data(), static_cast<int>(frames.size()));
    }
    FrameLogModel model;
};

FrameLogWriter::Settings settings(FrameLogWriter::Format format, bool extended)
{
    FrameLogWriter::Settings s;
    s.format = format;
    s.extendedIds = extended;
    s.headers = kHeaders;
    return s;
}

QByteArray written(const std::vector<TCanFrame>& frames, FrameLogWriter::Format format, bool extended)
{
    Log log(frames);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::atomic<bool> cancel{false};
    FrameLogWriter writer(settings(format, extended));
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
    if (!job.start(frames, path, settings(format, false)))
        qFatal("a save was still running");
    if (cancelAtOnce)
        job.cancel();
    if (!finished.wait(60000))
        qFatal("the save did not finish");
    return finished.first().first().value<FrameLogExport::Outcome>();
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
};

void TestLogExport::candumpLines_data()
{
    QTest::addColumn<TCanFrame>("record");
    QTest::addColumn<bool>("extended"); // the connection's identifier type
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
    const QByteArray csv = written({frame(0x1F, {0x0A, 0xFF}, 123456), frame(0x18FF00A5, {}, 50, 0),
                                    frame(0x100, {1, 2, 3, 4, 5, 6, 7, 8}, 4294967295U, 200)},
                                   FrameLogWriter::Format::Csv, false);
    QCOMPARE(csv, QByteArray("\xEF\xBB\xBF"
                             "N\xC2\xB0,Time,COB-ID,Nbyte,B1,B2,B3,B4,B5,B6,B7,B8,Data (hex)\r\n"
                             "1,12.345.6,01F,2,10,255,,,,,,,0A FF\r\n"
                             "2,0.005.0,18FF00A5,0,,,,,,,,,\r\n"
                             "3,429496.729.5,100,200,1,2,3,4,5,6,7,8,01 02 03 04 05 06 07 08\r\n"));
}

void TestLogExport::failingDevice()
{
    Log log(manyFrames(300000));
    for (qint64 room : {qint64(0), qint64(10), qint64(5'000'000)}) {
        FullDevice device(room);
        std::atomic<bool> cancel{false};
        FrameLogWriter writer(settings(FrameLogWriter::Format::Csv, false));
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
    FrameLogWriter writer(settings(FrameLogWriter::Format::Candump, false));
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
    QVERIFY(content.endsWith(csv ? QByteArray("150000,14.999.9,1EF,2,239,17,,,,,,,EF 11\r\n")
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
    const std::vector<TCanFrame> frames{
        frame(0x7F, {0x0A, 0xFF}, 123456), frame(0x123, {}, 0, 0),
        frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, 4294967295U), frame(0x800, {0x80}, 999),
        frame(0x1FFFFFFF, {0xDE, 0xAD}, 10001, 12),
    };
    Log log(frames);
    QTemporaryDir folder;
    const QString candumpPath = folder.filePath(QStringLiteral("log.log"));
    const QString csvPath = folder.filePath(QStringLiteral("log.csv"));
    FrameLogExport job;
    QCOMPARE(int(runExport(job, log.model.snapshot(), candumpPath, FrameLogWriter::Format::Candump).result),
             int(FrameLogWriter::Result::Written));
    QCOMPARE(int(runExport(job, log.model.snapshot(), csvPath, FrameLogWriter::Format::Csv).result),
             int(FrameLogWriter::Result::Written));

    // What the log holds, as the grid shows it; a standard connection, so only ids above 0x7FF
    // are extended.
    QJsonArray expectedFrames;
    QJsonArray expectedCsv;
    QJsonArray header = QJsonArray::fromStringList(kHeaders);
    header.append(FrameLogWriter::hexDataHeader());
    expectedCsv.append(header);
    for (int row = 0; row < static_cast<int>(frames.size()); ++row) {
        const TCanFrame& f = frames[static_cast<size_t>(row)];
        const int bytes = std::min<int>(f.NByte, 8);
        const QByteArray data(reinterpret_cast<const char*>(f.Data), bytes);
        expectedFrames.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(f.CobId)},
                                          {QStringLiteral("extended"), f.CobId > 0x7FF},
                                          {QStringLiteral("data"), QString::fromLatin1(data.toHex().toUpper())},
                                          {QStringLiteral("time"), f.Time / 10000.0}});
        QJsonArray cells;
        for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
            cells.append(log.model.index(row, column).data().toString());
        cells.append(QString::fromLatin1(data.toHex(' ').toUpper()));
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

QTEST_GUILESS_MAIN(TestLogExport)
#include "tst_log_export.moc"
