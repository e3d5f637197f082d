// "Send Data": the frame built from the identifier and data edits, and the texts that are refused.
#include "window_fixture.h"

#include <QLineEdit>
#include <QtTest>

#include <cstring>

class TestMainWindowSend : public QObject {
    Q_OBJECT

private slots:
    void identifier_data();
    void identifier();
    void data_data();
    void data();
    void refused_data();
    void refused();
};

Q_DECLARE_METATYPE(std::vector<uint8_t>)

void TestMainWindowSend::identifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("cobId");
    QTest::newRow("$7FF") << QStringLiteral("$7FF") << 0x7FFu;
    QTest::newRow("0x7FF") << QStringLiteral("0x7FF") << 0x7FFu;
    QTest::newRow("2047") << QStringLiteral("2047") << 0x7FFu;
    QTest::newRow("leading blanks") << QStringLiteral("  2047") << 0x7FFu;
    QTest::newRow("2047 and a blank") << QStringLiteral("2047 ") << 0xFFFFFFFFu;
    QTest::newRow("empty") << QString() << 0xFFFFFFFFu;
    QTest::newRow("not a number") << QStringLiteral("ID") << 0xFFFFFFFFu;
    QTest::newRow("extended") << QStringLiteral("$18FF00A5") << 0x18FF00A5u;
    QTest::newRow("above 29 bits passes") << QStringLiteral("$FFFFFFFE") << 0xFFFFFFFEu;
    QTest::newRow("negative") << QStringLiteral("-2") << 0xFFFFFFFEu;
}

void TestMainWindowSend::identifier()
{
    QFETCH(QString, text);
    QFETCH(uint, cobId);
    WindowFixture f;
    f.find<QLineEdit>("Edit1")->setText(text);
    f.click("Button6");
    QCOMPARE(f.fake.sentFrames.size(), size_t(1));
    QCOMPARE(f.fake.sentFrames[0].CobId, cobId);
    QVERIFY(f.boxes.empty());
}

void TestMainWindowSend::data_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::newRow("start text") << QStringLiteral("11 22 33 44 55 66 77 FF")
                                << std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFF};
    QTest::newRow("empty") << QString() << std::vector<uint8_t>{};
    QTest::newRow("blanks only") << QStringLiteral(" \t ") << std::vector<uint8_t>{};
    QTest::newRow("AB C") << QStringLiteral("AB C") << std::vector<uint8_t>{0xAB, 0x0C};
    QTest::newRow("unseparated") << QStringLiteral("112233") << std::vector<uint8_t>{0x11, 0x22, 0x33};
    QTest::newRow("8 pairs unseparated") << QStringLiteral("0102030405060708")
                                         << std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
}

void TestMainWindowSend::data()
{
    QFETCH(QString, text);
    QFETCH(std::vector<uint8_t>, bytes);
    WindowFixture f;
    f.find<QLineEdit>("Edit1")->setText(QStringLiteral("$123"));
    if (text != QStringLiteral("11 22 33 44 55 66 77 FF"))
        f.find<QLineEdit>("Edit2")->setText(text);
    f.click("Button6");

    QCOMPARE(f.callNames(), std::vector<std::string>{"SetCanFrame"});
    // The whole record: identifier, count, the bytes typed, zeros after them, time 0.
    TCanFrame expected{};
    expected.CobId = 0x123;
    expected.NByte = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), expected.Data);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&f.fake.sentFrames[0]), sizeof(TCanFrame)),
             QByteArray(reinterpret_cast<const char*>(&expected), sizeof(TCanFrame)));
    QVERIFY(f.boxes.empty());
}

void TestMainWindowSend::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("5 66") << QStringLiteral("5 66") << QStringLiteral("'$5 ' is not a valid integer value.");
    QTest::newRow("G1") << QStringLiteral("G1") << QStringLiteral("'$G1' is not a valid integer value.");
    QTest::newRow("bad last pair") << QStringLiteral("11 2G") << QStringLiteral("'$2G' is not a valid integer value.");
    QTest::newRow("9 pairs") << QStringLiteral("11 22 33 44 55 66 77 88 99")
                             << QStringLiteral("The data text has 9 byte pairs, but a CAN frame holds at most 8 data "
                                               "bytes: nothing was sent. Shorten the data to 8 pairs.");
    QTest::newRow("17 unseparated") << QStringLiteral("11223344556677889")
                                    << QStringLiteral("The data text has 9 byte pairs, but a CAN frame holds at most 8 "
                                                      "data bytes: nothing was sent. Shorten the data to 8 pairs.");
}

void TestMainWindowSend::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    WindowFixture f;
    f.find<QLineEdit>("Edit2")->setText(text);
    f.click("Button6");
    QVERIFY(f.fake.calls.empty());
    QCOMPARE(f.boxes.size(), size_t(1));
    QCOMPARE(f.boxes[0].caption, QCoreApplication::applicationName());
    QCOMPARE(f.boxes[0].text, message);
}

QTEST_MAIN(TestMainWindowSend)
#include "tst_main_window_send.moc"
