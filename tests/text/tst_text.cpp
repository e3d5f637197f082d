#include "error_box.h"
#include "integer_text.h"
#include "number_format.h"
#include "qt_compat.h"

#include <QtTest>

#include <optional>

using namespace travik;

class TestText : public QObject {
    Q_OBJECT

private slots:
    void integerRule_data();
    void integerRule();
    void strictFailureNamesText();
    void guardedHandlerShowsBox();
    void errorTextPeriod_data();
    void errorTextPeriod();
    void hexFormat_data();
    void hexFormat();
    void decimalFormat();
};

Q_DECLARE_METATYPE(std::optional<int32_t>)

void TestText::integerRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int32_t>>("expected");
    const std::optional<int32_t> fails;
    QTest::newRow("plain") << QStringLiteral("12") << std::optional<int32_t>(12);
    QTest::newRow("leading blanks") << QStringLiteral("  12") << std::optional<int32_t>(12);
    QTest::newRow("trailing blank") << QStringLiteral("12 ") << fails;
    QTest::newRow("leading tab") << QStringLiteral("\t12") << fails;
    QTest::newRow("empty") << QString() << fails;
    QTest::newRow("blank only") << QStringLiteral(" ") << fails;
    QTest::newRow("plus only") << QStringLiteral("+") << fails;
    QTest::newRow("minus only") << QStringLiteral("-") << fails;
    QTest::newRow("dollar only") << QStringLiteral("$") << fails;
    QTest::newRow("0x only") << QStringLiteral("0x") << fails;
    QTest::newRow("plus sign") << QStringLiteral("+7") << std::optional<int32_t>(7);
    QTest::newRow("two signs") << QStringLiteral("--7") << fails;
    QTest::newRow("sign after blank") << QStringLiteral(" -7") << std::optional<int32_t>(-7);
    QTest::newRow("blank after sign") << QStringLiteral("- 7") << fails;
    QTest::newRow("x prefix") << QStringLiteral("x1F") << std::optional<int32_t>(31);
    QTest::newRow("X prefix") << QStringLiteral("X1f") << std::optional<int32_t>(31);
    QTest::newRow("0X mixed case") << QStringLiteral("0X7fF") << std::optional<int32_t>(0x7FF);
    QTest::newRow("dollar") << QStringLiteral("$7FF") << std::optional<int32_t>(0x7FF);
    QTest::newRow("negative hex") << QStringLiteral("-$10") << std::optional<int32_t>(-16);
    QTest::newRow("hex all ones") << QStringLiteral("$FFFFFFFF") << std::optional<int32_t>(-1);
    QTest::newRow("hex high bit") << QStringLiteral("$80000000") << std::optional<int32_t>(INT32_MIN);
    QTest::newRow("hex leading zeros") << QStringLiteral("$000000001") << std::optional<int32_t>(1);
    QTest::newRow("hex 33 bits") << QStringLiteral("$100000000") << fails;
    QTest::newRow("hex bad digit") << QStringLiteral("$1G") << fails;
    QTest::newRow("hex after decimal digit") << QStringLiteral("1x1") << fails;
    QTest::newRow("dollar after 0x") << QStringLiteral("0x$1") << fails;
    QTest::newRow("int32 max") << QStringLiteral("2147483647") << std::optional<int32_t>(INT32_MAX);
    QTest::newRow("int32 max + 1") << QStringLiteral("2147483648") << fails;
    QTest::newRow("int32 min") << QStringLiteral("-2147483648") << std::optional<int32_t>(INT32_MIN);
    QTest::newRow("int32 min - 1") << QStringLiteral("-2147483649") << fails;
    QTest::newRow("decimal leading zeros") << QStringLiteral("0000000000012") << std::optional<int32_t>(12);
    QTest::newRow("huge decimal") << QStringLiteral("99999999999999999999") << fails;
    QTest::newRow("letters") << QStringLiteral("abc") << fails;
    QTest::newRow("non-ASCII digit") << QStringLiteral("\u0661") << fails;
}

void TestText::integerRule()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int32_t>, expected);
    QCOMPARE(parseInteger(text), expected);
    QCOMPARE(strToIntDef(text, 111), expected.value_or(111));
    if (expected)
        QCOMPARE(strToInt(text), *expected);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, strToInt(text));
}

void TestText::strictFailureNamesText()
{
    try {
        strToInt(QStringLiteral("$5 "));
        QFAIL("no exception");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'$5 ' is not a valid integer value"));
    }
}

void TestText::guardedHandlerShowsBox()
{
    QCoreApplication::setApplicationName(QStringLiteral("travik-console"));
    QStringList boxes;
    setErrorBoxSink([&](const QString& caption, const QString& text) { boxes << caption + u'|' + text; });
    bool after = false;
    runGuarded([&] {
        strToInt(QStringLiteral("G1"));
        after = true;
    });
    setErrorBoxSink({});
    QVERIFY(!after);
    QCOMPARE(boxes, QStringList{QStringLiteral("travik-console|'G1' is not a valid integer value.")});
}

void TestText::errorTextPeriod_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("quote") << QStringLiteral("'x' is bad") << QStringLiteral("'x' is bad.");
    QTest::newRow("period kept") << QStringLiteral("Done.") << QStringLiteral("Done.");
    QTest::newRow("exclamation") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
    QTest::newRow("comma") << QStringLiteral("a,") << QStringLiteral("a,");
    QTest::newRow("slash") << QStringLiteral("a/") << QStringLiteral("a/.");
    QTest::newRow("empty") << QString() << QString();
}

void TestText::errorTextPeriod()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(applicationErrorText(message), shown);
}

void TestText::hexFormat_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 0x7Fu << 3 << QStringLiteral("07F");
    QTest::newRow("wider than minimum") << 0x18FF00A5u << 3 << QStringLiteral("18FF00A5");
    QTest::newRow("eight digits") << 0x7FFu << 8 << QStringLiteral("000007FF");
    QTest::newRow("all ones") << 0xFFFFFFFFu << 1 << QStringLiteral("FFFFFFFF");
    QTest::newRow("zero") << 0u << 3 << QStringLiteral("000");
}

void TestText::hexFormat()
{
    QFETCH(uint, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(formatHex(value, width), text);
}

void TestText::decimalFormat()
{
    QCOMPARE(formatSigned(-1), QStringLiteral("-1"));
    QCOMPARE(formatSigned(INT32_MIN), QStringLiteral("-2147483648"));
    QCOMPARE(formatUnsigned(0xFFFFFFFFu), QStringLiteral("4294967295"));
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
