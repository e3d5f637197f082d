// The BLF reader on files built here object by object: every CAN object type it reads, the objects
// it skips and names, objects that run on from one log container into the next, stored containers,
// and damage: a container that does not inflate, an unknown compression, a file or a log that ends
// inside an object, bytes that are no object, impossible sizes. Each file is read whole and in small
// pieces, which must not change a thing.
#include "capture_test_text.h"

#include <QtTest>

namespace {

// The words after the place of the first CAN FD frame.
#define FD_NOTE ": the console shows classic CAN frames only"

QStringList texts(std::initializer_list<std::string_view> list)
{
    QStringList strings;
    for (std::string_view text : list)
        strings << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return strings;
}

QByteArray le(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

QByteArray zeros(qsizetype count)
{
    return QByteArray(count, '\0');
}

constexpr quint32 kNanoseconds = 2;
constexpr quint32 kTenMicroseconds = 1;

// An object inside a log container, padded as python-can pads it.
QByteArray object(quint32 type, const QByteArray& payload, quint64 stamp, quint16 headerVersion = 1,
                  quint32 stampUnit = kNanoseconds)
{
    const int headerBytes = headerVersion == 2 ? 40 : 32;
    QByteArray o = "LOBJ" + le(headerBytes, 2) + le(headerVersion, 2) + le(headerBytes + payload.size(), 4) + le(type, 4);
    o += le(stampUnit, 4);
    if (headerVersion == 2)
        o += zeros(4) + le(stamp, 8) + zeros(8);
    else
        o += zeros(4) + le(stamp, 8);
    return o + payload + zeros(payload.size() % 4);
}

constexpr quint32 kExtended = 0x80000000;

// CAN_MESSAGE: channel, flags (bit 0 Tx, bit 1 transmit request, bit 7 remote), length code, id, data.
QByteArray canMessage(quint32 id, quint8 lengthCode, const QByteArray& data, quint8 flags = 0)
{
    return le(1, 2) + le(flags, 1) + le(lengthCode, 1) + le(id, 4) + data.leftJustified(8, '\0');
}

// CAN_FD_MESSAGE: ... frame length, bit count, FD flags (bit 0 EDL), valid bytes, 5 reserved, data[64].
QByteArray fdMessage(quint32 id, quint8 lengthCode, const QByteArray& data, quint8 fdFlags, quint8 flags = 0)
{
    return le(1, 2) + le(flags, 1) + le(lengthCode, 1) + le(id, 4) + zeros(4) + zeros(1) + le(fdFlags, 1) +
           le(data.size(), 1) + zeros(5) + data.leftJustified(64, '\0');
}

// CAN_FD_MESSAGE_64: channel, length code, valid bytes, tx count, id, frame length, flags (0x1000 EDL,
// 0x10 remote), four bit timing words, bit count, direction, ext data offset, crc, data.
QByteArray fd64Message(quint32 id, quint8 lengthCode, const QByteArray& data, quint32 flags, quint8 direction)
{
    return le(1, 1) + le(lengthCode, 1) + le(data.size(), 1) + zeros(1) + le(id, 4) + zeros(4) + le(flags, 4) +
           zeros(16) + zeros(2) + le(direction, 1) + zeros(1) + zeros(4) + data;
}

// CAN_ERROR_EXT: channel, length, flags, ecc, position, length code, reserved, frame length, id,
// extended flags, reserved, data[8].
QByteArray errorExt(quint32 id, quint8 lengthCode, const QByteArray& data)
{
    return le(1, 2) + zeros(2) + zeros(4) + zeros(1) + zeros(1) + le(lengthCode, 1) + zeros(1) + zeros(4) + le(id, 4) +
           zeros(4) + data.leftJustified(8, '\0');
}

constexpr quint16 kDeflated = 2;
constexpr quint16 kStored = 0;

QByteArray container(const QByteArray& contents, quint16 method = kDeflated, const QByteArray& compressed = {})
{
    const QByteArray data = method == kDeflated && compressed.isEmpty() ? qCompress(contents).mid(4)
                            : compressed.isEmpty()                      ? contents
                                                                        : compressed;
    const qsizetype size = 32 + data.size();
    return "LOBJ" + le(16, 2) + le(1, 2) + le(size, 4) + le(10, 4) + le(method, 2) + zeros(6) + le(contents.size(), 4) +
           zeros(4) + data + zeros(size % 4);
}

// A 144-byte file header whose measurement started 2023-11-14 22:13:20.123 (a SYSTEMTIME).
QByteArray blf(const QByteArray& body, bool startTime = true)
{
    QByteArray header = "LOGG" + le(144, 4) + zeros(8) + zeros(8) + zeros(8) + zeros(8);
    const QByteArray time = le(2023, 2) + le(11, 2) + le(2, 2) + le(14, 2) + le(22, 2) + le(13, 2) + le(20, 2) + le(123, 2);
    header += startTime ? time + time : zeros(32);
    return header + zeros(144 - header.size()) + body;
}

} // namespace

class TestCaptureBlf : public QObject {
    Q_OBJECT

private slots:
    void readsFiles_data();
    void readsFiles();
    void startTime();
};

void TestCaptureBlf::readsFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("summary");

    QTest::newRow("CAN messages")
        << blf(container(object(1, canMessage(0x123, 8, "\x11\x22\x33\x44\x55\x66\x77\x88"), 0) +
                         object(1, canMessage(0x12345678 | kExtended, 2, "\xAA\xBB", 0x01), 76545000) +
                         object(1, canMessage(0x7FF, 3, "\x01\x02\x03", 0x80), 176544000) +
                         object(86, canMessage(0x100, 9, "\x01\x02\x03\x04\x05\x06\x07\x08") + zeros(8), 200000000) +
                         object(1, canMessage(0x101, 1, "\x01"), 30000, 2, kTenMicroseconds) +
                         object(1, canMessage(0x1, 0, {}), 400000499) + object(1, canMessage(0x2, 0, {}), 400000500)))
        << texts({"0 123 8:1122334455667788", "76545 12345678x T 2:AABB", "176544 7FF R 3",
                  "200000 100 8:0102030405060708", "300000 101 1:01", "400000 1 0", "400001 2 0"})
        << texts({"7 frames read"});
    QTest::newRow("CAN FD objects: CAN FD frames counted, classic ones read")
        << blf(container(object(100, fdMessage(0x321, 9, QByteArray(12, '\x01'), 0x03), 1000000) +
                         object(100, fdMessage(0x123, 2, "\x01\x02", 0x00, 0x01), 2000000) +
                         object(101, fd64Message(0x322, 9, QByteArray(12, '\x02'), 0x3000, 0), 3000000) +
                         object(101, fd64Message(0x124, 3, {}, 0x10, 1), 4000000)))
        << texts({"2000 123 T 2:0102", "4000 124 RT 3"})
        << texts({"2 frames read", "2 CAN FD frames not shown, first at byte 0 of the log container at byte 144" FD_NOTE});
    QTest::newRow("error frames")
        << blf(container(object(73, errorExt(0x123 | kExtended, 2, "\x01\x02"), 1000000) +
                         object(2, le(1, 2) + zeros(2), 2000000) + object(104, zeros(48), 3000000)))
        << texts({"1000 123x E 2:0102", "2000 0 E 0", "3000 0 E 0"})
        << texts({"3 frames read, 3 of them error frames"});
    QTest::newRow("other objects skipped and named")
        << blf(container(object(96, zeros(40), 0) + object(65, zeros(16), 0) + object(200, zeros(8), 0) +
                         object(1, canMessage(0x100, 1, "\x01", 0x02), 0) + object(96, zeros(40), 0) +
                         object(1, canMessage(0x101, 1, "\x01"), 0)))
        << texts({"0 101 1:01"})
        << texts({"1 frame read", "BLF global markers skipped: 2, first at byte 0 of the log container at byte 144",
                  "BLF application texts skipped: 1, first at byte 72 of the log container at byte 144",
                  "BLF objects of type 200 skipped: 1, first at byte 120 of the log container at byte 144",
                  "transmit requests skipped: 1, first at byte 160 of the log container at byte 144"});

    const QByteArray three = object(1, canMessage(0x1, 1, "\x01"), 1000) + object(1, canMessage(0x2, 1, "\x02"), 2000) +
                             object(1, canMessage(0x3, 1, "\x03"), 3000);
    QTest::newRow("objects run on into the next container, stored or deflated")
        << blf(container(three.left(70)) + container(three.mid(70), kStored))
        << texts({"1 1 1:01", "2 2 1:02", "3 3 1:03"}) << texts({"3 frames read"});
    QTest::newRow("a container that does not inflate, then one that does")
        << blf(container(three, kDeflated, "not zlib at all") + container(three.left(48)))
        << texts({"1 1 1:01"})
        << texts({"1 frame read",
                  "1 object not understood, first at byte 144: the log container does not inflate: incorrect header check"});
    QTest::newRow("an unknown compression")
        << blf(container(three, 5, "whatever") + container(three.left(48)))
        << texts({"1 1 1:01"})
        << texts({"1 frame read", "1 object not understood, first at byte 144: a log container compressed by method 5, "
                                  "which is not read"});
    QTest::newRow("the file ends inside a container")
        << blf(container(three.left(96), kStored)).chopped(10) << texts({"1 1 1:01"})
        << texts({"1 frame read",
                  "1 object not understood, first at byte 144: the file ends 10 bytes before the end of this log container"});
    QTest::newRow("the log ends inside an object")
        << blf(container(three.left(68), kStored)) << texts({"1 1 1:01"})
        << texts({"1 frame read",
                  "1 object not understood, first at byte 48 of the log container at byte 144: the log ends inside this object"});
    QTest::newRow("bytes that are no object between containers")
        << blf(container(three.left(48), kStored) + "garbage garbage garb" + container(three.mid(48, 48), kStored))
        << texts({"1 1 1:01", "2 2 1:02"})
        << texts({"2 frames read", "1 object not understood, first at byte 224: 20 bytes that are no BLF object"});
    QByteArray claims = three;
    claims.replace(8, 4, le(5000, 4));
    QTest::newRow("an object that claims too many bytes")
        << blf(container(claims, kStored)) << texts({"2 2 1:02", "3 3 1:03"})
        << texts({"2 frames read", "1 object not understood, first at byte 0 of the log container at byte 144: an "
                                   "object of type 1 that claims 5000 bytes"});
    QByteArray version = three;
    version.replace(6, 2, le(3, 2));
    QTest::newRow("an object header of an unknown version")
        << blf(container(version, kStored)) << texts({"2 2 1:02", "3 3 1:03"})
        << texts({"2 frames read", "1 object not understood, first at byte 0 of the log container at byte 144: a CAN "
                                   "object of type 1 with a header of version 3"});
    QTest::newRow("a file header only") << blf({}) << texts({}) << texts({"0 frames read"});
    QTest::newRow("the file ends inside its header")
        << blf({}).left(20) << texts({})
        << texts({"0 frames read", "1 object not understood, first at byte 0: the file ends inside its BLF header"});
    QByteArray badHeader = blf(container(three.left(48)));
    badHeader.replace(4, 4, le(4, 4));
    QTest::newRow("a file header of an impossible size")
        << badHeader << texts({"1 1 1:01"})
        << texts({"1 frame read", "2 objects not understood, first at byte 0: not a BLF file header"});
}

void TestCaptureBlf::readsFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, summary);
    for (const size_t piece : {size_t(1) << 20, size_t(1), size_t(5)}) {
        const CaptureText read = readCaptureText(file, piece);
        QCOMPARE(read.format, QStringLiteral("BLF"));
        QCOMPARE(read.frames, frames);
        QCOMPARE(read.summary, summary);
    }
}

void TestCaptureBlf::startTime()
{
    const CaptureStart start = readCaptureText(blf({})).raw.start;
    QVERIFY(start.known);
    QCOMPARE(start.microseconds, qint64(1700000000123000));
    QVERIFY(start.localTime);
    QVERIFY(!readCaptureText(blf({}, false)).raw.start.known);
}

QTEST_GUILESS_MAIN(TestCaptureBlf)
#include "tst_capture_blf.moc"
