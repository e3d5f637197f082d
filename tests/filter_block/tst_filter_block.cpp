/*
 * Checks the two ways a TFilterBlock is read and the row texts made from identifiers. As a
 * standard filter the block is a bit mask with one bit for each of the 2048 identifiers, set when
 * the identifier is hidden. As an extended filter it holds four type bytes and 63 four-byte
 * identifier slots. Most tests build the expected block by hand and compare it whole, so a write
 * that touches a neighbouring byte fails too.
 */
#include "filter_layouts.h"
#include "filter_rows.h"

#include "extended_filter_blocks.h"

#include <QtTest>

#include <vector>

using namespace travik;

// These types travel through QFETCH columns, which need them declared as metatypes before use.
Q_DECLARE_METATYPE(travik::TFilterBlock)
Q_DECLARE_METATYPE(std::vector<uint32_t>)
Q_DECLARE_METATYPE(travik::ExtendedFilterType)

using travik::test::extendedBlock;
using travik::test::putSlot;

namespace {

using Slots = std::vector<uint32_t>;

} // namespace

class TestFilterBlock : public QObject {
    Q_OBJECT

private slots:
    void standardBit_data();
    void standardBit();
    void standardOutOfRange();
    void extendedType_data();
    void extendedType();
    void extendedRead_data();
    void extendedRead();
    void extendedWrite_data();
    void extendedWrite();
    void extendedWriteKeepsAtMost63();
    void rowTexts_data();
    void rowTexts();
};

// An identifier lives in byte id / 8 at bit id % 8, lowest bit first. For 0x123 = 291 that is byte
// 36 = 0x24 and bit 291 - 288 = 3.
void TestFilterBlock::standardBit_data()
{
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("bit");
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("7") << 7 << 0 << 7;
    QTest::newRow("8") << 8 << 1 << 0;
    QTest::newRow("0x123") << 0x123 << 0x24 << 3;
    QTest::newRow("2047") << 2047 << 255 << 7;
}

void TestFilterBlock::standardBit()
{
    QFETCH(int, identifier);
    QFETCH(int, byte);
    QFETCH(int, bit);

    TFilterBlock block{};
    setHidden(block, identifier, true);
    TFilterBlock expected{};
    expected[static_cast<size_t>(byte)] = static_cast<uint8_t>(1u << bit);
    QCOMPARE(block, expected);
    QVERIFY(isHidden(block, identifier));
    // Flipping the lowest bit gives a neighbour in the same byte that is still in range, for
    // example 2046 for 2047.
    QVERIFY(!isHidden(block, identifier ^ 1));

    // The same check the other way round: from a full mask, showing one identifier must clear its
    // bit and no other.
    block.fill(0xFF);
    setHidden(block, identifier, false);
    expected.fill(0xFF);
    expected[static_cast<size_t>(byte)] = static_cast<uint8_t>(~(1u << bit));
    QCOMPARE(block, expected);
    QVERIFY(!isHidden(block, identifier));
}

void TestFilterBlock::standardOutOfRange()
{
    // Starts from all ones because the calls below clear bits: a write that wrapped into the block
    // would then leave a visible zero.
    TFilterBlock block;
    block.fill(0xFF);
    const TFilterBlock before = block;
    for (int identifier : {-1, 2048, 0x7FFFFFFF}) {
        setHidden(block, identifier, false);
        // Out of range reads as not hidden even though every bit in the block is set.
        QVERIFY(!isHidden(block, identifier));
    }
    QCOMPARE(block, before);
}

void TestFilterBlock::extendedType_data()
{
    QTest::addColumn<uint32_t>("typeBytes");
    QTest::addColumn<ExtendedFilterType>("type");
    QTest::addColumn<uint32_t>("rewritten");
    // Only four FF bytes mean Negative. Every other pattern reads as Positive and is normalised to
    // zeros when written back, so the type bytes do not always survive a round trip.
    QTest::newRow("FF FF FF FF") << 0xFFFFFFFFu << ExtendedFilterType::Negative << 0xFFFFFFFFu;
    QTest::newRow("FF FF FF 00") << 0xFFFFFF00u << ExtendedFilterType::Positive << 0u;
    QTest::newRow("00 FF FF FF") << 0x00FFFFFFu << ExtendedFilterType::Positive << 0u;
    QTest::newRow("00 00 00 00") << 0u << ExtendedFilterType::Positive << 0u;
    QTest::newRow("00 00 00 01") << 1u << ExtendedFilterType::Positive << 0u;
}

// The type read, and written back as read.
void TestFilterBlock::extendedType()
{
    QFETCH(uint32_t, typeBytes);
    QFETCH(ExtendedFilterType, type);
    QFETCH(uint32_t, rewritten);

    // An empty list leaves every slot unused, so the comparison after writing also shows that no
    // slot was disturbed.
    TFilterBlock block = extendedBlock(typeBytes, {});
    QCOMPARE(readExtendedType(block), type);
    writeExtended(block, type, {});
    QCOMPARE(block, extendedBlock(rewritten, {}));
}

void TestFilterBlock::extendedRead_data()
{
    QTest::addColumn<TFilterBlock>("block");
    QTest::addColumn<Slots>("ids");
    QTest::newRow("all slots empty") << extendedBlock(0, {}) << Slots{};
    QTest::newRow("0x1FFFFFFF in slot 0") << extendedBlock(0, {0x1FFFFFFF}) << Slots{0x1FFFFFFF};
    // 0x12345678 is below 0x20000000: a used slot, not an empty one.
    QTest::newRow("12 34 56 78 is used") << extendedBlock(0, {0x12345678}) << Slots{0x12345678};
    // The first value above the 29-bit range: from 0x20000000 on, a slot counts as empty and is
    // skipped.
    QTest::newRow("0x20000000 is empty") << extendedBlock(0, {0x20000000}) << Slots{};
    QTest::newRow("0x80000000 is empty") << extendedBlock(0, {0x80000000}) << Slots{};
    QTest::newRow("big-endian") << extendedBlock(0, {0x01020304}) << Slots{0x01020304};
    // An empty slot does not end the list; reading goes on behind it.
    QTest::newRow("slots 0 and 2") << extendedBlock(0, {5, 0xFFFFFFFF, 7}) << Slots{5, 7};
    // Slot 62 is the last of the 63, so this row catches a loop that stops one slot early.
    TFilterBlock lastSlot = extendedBlock(0, {});
    putSlot(lastSlot, 62, 0x7FF);
    QTest::newRow("slot 62 only") << lastSlot << Slots{0x7FF};
    // Zero is a valid identifier, so a zeroed block reads as 63 used slots and not as an empty
    // filter. The parentheses matter: Slots{63, 0} would be a list of two values.
    QTest::newRow("block of zeros") << TFilterBlock{} << Slots(63, 0);
}

void TestFilterBlock::extendedRead()
{
    QFETCH(TFilterBlock, block);
    QFETCH(Slots, ids);
    QCOMPARE(readExtendedIds(block), ids);
}

void TestFilterBlock::extendedWrite_data()
{
    QTest::addColumn<TFilterBlock>("read");
    QTest::addColumn<TFilterBlock>("written");
    const TFilterBlock oneId = extendedBlock(0, {0x1FFFFFFF});
    QTest::newRow("0x1FFFFFFF round trip") << oneId << oneId;
    const TFilterBlock negative = extendedBlock(0xFFFFFFFF, {0, 1, 2});
    QTest::newRow("negative round trip") << negative << negative;
    // The value 0x20000000 in slot 1 marks a gap; 0x200 moves down from slot 2 to slot 1.
    QTest::newRow("slots 0 and 2 packed")
        << extendedBlock(0, {0x100, 0x20000000, 0x200}) << extendedBlock(0, {0x100, 0x200});
    TFilterBlock scattered = extendedBlock(0xFFFFFFFF, {});
    putSlot(scattered, 40, 3);
    putSlot(scattered, 62, 4);
    QTest::newRow("late slots packed") << scattered << extendedBlock(0xFFFFFFFF, {3, 4});
}

// What is read and written back again: used slots packed from slot 0, the rest FF FF FF FF.
void TestFilterBlock::extendedWrite()
{
    QFETCH(TFilterBlock, read);
    QFETCH(TFilterBlock, written);

    // Filled with a pattern that appears in none of the expected blocks, so a byte that
    // writeExtended() leaves untouched shows up in the comparison.
    TFilterBlock block;
    block.fill(0x55);
    writeExtended(block, readExtendedType(read), readExtendedIds(read));
    QCOMPARE(block, written);
}

void TestFilterBlock::extendedWriteKeepsAtMost63()
{
    // One more identifier than there are slots, numbered from 1 to 64 so that each value tells its
    // position.
    Slots ids(64);
    for (size_t k = 0; k < ids.size(); ++k)
        ids[k] = static_cast<uint32_t>(k + 1);
    TFilterBlock block{};
    writeExtended(block, ExtendedFilterType::Positive, ids);
    // Dropping 64 leaves 1 to 63: the surplus is cut from the end, not from the front.
    ids.pop_back();
    QCOMPARE(readExtendedIds(block), ids);
}

void TestFilterBlock::rowTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The texts are formatted while the table is built; rowTexts() only compares the finished
    // strings.
    QTest::newRow("standard 0") << standardRowText(0) << QStringLiteral("$000");
    QTest::newRow("standard 0x7AB") << standardRowText(0x7AB) << QStringLiteral("$7AB");
    QTest::newRow("extended dec max") << extendedRowText(0x1FFFFFFF, ExtendedRowFormat::Decimal)
                                      << QStringLiteral("536870911");
    QTest::newRow("extended hex max") << extendedRowText(0x1FFFFFFF, ExtendedRowFormat::Hex)
                                      << QStringLiteral("$1FFFFFFF");
    // Extended hex rows are padded to eight digits, standard rows to three, and decimal rows not
    // at all.
    QTest::newRow("extended hex 0x7FF") << extendedRowText(0x7FF, ExtendedRowFormat::Hex)
                                        << QStringLiteral("$000007FF");
    QTest::newRow("extended dec 0") << extendedRowText(0, ExtendedRowFormat::Decimal) << QStringLiteral("0");
}

void TestFilterBlock::rowTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(TestFilterBlock)
#include "tst_filter_block.moc"
