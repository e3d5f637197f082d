/*
 * Checks how parseDataPairs() turns typed hex text into bytes and how trimBlanks() strips the ends
 * of a text. Each row of pairs_data() either gives the bytes to expect or the text that the
 * ConversionError must name, and pairs() picks its branch by whether that text is empty. Blanks
 * here are the characters up to code 32, not everything Unicode calls a space.
 */
#include "data_pairs.h"
#include "integer_text.h"

#include <QtTest>


using namespace travik;

class TestDataPairs : public QObject {
    Q_OBJECT

private slots:
    void pairs_data();
    void pairs();
    void trim_data();
    void trim();
};

// QFETCH and addColumn() need the vector as a metatype, so this must come before their first use
// with it.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

void TestDataPairs::pairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<uint8_t>>("bytes"); // when read
    QTest::addColumn<QString>("rejected");           // else the text the error names

    const auto ok = [](const char* name, const QString& text, std::vector<uint8_t> bytes) {
        QTest::newRow(name) << text << std::move(bytes) << QString();
    };
    const auto bad = [](const char* name, const QString& text, const QString& rejected) {
        QTest::newRow(name) << text << std::vector<uint8_t>{} << rejected;
    };
    ok("empty", QString(), {});
    ok("blanks only", QStringLiteral("  \t "), {});
    ok("start text", QStringLiteral("11 22 33 44 55 66 77 FF"), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFF});
    ok("unseparated", QStringLiteral("112233"), {0x11, 0x22, 0x33});
    // A lone digit is accepted only at the very end of the text, where it becomes the low nibble:
    // "C" gives 0x0C.
    ok("single last", QStringLiteral("AB C"), {0xAB, 0x0C});
    ok("single only", QStringLiteral("7"), {0x07});
    ok("lower case", QStringLiteral("ab cd"), {0xAB, 0xCD});
    ok("several blanks", QStringLiteral("11    22   33"), {0x11, 0x22, 0x33});
    ok("tabs and newlines", QStringLiteral("\t11\t22\r\n33\n"), {0x11, 0x22, 0x33});
    // The literal is split because a hex escape takes every hex digit that follows: "\x0111" would
    // be one escape, not code 1 followed by "11".
    ok("control characters", QStringLiteral("\x01" "11\x1F" "22\x1F"), {0x11, 0x22});
    ok("9 pairs, all read", QStringLiteral("01 02 03 04 05 06 07 08 09"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    bad("G1", QStringLiteral("G1"), QStringLiteral("$G1"));
    // Two characters are taken at a time, so the blank after the 5 belongs to the pair and shows
    // up in the rejected text behind the "$".
    bad("digit then blank", QStringLiteral("5 66"), QStringLiteral("$5 "));
    bad("sign", QStringLiteral("-1"), QStringLiteral("$-1"));
    bad("plus", QStringLiteral("+1"), QStringLiteral("$+1"));
    bad("prefix in pair", QStringLiteral("x1"), QStringLiteral("$x1"));
    bad("no-break space is not a blank", QStringLiteral("11\u00A022"), QStringLiteral("$\u00A02"));
    // Code 127 is above 32 and therefore starts a pair; being the last character, it is rejected
    // alone.
    bad("delete is not a blank", QStringLiteral("11\x7F"), QStringLiteral("$\x7F"));
    bad("bad pair after good ones", QStringLiteral("11 22 3Z"), QStringLiteral("$3Z"));
}

void TestDataPairs::pairs()
{
    QFETCH(QString, text);
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(QString, rejected);

    if (rejected.isEmpty()) {
        QCOMPARE(parseDataPairs(text), bytes);
        return;
    }
    try {
        parseDataPairs(text);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        QFAIL("the text was read");
    } catch (const ConversionError& error) {
        QCOMPARE(error.rejectedText(), rejected);
    }
}

void TestDataPairs::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("both ends") << QStringLiteral(" \t11 22\r\n") << QStringLiteral("11 22");
    QTest::newRow("code 32 and below") << QStringLiteral("\x01\x1F AB \x1F") << QStringLiteral("AB");
    QTest::newRow("code 33 kept") << QStringLiteral("!A!") << QStringLiteral("!A!");
    // A null and an empty QString compare equal, so the row does not care which of them comes
    // back.
    QTest::newRow("only blanks") << QStringLiteral(" \x02 ") << QString();
}

void TestDataPairs::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trimBlanks(text).toString(), trimmed);
}

QTEST_GUILESS_MAIN(TestDataPairs)
#include "tst_data_pairs.moc"
