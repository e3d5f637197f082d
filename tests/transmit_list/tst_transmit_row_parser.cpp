#include "transmit_row_parser.h"

#include <QtTest>

#include <vector>

using namespace travik;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

class TestTransmitRowParser : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
};

void TestTransmitRowParser::rows_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("count");
    QTest::addColumn<uint>("cobId");
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("error"); // empty: the row reads

    const auto ok = [](const char* name, const char* id, const char* data, const char* period, const char* count,
                       uint cobId, std::vector<uint8_t> bytes, int periodMs, int frames) {
        QTest::newRow(name) << QString::fromLatin1(id) << QString::fromLatin1(data) << QString::fromLatin1(period)
                            << QString::fromLatin1(count) << cobId << std::move(bytes) << periodMs << frames
                            << QString();
    };
    const auto bad = [](const char* name, const char* id, const char* data, const char* period, const char* count,
                        const QString& error) {
        QTest::newRow(name) << QString::fromLatin1(id) << QString::fromLatin1(data) << QString::fromLatin1(period)
                            << QString::fromLatin1(count) << 0u << std::vector<uint8_t>{} << 0 << 0 << error;
    };

    ok("start text", "0x123", "11 22 33 44 55 66 77 FF", "100", "0", 0x123,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFF}, 100, 0);
    ok("dollar hex", "$7FF", "AB C", "10", "5", 0x7FF, {0xAB, 0x0C}, 10, 5);
    ok("decimal", "2047", "112233", "1", "1", 0x7FF, {0x11, 0x22, 0x33}, 1, 1);
    ok("leading spaces and x", "  x1f", "", "0", "0", 0x1F, {}, 0, 0);
    ok("largest extended", "0x1FFFFFFF", "00", "60000", "2147483647", 0x1FFFFFFF, {0x00}, 60000, 2147483647);
    ok("hex period and count", "0", "ff", "$3E8", "0x10", 0, {0xFF}, 1000, 16);
    ok("back to back", "1", "01 02", "0", "100", 1, {0x01, 0x02}, 0, 100);

    bad("empty identifier", "", "11", "10", "0", QStringLiteral("identifier: '' is not a valid integer value"));
    bad("trailing blank", "2047 ", "11", "10", "0", QStringLiteral("identifier: '2047 ' is not a valid integer value"));
    bad("identifier not a number", "G", "11", "10", "0", QStringLiteral("identifier: 'G' is not a valid integer value"));
    bad("identifier above 29 bits", "0x20000000", "11", "10", "0",
        QStringLiteral("identifier: $20000000 is above $1FFFFFFF, the largest 29-bit identifier"));
    bad("negative identifier", "-1", "11", "10", "0",
        QStringLiteral("identifier: $FFFFFFFF is above $1FFFFFFF, the largest 29-bit identifier"));
    bad("data pair not hex", "1", "11 G1", "10", "0", QStringLiteral("data: '$G1' is not a valid integer value"));
    bad("single digit then blank", "1", "5 66", "10", "0", QStringLiteral("data: '$5 ' is not a valid integer value"));
    bad("nine pairs", "1", "11 22 33 44 55 66 77 88 99", "10", "0",
        QStringLiteral("data: 9 byte pairs, but a CAN frame holds at most 8 data bytes. Shorten the data to 8 pairs"));
    bad("empty period", "1", "11", "", "0", QStringLiteral("period: '' is not a valid integer value"));
    bad("period above a minute", "1", "11", "60001", "0",
        QStringLiteral("period: 60001 ms is outside 1 to 60000 ms (or 0, back to back)"));
    bad("negative period", "1", "11", "-10", "0",
        QStringLiteral("period: -10 ms is outside 1 to 60000 ms (or 0, back to back)"));
    bad("period with unit", "1", "11", "10ms", "0", QStringLiteral("period: '10ms' is not a valid integer value"));
    bad("negative count", "1", "11", "10", "-1", QStringLiteral("count: -1 is below 0 (0 sends until stopped)"));
    bad("count too large", "1", "11", "10", "4294967296",
        QStringLiteral("count: '4294967296' is not a valid integer value"));
    bad("first bad field is named", "G", "G1", "x", "y", QStringLiteral("identifier: 'G' is not a valid integer value"));
}

void TestTransmitRowParser::rows()
{
    TransmitRow row;
    QFETCH(QString, identifier);
    QFETCH(QString, data);
    QFETCH(QString, period);
    QFETCH(QString, count);
    row.identifier = identifier;
    row.data = data;
    row.period = period;
    row.count = count;
    QFETCH(QString, error);

    const TransmitRowParser::Result result = TransmitRowParser::parse(row);
    QCOMPARE(result.error, error);
    QCOMPARE(result.job.has_value(), error.isEmpty());
    if (!result.job)
        return;
    QFETCH(uint, cobId);
    QFETCH(std::vector<uint8_t>, bytes);
    QCOMPARE(result.job->frame.CobId, cobId);
    QCOMPARE(std::vector<uint8_t>(result.job->frame.Data, result.job->frame.Data + result.job->frame.NByte), bytes);
    QCOMPARE(result.job->frame.Time, 0u);
    QTEST(int(result.job->periodNs / 1'000'000), "periodMs");
    QTEST(int(result.job->count), "frames");
}

QTEST_GUILESS_MAIN(TestTransmitRowParser)
#include "tst_transmit_row_parser.moc"
