#include "slcan_codec.h"
#include "slcan_line_decoder.h"

#include <QtTest>

using namespace travik::slcan;

namespace {

// A compact text for one decoded line, so a table row can list what a stream must yield.
QString describe(const Line& line)
{
    switch (line.kind) {
    case LineKind::Frame: {
        const travik::BusFrame& f = line.frame;
        QString text = QStringLiteral("%1%2/%3")
                           .arg(f.remote ? QStringLiteral("rtr ") : QString())
                           .arg(f.id, f.extended ? 8 : 3, 16, QLatin1Char('0'))
                           .arg(f.length);
        if (!f.remote) {
            text += QLatin1Char(':');
            for (uint8_t i = 0; i < f.length; ++i)
                text += QStringLiteral("%1").arg(f.data[i], 2, 16, QLatin1Char('0'));
        }
        if (line.deviceTime)
            text += QStringLiteral("@%1").arg(*line.deviceTime);
        return text.toUpper();
    }
    case LineKind::Ok:
        return QStringLiteral("ok");
    case LineKind::TransmitOk:
        return QStringLiteral("ack");
    case LineKind::Error:
        return QStringLiteral("bell");
    case LineKind::Status:
        return QStringLiteral("F%1").arg(line.status, 2, 16, QLatin1Char('0'));
    case LineKind::Version:
        return QStringLiteral("V%1").arg(line.version, 4, 16, QLatin1Char('0'));
    case LineKind::Serial:
        return QStringLiteral("serial");
    case LineKind::Other:
        return QStringLiteral("other");
    case LineKind::Malformed:
        return QStringLiteral("malformed");
    }
    return {};
}

travik::BusFrame makeFrame(uint32_t id, bool extended, bool remote, std::initializer_list<uint8_t> bytes,
                uint8_t length = 0xFF)
{
    travik::BusFrame f;
    f.id = id;
    f.extended = extended;
    f.remote = remote;
    f.length = length == 0xFF ? static_cast<uint8_t>(bytes.size()) : length;
    std::size_t i = 0;
    for (uint8_t b : bytes)
        f.data[i++] = b;
    return f;
}

// "ok|ack|123/0:" → the descriptions a stream must yield, in order.
QStringList seq(const char* items)
{
    return QString::fromLatin1(items).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

Q_DECLARE_METATYPE(travik::BusFrame)

class TestSlcanCodec : public QObject {
    Q_OBJECT

private slots:
    void encodeFrame_data();
    void encodeFrame();
    void bitRate_data();
    void bitRate();
    void decodeLine_data();
    void decodeLine();
    void stream_data();
    void stream();
    void encodedFramesDecodeBack();
};

void TestSlcanCodec::encodeFrame_data()
{
    QTest::addColumn<travik::BusFrame>("frame");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("std two bytes") << makeFrame(0x123, false, false, {0xAA, 0xBB})
                                   << QByteArray("t1232AABB\r");
    QTest::newRow("std no data") << makeFrame(0x001, false, false, {}) << QByteArray("t0010\r");
    QTest::newRow("std zero id padded") << makeFrame(0, false, false, {0x0A}) << QByteArray("t00010A\r");
    QTest::newRow("std max id, 8 bytes") << makeFrame(0x7FF, false, false, {1, 2, 3, 4, 5, 6, 7, 0xFF})
                                         << QByteArray("t7FF801020304050607FF\r");
    QTest::newRow("ext three bytes") << makeFrame(0x12345678, true, false, {1, 2, 3})
                                     << QByteArray("T123456783010203\r");
    QTest::newRow("ext padded id") << makeFrame(0x5, true, false, {0xde}) << QByteArray("T000000051DE\r");
    QTest::newRow("ext max id 8 bytes")
        << makeFrame(0x1FFFFFFF, true, false, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})
        << QByteArray("T1FFFFFFF81122334455667788\r");
    QTest::newRow("std remote") << makeFrame(0x7FF, false, true, {}, 4) << QByteArray("r7FF4\r");
    QTest::newRow("ext remote") << makeFrame(0x1FFFFFFF, true, true, {}, 0) << QByteArray("R1FFFFFFF0\r");
    QTest::newRow("std id beyond 11 bits") << makeFrame(0x800, false, false, {1}) << QByteArray();
    QTest::newRow("ext id beyond 29 bits") << makeFrame(0x20000000, true, false, {1}) << QByteArray();
    QTest::newRow("nine bytes") << makeFrame(0x100, false, false, {}, 9) << QByteArray();
}

void TestSlcanCodec::encodeFrame()
{
    QFETCH(travik::BusFrame, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(travik::slcan::encodeFrame(frame)), expected);
}

void TestSlcanCodec::bitRate_data()
{
    QTest::addColumn<int>("kbit");
    QTest::addColumn<QByteArray>("command");
    const int rates[] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
    for (int i = 0; i < 9; ++i)
        QTest::addRow("%d k", rates[i]) << rates[i] << QByteArray("S") + QByteArray::number(i) + "\r";
    QTest::newRow("750 k is no Lawicel rate") << 750 << QByteArray();
    QTest::newRow("83 k") << 83 << QByteArray();
    QTest::newRow("zero") << 0 << QByteArray();
    QTest::newRow("bit/s instead of kbit/s") << 500000 << QByteArray();
}

void TestSlcanCodec::bitRate()
{
    QFETCH(int, kbit);
    QFETCH(QByteArray, command);
    QCOMPARE(QByteArray::fromStdString(encodeBitRate(kbit)), command);
    QCOMPARE(bitRateCode(kbit).has_value(), !command.isEmpty());
}

void TestSlcanCodec::decodeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("std data") << QByteArray("t1232AABB") << QStringLiteral("123/2:AABB");
    QTest::newRow("std lower-case hex") << QByteArray("t7ff2aabb") << QStringLiteral("7FF/2:AABB");
    QTest::newRow("std no data") << QByteArray("t0010") << QStringLiteral("001/0:");
    QTest::newRow("std time stamp") << QByteArray("t1232AABBEA5F") << QStringLiteral("123/2:AABB@59999");
    QTest::newRow("std time stamp no data") << QByteArray("t00100000") << QStringLiteral("001/0:@0");
    QTest::newRow("lower-case time stamp") << QByteArray("t0010ea5f") << QStringLiteral("001/0:@59999");
    QTest::newRow("ext 8 bytes time stamp") << QByteArray("T1111222281122334455667788EA5F")
                                            << QStringLiteral("11112222/8:1122334455667788@59999");
    QTest::newRow("ext max id") << QByteArray("T1FFFFFFF0") << QStringLiteral("1FFFFFFF/0:");
    QTest::newRow("std remote") << QByteArray("r7FF4") << QStringLiteral("RTR 7FF/4");
    QTest::newRow("ext remote time stamp")
        << QByteArray("R1FFFFFFF00001") << QStringLiteral("RTR 1FFFFFFF/0@1");
    QTest::newRow("CR reply") << QByteArray("") << QStringLiteral("ok");
    QTest::newRow("z reply") << QByteArray("z") << QStringLiteral("ack");
    QTest::newRow("Z reply") << QByteArray("Z") << QStringLiteral("ack");
    QTest::newRow("status") << QByteArray("F80") << QStringLiteral("F80");
    QTest::newRow("status lower case") << QByteArray("Fa4") << QStringLiteral("Fa4");
    QTest::newRow("version") << QByteArray("V1013") << QStringLiteral("V1013");
    QTest::newRow("free-text version")
        << QByteArray("b16c8c2 git@example.org:canable-fw.git") << QStringLiteral("other");
    QTest::newRow("V with text") << QByteArray("Version 2") << QStringLiteral("other");
    QTest::newRow("serial number") << QByteArray("NA123") << QStringLiteral("serial");
    QTest::newRow("serial number not alphanumeric") << QByteArray("NA1-3") << QStringLiteral("other");
    QTest::newRow("serial number too long") << QByteArray("NA1234") << QStringLiteral("other");
    QTest::newRow("kernel error line") << QByteArray("e1a") << QStringLiteral("other");
    QTest::newRow("kernel state line") << QByteArray("sa057033") << QStringLiteral("other");
    QTest::newRow("transmit event") << QByteArray("zt1230") << QStringLiteral("other");
    QTest::newRow("short std") << QByteArray("t12") << QStringLiteral("malformed");
    QTest::newRow("type letter only") << QByteArray("T") << QStringLiteral("malformed");
    QTest::newRow("missing data byte") << QByteArray("t1232AA") << QStringLiteral("malformed");
    QTest::newRow("odd data digit") << QByteArray("t1231AAB") << QStringLiteral("malformed");
    QTest::newRow("short time stamp") << QByteArray("t1231AAEA5") << QStringLiteral("malformed");
    QTest::newRow("long time stamp") << QByteArray("t1231AA00EA5F") << QStringLiteral("malformed");
    QTest::newRow("bad hex in id") << QByteArray("t12X0") << QStringLiteral("malformed");
    QTest::newRow("bad hex in data") << QByteArray("t1231AG") << QStringLiteral("malformed");
    QTest::newRow("bad hex in time stamp") << QByteArray("t1230000G") << QStringLiteral("malformed");
    QTest::newRow("dlc 9") << QByteArray("t1239") << QStringLiteral("malformed");
    QTest::newRow("dlc letter") << QByteArray("r123A") << QStringLiteral("malformed");
    QTest::newRow("std id beyond 11 bits") << QByteArray("t8000") << QStringLiteral("malformed");
    QTest::newRow("ext id beyond 29 bits") << QByteArray("T200000000") << QStringLiteral("malformed");
    QTest::newRow("remote with data") << QByteArray("r1231AA") << QStringLiteral("malformed");
    QTest::newRow("status one digit") << QByteArray("F8") << QStringLiteral("malformed");
    QTest::newRow("status bad hex") << QByteArray("FXY") << QStringLiteral("malformed");
    QTest::newRow("non-ASCII bytes") << QByteArray("\xff\xfe\x01") << QStringLiteral("malformed");
    QTest::newRow("control byte in a version") << QByteArray("V10\x01" "13") << QStringLiteral("malformed");
    QTest::newRow("NUL inside frame") << QByteArray("t123\0", 5) << QStringLiteral("malformed");
}

void TestSlcanCodec::decodeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QCOMPARE(describe(travik::slcan::decodeLine(std::string_view(line.constData(), line.size()))), expected);
}

void TestSlcanCodec::stream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("overlong");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<int>("skipped");
    const QByteArray tooLong = "t123" + QByteArray(200, '8') + "\r";
    QTest::newRow("replies and frames in order")
        << QByteArray("\rz\rt1230\rZ\rF04\rV0100\r") << seq("ok|ack|123/0:|ack|F04|V0100") << 0 << 0 << 0;
    QTest::newRow("BELL ends a line without CR")
        << QByteArray("\a\at1230\r\a") << seq("bell|bell|123/0:|bell") << 0 << 0 << 0;
    QTest::newRow("BELL cutting a line short")
        << QByteArray("t12\at1230\r") << seq("bell|123/0:") << 0 << 1 << 0;
    QTest::newRow("unknown lines skipped")
        << QByteArray("e1a\rsa057033\rt1230\r") << seq("other|other|123/0:") << 0 << 0 << 2;
    QTest::newRow("garbage between frames") << QByteArray("t1230\rt12X4\r\xff\x80garbage\rT000000010\r")
                                            << seq("123/0:|00000001/0:") << 0 << 2 << 0;
    QTest::newRow("overlong line dropped whole") << (tooLong + "t1230\r") << seq("123/0:") << 1 << 0 << 0;
    QTest::newRow("overlong line ended by BELL")
        << (QByteArray(300, 'x') + "\at1230\r") << seq("bell|123/0:") << 1 << 0 << 0;
    QTest::newRow("longest line still read")
        << QByteArray("V").append(QByteArray(int(kMaxLineLength) - 1, 'a')).append("\r") << seq("other") << 0
        << 0 << 1;
    QTest::newRow("one past the longest line")
        << QByteArray("V").append(QByteArray(int(kMaxLineLength), 'a')).append("\r") << seq("") << 1 << 0
        << 0;
    QTest::newRow("partial line at the end waits")
        << QByteArray("t1230\rt12") << seq("123/0:") << 0 << 0 << 0;
}

void TestSlcanCodec::stream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, overlong);
    QFETCH(int, malformed);
    QFETCH(int, skipped);
    // The same result whether the bytes come at once, one by one, or split at any point.
    for (int split = 0; split <= bytes.size() + 1; ++split) {
        SlcanLineDecoder decoder;
        QStringList seen;
        auto sink = [&seen](const Line& line) { seen << describe(line); };
        if (split == bytes.size() + 1) {
            for (char c : bytes)
                decoder.feed(std::string_view(&c, 1), sink);
        } else {
            decoder.feed(std::string_view(bytes.constData(), split), sink);
            decoder.feed(std::string_view(bytes.constData() + split, bytes.size() - split), sink);
        }
        QCOMPARE(seen, expected);
        QCOMPARE(decoder.counters().overlong, uint64_t(overlong));
        QCOMPARE(decoder.counters().malformed, uint64_t(malformed));
        QCOMPARE(decoder.counters().skipped, uint64_t(skipped));
    }
}

void TestSlcanCodec::encodedFramesDecodeBack()
{
    // Every length and both identifier types survive an encode/decode round trip unchanged.
    for (bool extended : {false, true}) {
        for (uint8_t length = 0; length <= 8; ++length) {
            travik::BusFrame f;
            f.id = extended ? 0x1ABCDEF0u + length : 0x700u + length;
            f.extended = extended;
            f.length = length;
            for (uint8_t i = 0; i < length; ++i)
                f.data[i] = static_cast<uint8_t>(0xF0 + i * 17);
            const std::string encoded = travik::slcan::encodeFrame(f);
            const Line line =
                travik::slcan::decodeLine(std::string_view(encoded).substr(0, encoded.size() - 1));
            QCOMPARE(line.kind, LineKind::Frame);
            QCOMPARE(describe(line), describe(Line{LineKind::Frame, f, std::nullopt, 0, 0, {}}));
        }
    }
}

QTEST_GUILESS_MAIN(TestSlcanCodec)
#include "tst_slcan_codec.moc"
