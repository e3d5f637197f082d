// The capture readers against files that peers we did not write made from the same frames:
// python-can's writers (candump log, ASC, BLF, TRC 2.1 and 1.0, CSV) and can-utils' log2asc and
// asc2log. Each file reads back frame for frame: identifier, extended and remote flags, byte count,
// data, direction where the format keeps it, and time relative to the first frame to the microsecond
// where the format holds it; the absolute start where the format notes one. CAN FD frames are
// counted, not shown.
#include "capture_test_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

struct Source {
    qint64 time = 0; // microseconds since 1970
    quint32 id = 0;
    bool extended = false;
    bool remote = false;
    bool error = false;
    bool fd = false;
    bool tx = false;
    int dlc = 0;
    QByteArray data;
};

// Corners first, then a long run of ordinary traffic: a BLF log container holds 128 kB, so objects
// run on from one container into the next.
std::vector<Source> sources()
{
    std::vector<Source> list{
        {1700000000123456, 0x123, false, false, false, false, false, 8, "\x11\x22\x33\x44\x55\x66\x77\x88"},
        {1700000000200001, 0x12345678, true, false, false, false, true, 2, "\xAA\xBB"},
        {1700000000300000, 0x7FF, false, true, false, false, false, 3, {}},
        {1700000000350000, 0x1FFFFFFF, true, true, false, false, true, 0, {}},
        {1700000000400000, 0, false, false, true, false, false, 0, {}},
        {1700000000500000, 0x321, false, false, false, true, false, 12, QByteArray(12, '\x5A')},
        {1700000000600000, 0x000, false, false, false, false, false, 0, {}},
        {1700000000700007, 0x7FF, false, false, false, false, true, 1, "\xFF"},
        {1700000001000000, 0x5, true, false, false, false, false, 8, QByteArray::fromHex("0001020304050607")},
    };
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1103515245U + 12345U;
        return state >> 8;
    };
    qint64 time = list.back().time;
    for (int i = 0; i < 5000; ++i) {
        Source s;
        time += 1 + next() % 3000;
        // An offset of exactly half a millisecond would round either way in a TRC 1.0 file.
        if ((time - list.front().time) % 1000 == 500)
            ++time;
        s.time = time;
        s.extended = next() % 3 == 0;
        s.id = next() & (s.extended ? 0x1FFFFFFFU : 0x7FFU);
        s.remote = next() % 10 == 0;
        s.tx = next() % 4 == 0;
        s.dlc = static_cast<int>(next() % 9);
        for (int b = 0; !s.remote && b < s.dlc; ++b)
            s.data += static_cast<char>(next() & 0xFF);
        list.push_back(s);
    }
    return list;
}

// What a file keeps of the frames its writer was given.
struct Keeps {
    bool remote = true;         // remote frames at all
    bool remoteLength = true;   // the length a remote frame asks for
    bool errors = true;         // error frames
    quint32 errorId = 0;        // the identifier an error frame reads back with
    bool fdCounted = true;      // CAN FD frames written, to be counted
    bool tx = true;             // the direction
    qint64 resolution = 1;      // of times, in microseconds (rounded to it)
};

QString expectedText(const Source& s, qint64 first, const Keeps& keeps)
{
    CaptureFrame f;
    const qint64 offset = s.time - first;
    f.time = keeps.resolution == 1 ? offset : qRound64(double(offset) / double(keeps.resolution)) * keeps.resolution;
    if (s.error) {
        f.id = keeps.errorId;
        f.flags = CaptureFrame::Error;
        return captureFrameText(f);
    }
    f.id = s.id;
    f.flags = static_cast<uint8_t>((s.extended ? CaptureFrame::Extended : 0) | (s.remote ? CaptureFrame::Remote : 0) |
                                   (s.tx && keeps.tx ? CaptureFrame::Transmitted : 0));
    f.bytes = static_cast<uint8_t>(s.remote && !keeps.remoteLength ? 0 : s.dlc);
    std::copy(s.data.begin(), s.data.end(), f.data);
    return captureFrameText(f);
}

// Frame texts with times from the first frame.
QStringList fromFirst(const QStringList& frames)
{
    QStringList rebased;
    qint64 first = 0;
    for (const QString& frame : frames) {
        const qsizetype space = frame.indexOf(QLatin1Char(' '));
        const qint64 time = frame.left(space).toLongLong();
        if (rebased.isEmpty())
            first = time;
        rebased << QString::number(time - first) + frame.mid(space);
    }
    return rebased;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The peers note local time; in UTC it is Unix time, which the sources are.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll());
    return {};
}

// How a file notes the start of the capture.
enum class Start { FirstFrame, TruncatedToMillisecond, RoundedToMillisecond, NotCompared };

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Keeps)

class TestCapturePeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pythonCanFiles_data();
    void pythonCanFiles();
    void canUtilsRoundTrip_data();
    void canUtilsRoundTrip();

private:
    QTemporaryDir folder_;
    std::vector<Source> sources_;
};

void TestCapturePeers::initTestCase()
{
    QVERIFY(folder_.isValid());
    sources_ = sources();
    QJsonArray frames;
    for (const Source& s : sources_) {
        frames.append(QJsonObject{{QStringLiteral("time"), s.time},
                                  {QStringLiteral("id"), qint64(s.id)},
                                  {QStringLiteral("extended"), s.extended},
                                  {QStringLiteral("remote"), s.remote},
                                  {QStringLiteral("error"), s.error},
                                  {QStringLiteral("fd"), s.fd},
                                  {QStringLiteral("tx"), s.tx},
                                  {QStringLiteral("dlc"), s.dlc},
                                  {QStringLiteral("data"), QString::fromLatin1(s.data.toHex())}});
    }
    const QString json = folder_.filePath(QStringLiteral("frames.json"));
    QFile file(json);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(frames).toJson());
    file.close();
    const QString failure = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TRAVIK_PEER_WRITER), json, folder_.path()});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCapturePeers::pythonCanFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<Keeps>("keeps");
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("startLocal");

    // python-can's candump writer drops a remote frame's length and writes an error frame as a bus
    // error (class 0x80) without detail.
    Keeps candump;
    candump.remoteLength = false;
    candump.errorId = 0x80;
    QTest::newRow("candump log") << "frames.log" << "candump log" << candump << Start::FirstFrame << false;
    QTest::newRow("ASC") << "frames.asc" << "ASC" << Keeps() << Start::TruncatedToMillisecond << true;
    QTest::newRow("BLF") << "frames.blf" << "BLF" << Keeps() << Start::RoundedToMillisecond << true;
    // python-can's TRC writer leaves out remote, error and CAN FD frames, and (4.1) notes a start
    // time that is not the capture's.
    Keeps trc;
    trc.remote = false;
    trc.errors = false;
    trc.fdCounted = false;
    QTest::newRow("TRC 2.1") << "frames.trc" << "TRC" << trc << Start::NotCompared << true;
    Keeps trc10 = trc;
    trc10.tx = false;
    trc10.resolution = 1000;
    QTest::newRow("TRC 1.0") << "frames_1_0.trc" << "TRC" << trc10 << Start::NotCompared << false;
    // python-can's CSV has no direction, and a CAN FD frame is a frame of more than 8 bytes.
    Keeps csv;
    csv.tx = false;
    QTest::newRow("CSV") << "frames.csv" << "CSV (python-can)" << csv << Start::FirstFrame << false;
}

void TestCapturePeers::pythonCanFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(Keeps, keeps);
    QFETCH(Start, start);
    QFETCH(bool, startLocal);

    const CaptureText read = readCaptureText(readFile(folder_.filePath(file)));
    QCOMPARE(read.format, format);
    const qint64 first = sources_.front().time;
    QStringList expected;
    int fdFrames = 0;
    for (const Source& s : sources_) {
        if (s.fd)
            fdFrames += keeps.fdCounted ? 1 : 0;
        else if ((!s.remote || keeps.remote) && (!s.error || keeps.errors))
            expected << expectedText(s, first, keeps);
    }
    QCOMPARE(fromFirst(read.frames), expected);
    QCOMPARE(read.raw.notUnderstood, qint64(0));
    QCOMPARE(read.raw.fdFrames, qint64(fdFrames));

    const CaptureStart& noted = read.raw.start;
    switch (start) {
    case Start::FirstFrame:
        QVERIFY(noted.known);
        QCOMPARE(noted.microseconds, first);
        break;
    case Start::TruncatedToMillisecond:
        QVERIFY(noted.known);
        QCOMPARE(noted.microseconds, first / 1000 * 1000);
        break;
    case Start::RoundedToMillisecond:
        QVERIFY(noted.known);
        QCOMPARE(noted.microseconds, (first + 500) / 1000 * 1000);
        break;
    case Start::NotCompared:
        break;
    }
    if (start != Start::NotCompared)
        QCOMPARE(noted.localTime, startLocal);
}

void TestCapturePeers::canUtilsRoundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("resolution");
    QTest::addColumn<bool>("errorFrames");

    QTest::newRow("plain") << QStringList{} << qint64(1) << true;
    QTest::newRow("four decimals (-4)") << QStringList{QStringLiteral("-4")} << qint64(100) << true;
    // With -f log2asc writes an error frame as a data frame with its class as the identifier.
    QTest::newRow("CANFD lines, CR LF, remote frames without length (-f -n -r)")
        << QStringList{QStringLiteral("-f"), QStringLiteral("-n"), QStringLiteral("-r")} << qint64(1) << false;
}

void TestCapturePeers::canUtilsRoundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(qint64, resolution);
    QFETCH(bool, errorFrames);
    if (!QFile::exists(QStringLiteral("/usr/bin/log2asc")) || !QFile::exists(QStringLiteral("/usr/bin/asc2log")))
        QSKIP("can-utils is not installed (/usr/bin/log2asc, /usr/bin/asc2log): apt-get install can-utils");

    const QString log = folder_.filePath(QStringLiteral("frames.log"));
    const QString ascPath = folder_.filePath(QStringLiteral("round_trip.asc"));
    const QString backPath = folder_.filePath(QStringLiteral("round_trip.log"));
    QString failure = run(QStringLiteral("/usr/bin/log2asc"),
                          options + QStringList{QStringLiteral("-I"), log, QStringLiteral("-O"), ascPath, QStringLiteral("can0")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = run(QStringLiteral("/usr/bin/asc2log"), {QStringLiteral("-I"), ascPath, QStringLiteral("-O"), backPath});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Error frames carry different detail in each format: compared by their place and flag only.
    const auto comparable = [&](const CaptureText& read) {
        QStringList frames;
        for (const QString& frame : fromFirst(read.frames)) {
            const QStringList words = frame.split(QLatin1Char(' '));
            const qint64 time = words[0].toLongLong() / resolution * resolution;
            const bool flagged = words.size() > 3 && !words[2].front().isDigit();
            if (flagged && words[2].contains(QLatin1Char('E')))
                frames << QString::number(time) + QStringLiteral(" error frame");
            else if (!errorFrames && words[1] == QLatin1String("80") && words.size() == 3)
                continue;
            else
                frames << QString::number(time) + frame.mid(frame.indexOf(QLatin1Char(' ')));
        }
        return frames;
    };
    const CaptureText original = readCaptureText(readFile(log));
    const CaptureText asc = readCaptureText(readFile(ascPath));
    // asc2log (can-utils 2020.11) writes a time that reaches a whole second as "(n.1000000)" rather
    // than carrying it, depending on the wall clock it adds the ASC offsets to. Carried here.
    static const QRegularExpression uncarried(QStringLiteral("\\((\\d+)\\.1000000\\)"));
    QString backText = QString::fromLatin1(readFile(backPath));
    for (QRegularExpressionMatch m = uncarried.match(backText); m.hasMatch(); m = uncarried.match(backText))
        backText.replace(m.capturedStart(), m.capturedLength(),
                         QStringLiteral("(%1.000000)").arg(m.captured(1).toLongLong() + 1));
    const CaptureText back = readCaptureText(backText.toLatin1());
    QCOMPARE(asc.format, QStringLiteral("ASC"));
    QCOMPARE(back.format, QStringLiteral("candump log"));
    QStringList expected;
    for (const QString& frame : comparable(original)) {
        if (errorFrames || !frame.endsWith(QLatin1String(" error frame")))
            expected << frame;
    }
    QCOMPARE(comparable(asc), expected);
    QCOMPARE(comparable(back), expected);
    for (const CaptureText* read : {&asc, &back}) {
        QCOMPARE(read->raw.notUnderstood, qint64(0));
        QCOMPARE(read->raw.fdFrames, original.raw.fdFrames);
    }
    // log2asc notes the first frame's time to the second as the ASC file's date.
    QVERIFY(asc.raw.start.known);
    QCOMPARE(asc.raw.start.microseconds, original.raw.start.microseconds / 1000000 * 1000000);
}

QTEST_GUILESS_MAIN(TestCapturePeers)
#include "tst_capture_peers.moc"
