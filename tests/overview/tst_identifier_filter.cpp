// The overview's identifier filter: the texts it reads and what they show, and the texts it cannot
// read, with the piece it names.
#include "identifier_filter.h"

#include <QtTest>

class TestIdentifierFilter : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
};

void TestIdentifierFilter::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<uint>>("shown");
    QTest::addColumn<QList<uint>>("hidden");

    QTest::newRow("empty shows all") << "" << QList<uint>{0, 0x7FF, 0x1FFFFFFF} << QList<uint>{};
    QTest::newRow("blanks only") << "  " << QList<uint>{0x123} << QList<uint>{};
    QTest::newRow("ranges, single, left out")
        << "7E0-7EF, 100, !123" << QList<uint>{0x7E0, 0x7E8, 0x7EF, 0x100} << QList<uint>{0x7DF, 0x7F0, 0x123, 0x101};
    QTest::newRow("only left out") << "!123, !200-2FF" << QList<uint>{0x122, 0x124, 0x300} << QList<uint>{0x123, 0x200, 0x2FF};
    QTest::newRow("left out inside a range") << "7E0-7EF,!7E5" << QList<uint>{0x7E4, 0x7E6} << QList<uint>{0x7E5, 0x7F0};
    QTest::newRow("lower case and blanks") << "  7e0 - 7ef ,! 7e5 " << QList<uint>{0x7E0, 0x7EF} << QList<uint>{0x7E5, 0x7F0};
    QTest::newRow("prefixed numbers") << "$7E0, 0x100, x200, 0X300-$30F" << QList<uint>{0x7E0, 0x100, 0x200, 0x30A}
                                      << QList<uint>{0x310};
    QTest::newRow("empty pieces skipped") << "100,,200," << QList<uint>{0x100, 0x200} << QList<uint>{0x150};
    QTest::newRow("leading zeros") << "000007E0" << QList<uint>{0x7E0} << QList<uint>{0x7E1};
    QTest::newRow("extended identifiers") << "18FF0000-18FFFFFF" << QList<uint>{0x18FF00A5} << QList<uint>{0x18FE00A5};
    QTest::newRow("32-bit pattern") << "FFFFFFFF" << QList<uint>{0xFFFFFFFF} << QList<uint>{0x7FFFFFFF};
    QTest::newRow("range of one") << "100-100" << QList<uint>{0x100} << QList<uint>{0xFF, 0x101};
}

void TestIdentifierFilter::accepted()
{
    QFETCH(QString, text);
    QFETCH(QList<uint>, shown);
    QFETCH(QList<uint>, hidden);

    IdentifierFilter::Error error;
    const std::optional<IdentifierFilter> filter = IdentifierFilter::parse(text, &error);
    QVERIFY2(filter.has_value(), qPrintable(error.message()));
    for (uint id : shown)
        QVERIFY2(filter->accepts(id), qPrintable(QString::number(id, 16)));
    for (uint id : hidden)
        QVERIFY2(!filter->accepts(id), qPrintable(QString::number(id, 16)));
    QCOMPARE(filter->acceptsAll(), text.trimmed().isEmpty());
}

void TestIdentifierFilter::rejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not hexadecimal") << "7G0" << "7G0" << "it is not a hexadecimal identifier";
    QTest::newRow("one bad piece among good ones") << "100, 7E0-7G0, 200" << "7E0-7G0" << "'7G0' is not a hexadecimal identifier";
    QTest::newRow("no last") << "7E0-" << "7E0-" << "the range has no last identifier";
    QTest::newRow("no first") << "100, -7EF" << "-7EF" << "the range has no first identifier";
    QTest::newRow("backwards") << "7EF-7E0" << "7EF-7E0" << "the range runs backwards; write the lower identifier first";
    QTest::newRow("two dashes") << "1-2-3" << "1-2-3" << "a range has one '-', between its first and last identifier";
    QTest::newRow("bare !") << "100, !" << "!" << "'!' names no identifier to leave out";
    QTest::newRow("blank inside a number") << "12 34" << "12 34" << "it is not a hexadecimal identifier";
    QTest::newRow("sign") << "+100" << "+100" << "it is not a hexadecimal identifier";
    QTest::newRow("more than 32 bits") << "100000000" << "100000000" << "it is not a hexadecimal identifier";
    QTest::newRow("prefix alone") << "0x" << "0x" << "it is not a hexadecimal identifier";
    QTest::newRow("decimal-looking prefix twice") << "$$10" << "$$10" << "it is not a hexadecimal identifier";
    QTest::newRow("semicolon") << "7E0;7E1" << "7E0;7E1" << "it is not a hexadecimal identifier";
}

void TestIdentifierFilter::rejected()
{
    QFETCH(QString, text);
    QFETCH(QString, piece);
    QFETCH(QString, reason);

    IdentifierFilter::Error error;
    QVERIFY(!IdentifierFilter::parse(text, &error).has_value());
    QCOMPARE(error.piece, piece);
    QCOMPARE(error.reason, reason);
    QCOMPARE(error.message(), QStringLiteral("Cannot read '%1' in the identifier filter: %2").arg(piece, reason));
}

QTEST_GUILESS_MAIN(TestIdentifierFilter)
#include "tst_identifier_filter.moc"
