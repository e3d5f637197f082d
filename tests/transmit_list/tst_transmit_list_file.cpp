#include "transmit_list_file.h"
#include "transmit_row_parser.h"

#include <QtTest>

using namespace travik;

namespace {

TransmitRow row(bool enabled, const char* id, const char* data, const char* period, const char* count)
{
    return TransmitRow{enabled, QString::fromLatin1(id), QString::fromLatin1(data), QString::fromLatin1(period),
                       QString::fromLatin1(count)};
}

QByteArray listText(const char* rows)
{
    return QByteArray("travik-console transmit list 1\n") + rows;
}

} // namespace

class TestTransmitListFile : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void writesReadableLines();
    void readsWhatAPersonWrites();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void boundedSize();
};

void TestTransmitListFile::roundTrip()
{
    const std::vector<TransmitRow> rows = {
        row(true, "0x123", "11 22 33 44", "100", "0"),
        row(false, "$7FF", "", "0", "1000"),
        row(true, "  2047", "112233", "$3E8", "0x10"),
        row(true, "0x1FFFFFFF", "AB C", "60000", "2147483647"),
    };
    const TransmitListFile::Reading reading = TransmitListFile::read(TransmitListFile::write(rows));
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(reading.rows[i].enabled, rows[i].enabled);
        QCOMPARE(reading.rows[i].identifier, rows[i].identifier.trimmed());
        QCOMPARE(reading.rows[i].data, rows[i].data);
        QCOMPARE(reading.rows[i].period, rows[i].period);
        QCOMPARE(reading.rows[i].count, rows[i].count);
    }
    QVERIFY(TransmitListFile::read(TransmitListFile::write({})).rows.empty());
}

void TestTransmitListFile::writesReadableLines()
{
    const QByteArray text = TransmitListFile::write({row(true, "0x123", "11 22", "10", "0"), row(false, "1", "", "0", "5")});
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.value(0), QByteArray("travik-console transmit list 1"));
    QVERIFY(lines.value(1).startsWith("# "));
    QCOMPARE(lines.value(2), QByteArray("on; 0x123; 11 22; 10; 0"));
    QCOMPARE(lines.value(3), QByteArray("off; 1; ; 0; 5"));
}

void TestTransmitListFile::readsWhatAPersonWrites()
{
    const TransmitListFile::Reading reading = TransmitListFile::read(
        "\xEF\xBB\xBFtravik-console transmit list 1\r\n"
        "# heartbeat\r\n"
        "\r\n"
        "  ON ;0x100;  01 ; 100 ;0  \r\n"
        "Off;0x101;02 03;10;3\r\n"
        "   # indented comment\n"
        "on;0x102;;0;0");
    QCOMPARE(reading.error, QString());
    QCOMPARE(reading.rows.size(), size_t(3));
    QCOMPARE(reading.rows[0].enabled, true);
    QCOMPARE(reading.rows[0].identifier, QStringLiteral("0x100"));
    QCOMPARE(reading.rows[0].data, QStringLiteral("01"));
    QCOMPARE(reading.rows[0].period, QStringLiteral("100"));
    QCOMPARE(reading.rows[1].enabled, false);
    QCOMPARE(reading.rows[1].data, QStringLiteral("02 03"));
    QCOMPARE(reading.rows[2].data, QString());
}

void TestTransmitListFile::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("Line 1: this is not a transmit list: the first line must be "
                                                  "\"travik-console transmit list 1\"");
    QTest::newRow("another format") << QByteArray("(0000000012.345600) can0 123#0AFF\n")
                                    << QStringLiteral("Line 1: this is not a transmit list: the first line must be "
                                                      "\"travik-console transmit list 1\"");
    QTest::newRow("another version") << QByteArray("travik-console transmit list 2\non; 1; ; 10; 0\n")
                                     << QStringLiteral("Line 1: this is not a transmit list: the first line must be "
                                                       "\"travik-console transmit list 1\"");
    QTest::newRow("bad data on line 4")
        << listText("# comment\non; 1; 11; 10; 0\noff; 2; 11 G1; 10; 0\non; 3; 11; 10; 0\n")
        << QStringLiteral("Line 4: data: '$G1' is not a valid integer value");
    QTest::newRow("too few fields") << listText("on; 1; 11; 10\n")
                                    << QStringLiteral("Line 2: 4 fields where 5 were expected, separated by \";\": "
                                                      "on/off; identifier; data; period; count");
    QTest::newRow("too many fields") << listText("on; 1; 11; 22; 10; 0\n")
                                     << QStringLiteral("Line 2: 6 fields where 5 were expected, separated by \";\": "
                                                       "on/off; identifier; data; period; count");
    QTest::newRow("not on or off") << listText("yes; 1; 11; 10; 0\n")
                                   << QStringLiteral("Line 2: the first field is \"yes\" where \"on\" or \"off\" was "
                                                     "expected");
    QTest::newRow("period too long") << listText("\n\non; 1; 11; 60001; 0\n")
                                     << QStringLiteral("Line 4: period: 60001 ms is outside 1 to 60000 ms (or 0, back "
                                                       "to back)");
    QTest::newRow("identifier above 29 bits") << listText("on; 0xFFFFFFFF; 11; 10; 0\n")
                                              << QStringLiteral("Line 2: identifier: $FFFFFFFF is above $1FFFFFFF, "
                                                                "the largest 29-bit identifier");
}

void TestTransmitListFile::refusesBrokenFiles()
{
    QFETCH(QByteArray, bytes);
    const TransmitListFile::Reading reading = TransmitListFile::read(bytes);
    QTEST(reading.error, "error");
    QVERIFY(reading.rows.empty()); // nothing half-read
}

void TestTransmitListFile::boundedSize()
{
    QByteArray many = listText("");
    for (int i = 0; i <= TransmitListFile::kMaxRows; ++i)
        many += "on; 1; 11; 10; 0\n";
    const TransmitListFile::Reading reading = TransmitListFile::read(many);
    QCOMPARE(reading.error, QStringLiteral("Line %1: a transmit list holds at most %2 rows")
                                .arg(TransmitListFile::kMaxRows + 2)
                                .arg(TransmitListFile::kMaxRows));
    QVERIFY(reading.rows.empty());

    const QByteArray huge(int(TransmitListFile::kMaxBytes + 1), '#');
    QVERIFY(TransmitListFile::read(huge).error.contains(QStringLiteral("it is not a transmit list")));
}

QTEST_GUILESS_MAIN(TestTransmitListFile)
#include "tst_transmit_list_file.moc"
