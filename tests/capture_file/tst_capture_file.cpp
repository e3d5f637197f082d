// The capture file: its layout read back from whole, cut and damaged files, the round trip through
// writer and reader, and the log recording to it with its older chunks on disk only.
#include "capture_file_format.h"
#include "capture_file_writer.h"
#include "capture_folder.h"
#include "frame_log_export.h"
#include "frame_log_model.h"
#include "frame_log_store.h"
#include "frame_log_writer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace cf = capture_file;

namespace {

// Frame i of a run whose every byte depends on i, so a misplaced or torn record shows.
TCanFrame numbered(qint64 i)
{
    const auto n = static_cast<uint32_t>(i);
    TCanFrame f;
    f.CobId = n * 2654435761U;
    f.NByte = static_cast<uint8_t>(n % 9);
    for (int b = 0; b < 8; ++b)
        f.Data[b] = static_cast<uint8_t>(n >> b);
    f.Time = ~n;
    return f;
}

std::vector<TCanFrame> numberedRun(qint64 first, qint64 count)
{
    std::vector<TCanFrame> frames;
    for (qint64 i = 0; i < count; ++i)
        frames.push_back(numbered(first + i));
    return frames;
}

bool sameRecord(const TCanFrame& a, const TCanFrame& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A capture in memory: a closed segment of `closed` records, then an open one of `open` records.
QByteArray captureBytes(int closed, int open)
{
    QByteArray bytes(cf::kFileHeaderBytes, '\0');
    cf::FileHeader header;
    header.createdAtMs = 1700000000000;
    header.creator = "test";
    cf::encodeFileHeader(header, reinterpret_cast<unsigned char*>(bytes.data()));
    qint64 record = 0;
    const auto addSegment = [&](int count, bool extended, int64_t declared) {
        QByteArray segment(cf::kSegmentHeaderBytes, '\0');
        cf::SegmentHeader s;
        s.extended = extended;
        s.startedAtMs = 1700000000000 + record;
        s.recordCount = declared;
        cf::encodeSegmentHeader(s, reinterpret_cast<unsigned char*>(segment.data()));
        bytes += segment;
        for (int i = 0; i < count; ++i, ++record) {
            const TCanFrame f = numbered(record);
            bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
        }
    };
    addSegment(closed, false, closed);
    addSegment(open, true, cf::kOpenCount);
    return bytes;
}

cf::Layout layoutOf(const QByteArray& bytes)
{
    return cf::readLayout(static_cast<uint64_t>(bytes.size()),
                          [&](uint64_t offset, std::size_t size, unsigned char* out) {
                              if (offset + size > static_cast<uint64_t>(bytes.size()))
                                  return false;
                              std::memcpy(out, bytes.constData() + offset, size);
                              return true;
                          });
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray candumpOf(const FrameLogSnapshot& snapshot)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    FrameLogWriter writer(FrameLogWriter::Settings{});
    std::atomic<bool> cancel{false};
    if (writer.write(snapshot, out, cancel) != FrameLogWriter::Result::Written)
        return QByteArray("failed: ") + writer.errorString().toUtf8();
    return out.data();
}

// Fails writes past `bytes` in every file of this process while it lives, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

class TestCaptureFile : public QObject {
    Q_OBJECT

private slots:
    void cutAtAnyByte();
    void damaged_data();
    void damaged();
    void roundTrip();
    void recordsLeaveMemoryAndReadBack();
    void diskFullKeepsWhatWasWritten();
    void unwritableFolder();
    void moveKeepsRecording();
    void folderFindsUnfinishedCaptures();
    void folderPrunesOldest_data();
    void folderPrunesOldest();
};

void TestCaptureFile::cutAtAnyByte()
{
    const QByteArray whole = captureBytes(5, 3);
    const int firstRecords = cf::kFileHeaderBytes + cf::kSegmentHeaderBytes;
    const int secondRecords = firstRecords + 5 * cf::kRecordBytes + cf::kSegmentHeaderBytes;
    for (int size = 0; size <= whole.size(); ++size) {
        const cf::Layout layout = layoutOf(whole.left(size));
        QCOMPARE(layout.valid, size >= int(cf::kFileHeaderBytes));
        qint64 expected = 0;
        if (size >= secondRecords)
            expected = 5 + (size - secondRecords) / int(cf::kRecordBytes);
        else if (size >= firstRecords)
            expected = std::min(5, (size - firstRecords) / int(cf::kRecordBytes));
        QCOMPARE(qint64(layout.totalRecords), expected);
        // Whole: the header alone, the first segment complete, or the open one ending on a record.
        const bool wholeCapture =
            size == int(cf::kFileHeaderBytes) || size == secondRecords - int(cf::kSegmentHeaderBytes) ||
            (size >= secondRecords && (size - secondRecords) % int(cf::kRecordBytes) == 0);
        QVERIFY2(layout.problem.empty() == (wholeCapture && layout.valid), qPrintable(QString::number(size)));
    }
    const cf::Layout layout = layoutOf(whole);
    QVERIFY(layout.problem.empty());
    QCOMPARE(layout.segments.size(), size_t(2));
    QCOMPARE(layout.segments[1].header.extended, true);
    QCOMPARE(layout.segments[1].firstRecord, uint64_t(5));
    QCOMPARE(layout.header.creator, std::string("test"));
}

void TestCaptureFile::damaged_data()
{
    // Where the damage is (byte offset), what it becomes, the records kept, and words of the message.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("message");
    const int second = cf::kFileHeaderBytes + cf::kSegmentHeaderBytes + 5 * cf::kRecordBytes;
    QTest::newRow("another kind of file")
        << 0 << QByteArray("PK\x03\x04") << false << 0 << QStringLiteral("not a travik capture");
    QTest::newRow("newer version") << 8 << QByteArray("\x09\x00", 2) << false << 0
                                   << QStringLiteral("newer version");
    QTest::newRow("version 0") << 8 << QByteArray("\x00\x00", 2) << false << 0 << QStringLiteral("damaged");
    QTest::newRow("other record size")
        << 14 << QByteArray("\x14\x00", 2) << false << 0 << QStringLiteral("damaged");
    QTest::newRow("second segment header overwritten")
        << second << QByteArray("XXXX") << true << 5 << QStringLiteral("not capture data");
    QTest::newRow("first count negative")
        << int(cf::kFileHeaderBytes + cf::kSegmentCountOffset)
        << QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) << true << 0 << QStringLiteral("damaged");
    QTest::newRow("first count past the end")
        << int(cf::kFileHeaderBytes + cf::kSegmentCountOffset)
        // Every byte after it counts, as the count cannot be trusted.
        << QByteArray("\x00\x00\x00\x00\x01\x00\x00\x00", 8) << true << 9 << QStringLiteral("cut short");
}

void TestCaptureFile::damaged()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, replacement);
    QFETCH(bool, valid);
    QFETCH(int, records);
    QFETCH(QString, message);

    QByteArray bytes = captureBytes(5, 3);
    bytes.replace(offset, replacement.size(), replacement);
    const cf::Layout layout = layoutOf(bytes);
    QCOMPARE(layout.valid, valid);
    QCOMPARE(qint64(layout.totalRecords), qint64(records));
    QVERIFY2(QString::fromStdString(layout.problem).contains(message), layout.problem.c_str());

    // Opened as the log's store, it shows what is whole and says what was wrong.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.tcap"));
    writeFile(path, bytes);
    FrameLogStore store;
    QString problem;
    QCOMPARE(store.openCapture(path, &problem), valid);
    QVERIFY(problem.contains(message));
    if (valid) {
        QCOMPARE(store.size(), qint64(records));
        for (qint64 i = 0; i < std::min<qint64>(store.size(), 5); ++i)
            QVERIFY(sameRecord(store.at(i), numbered(i)));
    }
}

void TestCaptureFile::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.tcap"));
    {
        CaptureFileWriter writer;
        QVERIFY(writer.create(path, 1700000000000));
        const auto frames = numberedRun(0, 7000);
        cf::SegmentHeader standard;
        standard.startedAtMs = 1700000000001;
        QVERIFY(writer.beginSegment(standard));
        QVERIFY(writer.append(frames.data(), 4000));
        cf::SegmentHeader extended;
        extended.extended = true;
        extended.timeRestarted = false;
        extended.startedAtMs = 1700000000002;
        QVERIFY(writer.beginSegment(extended));
        QVERIFY(writer.append(frames.data() + 4000, 3000));
        QVERIFY(writer.finish());
    }
    QFile file(path);
    QCOMPARE(file.size(),
             qint64(cf::kFileHeaderBytes + 2 * cf::kSegmentHeaderBytes + 7000 * cf::kRecordBytes));

    FrameLogStore store;
    QString problem;
    QVERIFY(store.openCapture(path, &problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(store.size(), qint64(7000));
    QCOMPARE(store.segments().size(), size_t(2));
    QCOMPARE(store.segments()[1].firstFrame, qint64(4000));
    QCOMPARE(store.segments()[1].extended, true);
    QCOMPARE(store.segments()[1].timeRestarted, false);
    QCOMPARE(store.segments()[0].startedAtMs, qint64(1700000000001));
    // Random order, so the reader's block cache is exercised both ways.
    for (qint64 i = 6999; i >= 0; i -= 7)
        QVERIFY(sameRecord(store.at(i), numbered(i)));
    QVERIFY(store.isReadOnly());
    const TCanFrame extra = numbered(1);
    store.append(&extra, 1);
    QCOMPARE(store.size(), qint64(7000));
}

void TestCaptureFile::recordsLeaveMemoryAndReadBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.tcap"));
    constexpr qint64 chunk = FrameLogStore::kChunkRecords;
    constexpr qint64 total = 6 * chunk + 1234;
    auto model = std::make_unique<FrameLogModel>();
    FrameLogModel inMemory;
    model->recordTo(path);
    qint64 done = 0;
    FrameLogSegment segment;
    segment.startedAtMs = 1700000000000;
    model->beginSegment(segment);
    inMemory.beginSegment(segment);
    while (done < total) {
        const qint64 count = std::min<qint64>(2000, total - done);
        const auto frames = numberedRun(done, count);
        if (done >= 3 * chunk && !segment.extended) {
            segment.extended = true;
            model->beginSegment(segment);
            inMemory.beginSegment(segment);
        }
        model->appendFrames(frames.data(), static_cast<int>(count));
        inMemory.appendFrames(frames.data(), static_cast<int>(count));
        done += count;
        if (done % (chunk / 2) < 2000)
            model->flushRecording();
    }
    model->flushRecording();
    const auto last = numberedRun(done, 1);
    model->appendFrames(last.data(), 1);
    inMemory.appendFrames(last.data(), 1);

    // Only the newest chunks stay in memory; every row reads the same as from memory.
    QVERIFY2(model->bytesAllocated() <=
                 (FrameLogStore::kRecentChunks + 2) * chunk * qint64(sizeof(TCanFrame)),
             qPrintable(QString::number(model->bytesAllocated())));
    QCOMPARE(model->rowCount(), inMemory.rowCount());
    for (int row = 0; row < model->rowCount(); row += 997) {
        for (int column = 0; column < FrameLogModel::kColumnCount; ++column)
            QCOMPARE(model->index(row, column).data(), inMemory.index(row, column).data());
    }
    QCOMPARE(candumpOf(model->snapshot()), candumpOf(inMemory.snapshot()));

    // Closed with the log: the file opens with every frame and both segments.
    model.reset();
    FrameLogStore reopened;
    QString problem;
    QVERIFY(reopened.openCapture(path, &problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(reopened.size(), total + 1);
    QCOMPARE(reopened.segments().size(), size_t(2));
    for (qint64 i = 0; i < reopened.size(); i += 1009)
        QVERIFY(sameRecord(reopened.at(i), numbered(i)));
    QVERIFY(sameRecord(reopened.at(total), numbered(total)));
}

void TestCaptureFile::diskFullKeepsWhatWasWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.tcap"));
    constexpr qint64 room = 1000; // whole records the "disk" takes, and a few bytes more
    FrameLogStore store;
    {
        FileSizeLimit limit(cf::kFileHeaderBytes + cf::kSegmentHeaderBytes + room * cf::kRecordBytes + 9);
        store.recordTo(path);
        const auto frames = numberedRun(0, 3000);
        store.append(frames.data(), 1500);
        store.flushRecording();
        store.append(frames.data() + 1500, 1500);
        store.flushRecording();
    }
    QVERIFY(store.recordingFailed());
    QVERIFY(!store.recordingError().isEmpty());
    // The log keeps every frame in memory...
    QCOMPARE(store.size(), qint64(3000));
    for (qint64 i = 0; i < 3000; i += 13)
        QVERIFY(sameRecord(store.at(i), numbered(i)));
    // ...and the file what it had before the failure, whole.
    FrameLogStore reopened;
    QString problem;
    QVERIFY(reopened.openCapture(path, &problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(reopened.size() <= room);
    for (qint64 i = 0; i < reopened.size(); ++i)
        QVERIFY(sameRecord(reopened.at(i), numbered(i)));
}

void TestCaptureFile::unwritableFolder()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    writeFile(notAFolder, "x");
    FrameLogStore store;
    store.recordTo(notAFolder + QStringLiteral("/capture.tcap"));
    const auto frames = numberedRun(0, 100);
    store.append(frames.data(), 100);
    store.flushRecording();
    QVERIFY(store.recordingFailed());
    QVERIFY(!store.recordingError().isEmpty());
    store.append(frames.data(), 100);
    QCOMPARE(store.size(), qint64(200));
    QVERIFY(sameRecord(store.at(150), numbered(50)));
}

void TestCaptureFile::moveKeepsRecording()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.tcap"));
    const QString second = dir.filePath(QStringLiteral("chosen.tcap"));
    writeFile(second, "an older file of that name");
    {
        FrameLogStore store;
        store.recordTo(first);
        const auto frames = numberedRun(0, 4000);
        store.append(frames.data(), 2000);
        store.flushRecording();
        QString error;
        QVERIFY2(store.moveRecording(second, &error), qPrintable(error));
        QCOMPARE(store.recordingPath(), second);
        store.append(frames.data() + 2000, 2000);
    }
    QVERIFY(!QFile::exists(first));
    FrameLogStore reopened;
    QString problem;
    QVERIFY(reopened.openCapture(second, &problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(reopened.size(), qint64(4000));
    QVERIFY(sameRecord(reopened.at(3999), numbered(3999)));
}

void TestCaptureFile::folderFindsUnfinishedCaptures()
{
    QTemporaryDir dir;
    CaptureFolder folder(dir.path());
    const QDateTime now(QDate(2026, 12, 15), QTime(20, 0));
    // A capture a crash left: records, no closed mark, no live lock.
    const QString crashed = dir.filePath(QStringLiteral("capture-20261215-190000.tcap"));
    writeFile(crashed, captureBytes(5, 3));
    // One finished, one empty and one another console is recording.
    const QString finished = dir.filePath(QStringLiteral("capture-20261215-180000.tcap"));
    QByteArray closedBytes = captureBytes(5, 3);
    closedBytes[int(cf::kFlagsOffset)] = char(cf::kClosedFlag);
    writeFile(finished, closedBytes);
    writeFile(dir.filePath(QStringLiteral("capture-20261215-170000.tcap")),
              captureBytes(0, 0).left(cf::kFileHeaderBytes));
    CaptureFolder other(dir.path());
    const QString recording = other.newCapture(now);
    writeFile(recording, captureBytes(5, 3));
    QCOMPARE(QFileInfo(recording).fileName(), QStringLiteral("capture-20261215-200000.tcap"));
    // A second new capture of the same second gets a name of its own.
    QCOMPARE(QFileInfo(folder.newCapture(now)).fileName(), QStringLiteral("capture-20261215-200000-2.tcap"));

    QCOMPARE(folder.unfinishedCaptures(), QStringList{crashed});
    QVERIFY(CaptureFolder::markFinished(crashed));
    QVERIFY(folder.unfinishedCaptures().isEmpty());
    FrameLogStore store;
    QString problem;
    QVERIFY(store.openCapture(crashed, &problem));
    QCOMPARE(store.size(), qint64(8));
}

void TestCaptureFile::folderPrunesOldest_data()
{
    // Capture sizes from newest to oldest, the limits, and which survive (by position).
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("keep");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("count") << QList<int>{100, 100, 100, 100} << 2 << qint64(1000) << QList<int>{0, 1};
    QTest::newRow("size") << QList<int>{400, 400, 400, 100} << 10 << qint64(1000) << QList<int>{0, 1};
    QTest::newRow("within both") << QList<int>{100, 100} << 10 << qint64(1000) << QList<int>{0, 1};
    QTest::newRow("the one recorded is never deleted")
        << QList<int>{2000, 100} << 10 << qint64(1000) << QList<int>{0};
}

void TestCaptureFile::folderPrunesOldest()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, keep);
    QFETCH(qint64, maxBytes);
    QFETCH(QList<int>, kept);

    QTemporaryDir dir;
    CaptureFolder folder(dir.path());
    QStringList paths;
    const QDateTime newest = QDateTime::currentDateTime();
    for (int i = 0; i < sizes.size(); ++i) {
        const QString path =
            i == 0 ? folder.newCapture(newest) : dir.filePath(QStringLiteral("capture-old-%1.tcap").arg(i));
        writeFile(path, QByteArray(sizes[i], 'x'));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(newest.addSecs(-60 * i), QFileDevice::FileModificationTime));
        paths << path;
    }
    // A file of the user's own in the folder is not a capture.
    writeFile(dir.filePath(QStringLiteral("notes.txt")), QByteArray(5000, 'x'));

    folder.prune({keep, maxBytes});
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(QFileInfo::exists(paths[i]), kept.contains(i));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("notes.txt"))));
}

QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capture_file.moc"
