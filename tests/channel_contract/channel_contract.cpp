/*
 * Qt Test functions that pin down how a Channel must behave, independent of which implementation
 * stands behind it. Before each test, init asks the injected factory for a harness, which builds a
 * fresh channel on a hand-driven clock with a known queue capacity. A typical test opens and
 * starts the channel, lets the harness put frames on the bus, and then compares what readAll
 * drains, or the status and load readings, with literal expectations. Time moves only when a test
 * advances the clock, so stamps and load percentages are exact. The _data functions supply rows to
 * the test of the same name, and the anonymous helpers build frames and filter blocks.
 */
#include "channel_contract.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace travik::test {

namespace {

using IdList = QList<uint>;

// The length comes from the byte count, and std::copy does no bounds check, so callers must keep
// the bytes within what frame.data holds. With no bytes given, the length is 0 and tests may fill
// in length and data afterwards.
BusFrame makeBusFrame(uint32_t id, bool extended, std::initializer_list<uint8_t> bytes = {})
{
    BusFrame frame;
    frame.id = id;
    frame.extended = extended;
    frame.length = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), frame.data.begin());
    return frame;
}

// Builds one frame per identifier in the order given, duplicates included, so the list read back
// can be compared directly with the list sent. The single payload byte is arbitrary.
std::vector<BusFrame> framesWithIds(const IdList& ids, bool extended)
{
    std::vector<BusFrame> frames;
    for (const uint id : ids)
        frames.push_back(makeBusFrame(id, extended, {0x01}));
    return frames;
}

// Drains the queue by reading in chunks until read returns zero or less. This removes the frames,
// so a second call returns only what arrived in between; an error return also ends the loop and
// looks like an empty queue.
std::vector<TCanFrame> readAll(Channel& channel)
{
    std::vector<TCanFrame> all;
    std::vector<TCanFrame> buffer(TRAVIK_FRAME_BUF_LEN);
    for (;;) {
        const int n = channel.read(buffer.data(), int(buffer.size()));
        if (n <= 0)
            return all;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
}

IdList idsOf(const std::vector<TCanFrame>& frames)
{
    IdList ids;
    for (const TCanFrame& frame : frames)
        ids.append(static_cast<uint>(frame.CobId)); // Qt 5's append takes a reference: pass a copy
    return ids;
}

// Gives count consecutive identifiers starting at first: idRange(0, 8) is 0 to 7, and a count of 0
// gives an empty list.
IdList idRange(uint first, uint count)
{
    IdList ids;
    for (uint i = 0; i < count; ++i)
        ids.append(first + i);
    return ids;
}

// Builds a standard-mode filter block in which a set bit hides an identifier: bit id % 8 of byte
// id / 8. For 0x123 (291) that is byte 36, bit 3. Identifiers must fit in the block, so 0x7FF
// needs byte 255.
QByteArray standardMask(const IdList& hidden)
{
    QByteArray block(TRAVIK_FILTER_BLOCK_SIZE, '\0');
    // The uchar cast keeps a byte with its top bit set from being sign-extended before the OR.
    // Because bits are ORed in, identifiers sharing a byte keep each other's bits.
    for (const uint id : hidden)
        block[int(id / 8)] = char(uchar(block[int(id / 8)]) | (1u << (id % 8)));
    return block;
}

// Builds an extended-mode block: four type bytes, then 32-bit slots, most significant byte first.
// typeBytes must be exactly four bytes long, or replace would change the block's size and shift
// what follows.
QByteArray extendedList(const QByteArray& typeBytes, const QList<quint32>& slotValues)
{
    // Filling with 0xFF first leaves each unused slot as 0xFFFFFFFF, the empty-slot value, so only
    // the listed slots need writing.
    QByteArray block(TRAVIK_FILTER_BLOCK_SIZE, char(0xFF));
    block.replace(0, 4, typeBytes);
    for (int k = 0; k < slotValues.size(); ++k) {
        // Slot k starts at offset 4 + 4 * k. For slot 0 holding 0x12345678, the shifts 24, 16, 8
        // and 0 write 12 34 56 78 to bytes 4 to 7.
        for (int b = 0; b < 4; ++b)
            block[4 + 4 * k + b] = char((slotValues[k] >> (24 - 8 * b)) & 0xFF);
    }
    return block;
}

// Copies exactly one block's worth, so bytes must hold at least TRAVIK_FILTER_BLOCK_SIZE bytes.
TFilterBlock toBlock(const QByteArray& bytes)
{
    TFilterBlock block{};
    std::copy(bytes.begin(), bytes.begin() + TRAVIK_FILTER_BLOCK_SIZE, block.begin());
    return block;
}

// Type bytes for an extended list: a positive list passes only the identifiers it names, a
// negative list passes all but those.
const QByteArray kPositive = QByteArray(4, '\0');
const QByteArray kNegative = QByteArray(4, char(0xFF));
// Equal to the fill in extendedList, so writing it explicitly leaves a gap between used slots.
constexpr quint32 kEmptySlot = 0xFFFFFFFF;

} // namespace

// The factory is kept rather than called here, because init calls it again for each test.
ChannelContract::ChannelContract(HarnessFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory))
{
}

ChannelContract::~ChannelContract() = default;

// Qt Test runs this before each test function and again for each data row, so queue contents,
// filter and clock readings never carry over from one row to the next.
void ChannelContract::init()
{
    harness_ = factory_();
    clock_ = std::make_shared<ManualClock>();
    channel_ = harness_->createChannel(clock_, kQueueCapacity);
    QVERIFY(channel_);
}

// The pointer is null when init obtained no channel. The channel is closed and released before the
// harness that created it; channel_.reset() here drops the pointer and is not the channel's own
// reset().
void ChannelContract::cleanup()
{
    if (channel_)
        channel_->close();
    channel_.reset();
    harness_.reset();
}

// Returns a bool instead of using QVERIFY, whose failure path is a plain return and would let the
// calling test carry on. Callers wrap the result in QVERIFY themselves.
bool ChannelContract::openAndStart(bool standard, int bitRate)
{
    return channel_->open(bitRate, standard) && channel_->start();
}

void ChannelContract::answersLikeClosedUntilOpened()
{
    Channel& channel = *channel_;
    TCanFrame buffer[4]{};
    QVERIFY(!channel.isOpen());
    QCOMPARE(channel.status(), Channel::kNoStatus);
    QCOMPARE(channel.busLoad(), Channel::kNoBusLoad);
    QCOMPARE(channel.read(buffer, 4), 0);
    QVERIFY(!channel.start());
    QVERIFY(!channel.sendRecord(TCanFrame{}));
    QVERIFY(!channel.reset());
    QVERIFY(!channel.setBitRate(500, true));
    // The mask hides identifier 1, so it differs from the pass-all block. If a closed channel
    // stored it, the comparison below would fail.
    channel.setFilter(toBlock(standardMask({1})));
    QCOMPARE(channel.filter(), AcceptanceFilter::passAll(true));
}

void ChannelContract::openAndCloseAreIdempotent()
{
    Channel& channel = *channel_;
    // Closing a channel that was never opened must be harmless and must not prevent the open that
    // follows.
    channel.close();
    QVERIFY2(channel.open(500, true), channel.errorString().c_str());
    QVERIFY(channel.isOpen());
    QCOMPARE(channel.status(), uint8_t(0));
    QCOMPARE(channel.busLoad(), 0);
    // Opening an open channel starts afresh.
    QVERIFY(channel.start());
    // The channel is running at this point. A status of 0 afterwards shows that reopening also
    // stopped it, so another start is needed before traffic flows.
    QVERIFY2(channel.open(250, false), channel.errorString().c_str());
    QCOMPARE(channel.status(), uint8_t(0));
    QCOMPARE(channel.bitRate(), 250);
    channel.close();
    channel.close();
    QVERIFY(!channel.isOpen());
    QCOMPARE(channel.status(), Channel::kNoStatus);
    QCOMPARE(channel.busLoad(), Channel::kNoBusLoad);
    QVERIFY(channel.open(125, true));
    QVERIFY(channel.start());
    // A frame getting through shows that a closed channel can be used again, not merely that open
    // reports success.
    harness_->busSends(channel, {makeBusFrame(0x10, false)});
    QCOMPARE(readAll(channel).size(), std::size_t(1));
}

void ChannelContract::openRefusesUnsupportedBitRate()
{
    // Zero, a negative rate and values close to accepted ones such as 800 and 1000 must all be
    // refused, leaving the channel closed with an error text.
    for (const int rate : {0, 11, 83, 750, 1001, -125}) {
        QVERIFY2(!channel_->open(rate, true), QByteArray::number(rate).constData());
        QVERIFY(!channel_->isOpen());
        QVERIFY(!channel_->errorString().empty());
    }
    QVERIFY(channel_->open(800, true));
    // On an open channel, a refused change must leave the previous rate in force, hence the check
    // for 800 before a valid change.
    QVERIFY(!channel_->setBitRate(750, true));
    QCOMPARE(channel_->bitRate(), 800);
    QVERIFY(channel_->setBitRate(1000, true));
    QCOMPARE(channel_->bitRate(), 1000);
}

void ChannelContract::startAndStopGateTraffic()
{
    Channel& channel = *channel_;
    QVERIFY(channel.open(500, true));
    // Frames arriving before start are dropped, not held back: 0x100 must be missing here and also
    // from the list read after the start.
    harness_->busSends(channel, framesWithIds({0x100}, false));
    QCOMPARE(readAll(channel).size(), std::size_t(0));

    QVERIFY(channel.start());
    QCOMPARE(channel.status() & Channel::kRunning, Channel::kRunning);
    harness_->busSends(channel, framesWithIds({0x101, 0x102}, false));
    QVERIFY(channel.stop());
    QCOMPARE(channel.status() & Channel::kRunning, 0);
    // What arrived while running stays readable after the stop.
    QCOMPARE(idsOf(readAll(channel)), IdList({0x101, 0x102}));

    // 0x103 arrives while stopped. It must not surface after the restart either, which is why the
    // last comparison expects 0x104 alone.
    harness_->busSends(channel, framesWithIds({0x103}, false));
    QCOMPARE(readAll(channel).size(), std::size_t(0));
    QVERIFY(channel.start());
    harness_->busSends(channel, framesWithIds({0x104}, false));
    QCOMPARE(idsOf(readAll(channel)), IdList({0x104}));
}

void ChannelContract::framesKeepTheirContent_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("std highest id, 8 bytes") << false << 0x7FFu << QByteArray::fromHex("0102030405060708");
    QTest::newRow("std id 0, no data") << false << 0u << QByteArray();
    QTest::newRow("ext highest id, 8 bytes") << true << 0x1FFFFFFFu << QByteArray::fromHex("FF00FF00FF00FF00");
    QTest::newRow("ext small id, 3 bytes") << true << 0x7Fu << QByteArray::fromHex("0AFF10");
}

void ChannelContract::framesKeepTheirContent()
{
    QFETCH(bool, extended);
    QFETCH(uint, id);
    QFETCH(QByteArray, data);
    QVERIFY(openAndStart(!extended));
    BusFrame frame = makeBusFrame(id, extended);
    frame.length = uint8_t(data.size());
    // The table's payloads are at most 8 bytes, and the length is set separately because
    // makeBusFrame was given no bytes.
    std::copy(data.begin(), data.end(), frame.data.begin());
    harness_->busSends(*channel_, {frame});
    const std::vector<TCanFrame> got = readAll(*channel_);
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].CobId, id);
    QCOMPARE(int(got[0].NByte), data.size());
    // The explicit size matters, since the payload may contain zero bytes that would otherwise end
    // the string early.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got[0].Data), data.size()), data);
    // Data bytes past the frame's length must read as zero.
    for (int i = int(data.size()); i < 8; ++i)
        QCOMPARE(got[0].Data[i], uint8_t(0));
}

// The rows sit on both sides of each limit: 0x7FF passes and 0x800 fails in standard mode,
// 0x1FFFFFFF passes and 0x20000000 fails in extended mode, and length 9 is one past the maximum.
void ChannelContract::sendNeedsStartedChannelAndValidFrame_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<bool>("started");
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("sent");
    QTest::newRow("std started 0x7FF 8 bytes") << true << true << 0x7FFu << 8 << true;
    QTest::newRow("std started no data") << true << true << 0x1u << 0 << true;
    QTest::newRow("std stopped") << true << false << 0x7FFu << 8 << false;
    QTest::newRow("std id 0x800") << true << true << 0x800u << 1 << false;
    QTest::newRow("std id 0xFFFFFFFF") << true << true << 0xFFFFFFFFu << 1 << false;
    QTest::newRow("std length 9") << true << true << 0x10u << 9 << false;
    QTest::newRow("ext started 0x1FFFFFFF") << false << true << 0x1FFFFFFFu << 8 << true;
    QTest::newRow("ext id 0x20000000") << false << true << 0x20000000u << 8 << false;
    QTest::newRow("ext stopped") << false << false << 0x100u << 2 << false;
}

void ChannelContract::sendNeedsStartedChannelAndValidFrame()
{
    QFETCH(bool, standard);
    QFETCH(bool, started);
    QFETCH(uint, id);
    QFETCH(int, length);
    QFETCH(bool, sent);
    QVERIFY(channel_->open(500, standard));
    if (started)
        QVERIFY(channel_->start());
    // Only the identifier and length are set, so the identifier limit that applies follows from
    // the mode passed to open.
    TCanFrame record{};
    record.CobId = id;
    record.NByte = uint8_t(length);
    QCOMPARE(channel_->sendRecord(record), sent);
}

void ChannelContract::freshFilterPassesEverything_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<IdList>("ids");
    // Standard: no identifier hidden. Extended: a negative list with no entries, which the
    // extended dialog shows as "Type Negative" and an empty list.
    QTest::newRow("standard") << true << QByteArray(TRAVIK_FILTER_BLOCK_SIZE, '\0') << IdList({0, 0x123, 0x7FF});
    QTest::newRow("extended") << false << QByteArray(TRAVIK_FILTER_BLOCK_SIZE, char(0xFF))
                              << IdList({0, 0x7FF, 0x1FFFFFFF});
}

void ChannelContract::freshFilterPassesEverything()
{
    QFETCH(bool, standard);
    QFETCH(QByteArray, block);
    QFETCH(IdList, ids);
    QVERIFY(openAndStart(standard));
    QCOMPARE(channel_->filter(), toBlock(block));
    // Frames must have the width the channel was opened for, hence the inverted flag.
    harness_->busSends(*channel_, framesWithIds(ids, !standard));
    QCOMPARE(idsOf(readAll(*channel_)), ids);
}

void ChannelContract::filterDecidesWhatIsQueued_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<IdList>("sent");
    QTest::addColumn<IdList>("passed");

    // The identifiers straddle the places where an index could slip: 7 and 8 lie in neighbouring
    // mask bytes, 0x122 to 0x124 surround the hidden one, and 0 and 0x7FF are the ends.
    const IdList stdIds = {0, 7, 8, 0x122, 0x123, 0x124, 0x7FF};
    QTest::newRow("std nothing hidden") << true << standardMask({}) << stdIds << stdIds;
    QTest::newRow("std hide 0x123 (byte 36 bit 3)")
        << true << standardMask({0x123}) << stdIds << IdList({0, 7, 8, 0x122, 0x124, 0x7FF});
    QTest::newRow("std hide first and last") << true << standardMask({0, 0x7FF}) << stdIds
                                             << IdList({7, 8, 0x122, 0x123, 0x124});
    // Hiding 0 to 7 sets all of byte 0. Of the identifiers sent, 0 and 7 disappear while 8, bit 0
    // of the next byte, still passes.
    QTest::newRow("std hide byte 0") << true << standardMask(idRange(0, 8)) << stdIds
                                     << IdList({8, 0x122, 0x123, 0x124, 0x7FF});
    QTest::newRow("std all hidden") << true << QByteArray(TRAVIK_FILTER_BLOCK_SIZE, char(0xFF)) << stdIds
                                    << IdList();

    const IdList extIds = {0, 0x100, 0x101, 0x12345678, 0x1FFFFFFF};
    QTest::newRow("ext positive list")
        << false << extendedList(kPositive, {0x100, 0x1FFFFFFF}) << extIds << IdList({0x100, 0x1FFFFFFF});
    QTest::newRow("ext negative list")
        << false << extendedList(kNegative, {0x100, 0x1FFFFFFF}) << extIds << IdList({0, 0x101, 0x12345678});
    QTest::newRow("ext empty positive list passes nothing")
        << false << extendedList(kPositive, {}) << extIds << IdList();
    QTest::newRow("ext empty negative list passes all") << false << extendedList(kNegative, {}) << extIds << extIds;
    // A single byte other than FF in the last place is enough here to make the list positive, so
    // 0x101 is the only identifier passed.
    QTest::newRow("ext type FF FF FF 00 is positive")
        << false << extendedList(QByteArray::fromHex("FFFFFF00"), {0x101}) << extIds << IdList({0x101});
    // The gap in slot 1 must not end the scan: 0x12345678 in slot 2 still counts.
    QTest::newRow("ext empty slots anywhere are skipped")
        << false << extendedList(kPositive, {0x100, kEmptySlot, 0x12345678, 0x20000000}) << extIds
        << IdList({0x100, 0x12345678});
    // Cut down to 29 bits, these slots would become 0 and 0x100, both of which are sent. Under a
    // negative list they would then vanish, so passing everything proves that the full value is
    // compared.
    QTest::newRow("ext slot of 0x20000000 or more names nothing")
        << false << extendedList(kNegative, {0x20000000, 0x20000100}) << extIds << extIds;
    // Zero is a real identifier, not an empty slot, so zeroed slots each name 0 and the zero type
    // bytes make the list positive.
    QByteArray zeros(TRAVIK_FILTER_BLOCK_SIZE, '\0');
    QTest::newRow("ext all zero block is a positive list of id 0") << false << zeros << extIds << IdList({0});
}

void ChannelContract::filterDecidesWhatIsQueued()
{
    QFETCH(bool, standard);
    QFETCH(QByteArray, block);
    QFETCH(IdList, sent);
    QFETCH(IdList, passed);
    QVERIFY(openAndStart(standard));
    // The filter is set on a running channel and must apply to the frames that follow without a
    // restart.
    channel_->setFilter(toBlock(block));
    // The block must read back byte for byte, including slots that name nothing.
    QCOMPARE(channel_->filter(), toBlock(block));
    harness_->busSends(*channel_, framesWithIds(sent, !standard));
    QCOMPARE(idsOf(readAll(*channel_)), passed);
}

void ChannelContract::noFrameLostWhileQueueHasRoom()
{
    QVERIFY(openAndStart());
    IdList expected;
    IdList got;
    for (uint round = 0; round < 5; ++round) {
        // Each round fills the queue exactly and then drains it, so its storage is reused five
        // times. The highest identifier is 0x200 + 5 * kQueueCapacity - 1, which stays within
        // 0x7FF only for capacities up to 307.
        const IdList ids = idRange(0x200 + round * kQueueCapacity, kQueueCapacity);
        expected += ids;
        harness_->busSends(*channel_, framesWithIds(ids, false));
        got += idsOf(readAll(*channel_));
    }
    QCOMPARE(got, expected);
    QCOMPARE(channel_->status() & Channel::kOverrun, 0);
}

void ChannelContract::overrunIsVisibleUntilStatusRead()
{
    QVERIFY(openAndStart());
    const IdList fits = idRange(1, kQueueCapacity);
    harness_->busSends(*channel_, framesWithIds(fits, false));
    // A queue that is exactly full is not yet an overrun; only the next frame causes one.
    QCOMPARE(channel_->status() & Channel::kOverrun, 0);

    harness_->busSends(*channel_, framesWithIds({0x700}, false));
    // The newest frame is the one refused; what was queued stays intact.
    QCOMPARE(idsOf(readAll(*channel_)), fits);
    // Reading the status clears the overrun flag, so the first read shows it and the second does
    // not. Draining the queue in between must not have cleared it already.
    QCOMPARE(channel_->status() & Channel::kOverrun, Channel::kOverrun);
    QCOMPARE(channel_->status() & Channel::kOverrun, 0);
    harness_->busSends(*channel_, framesWithIds({0x701}, false));
    QCOMPARE(idsOf(readAll(*channel_)), IdList({0x701}));
}

void ChannelContract::resetEmptiesQueueAndKeepsFilter()
{
    QVERIFY(openAndStart());
    const TFilterBlock block = toBlock(standardMask({0x100}));
    channel_->setFilter(block);
    // One more than fits after the filtered 0x100: the overrun is set, and reset clears it.
    harness_->busSends(*channel_, framesWithIds(idRange(0x100, kQueueCapacity + 2), false));
    QVERIFY(channel_->reset());
    // A status of 0 also means the running bit is gone, so reset stops the channel and the test
    // has to start it again.
    QCOMPARE(channel_->status(), uint8_t(0));
    QCOMPARE(readAll(*channel_).size(), std::size_t(0));
    QCOMPARE(channel_->filter(), block);
    QVERIFY(channel_->start());
    // The hidden 0x100 is sent again to show that the kept filter is still applied, not just
    // reported.
    harness_->busSends(*channel_, framesWithIds({0x100, 0x101}, false));
    QCOMPARE(idsOf(readAll(*channel_)), IdList({0x101}));
}

void ChannelContract::busLoadFollowsFrameLength_data()
{
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exact"); // -1: anywhere between no stuffing and the most stuffing

    // Identifier 0 with no data is 34 dominant bits before the CRC delimiter (the CRC of zeros
    // is zero): 6 stuff bits, 53 bits in all.
    QTest::newRow("std id 0 empty, 100 at 10k = 53%") << 10 << false << 0 << 100 << 53;
    QTest::newRow("std 8 bytes, 100 at 125k") << 125 << false << 8 << 100 << -1;
    QTest::newRow("std 4 bytes, 400 at 1000k") << 1000 << false << 4 << 400 << -1;
    QTest::newRow("ext empty, 100 at 20k") << 20 << true << 0 << 100 << -1;
    QTest::newRow("ext 8 bytes, 200 at 250k") << 250 << true << 8 << 200 << -1;
    // Even without stuffing, 300 frames of 111 bits make 33300 bits, over three times what 10
    // kbit/s carries in a second, so the reading is capped.
    QTest::newRow("more than the bus carries reads 100%") << 10 << false << 8 << 300 << 100;
}

void ChannelContract::busLoadFollowsFrameLength()
{
    QFETCH(int, bitRate);
    QFETCH(bool, extended);
    QFETCH(int, length);
    QFETCH(int, count);
    QFETCH(int, exact);
    QVERIFY(openAndStart(!extended, bitRate));
    std::vector<BusFrame> frames;
    for (int i = 0; i < count; ++i) {
        // The 53% row depends on all-zero frames, whose stuffing is known. Changing the expected
        // value in the table therefore means changing this test too; other rows vary identifier
        // and payload so that stuffing differs between frames.
        BusFrame frame = makeBusFrame(exact == 53 ? 0 : uint32_t(0x55 + i), extended);
        frame.length = uint8_t(length);
        for (int b = 0; b < length; ++b)
            frame.data[b] = uint8_t(i * 37 + b);
        frames.push_back(frame);
    }
    harness_->busSends(*channel_, frames);
    const int load = channel_->busLoad();
    if (exact >= 0) {
        QCOMPARE(load, exact);
        return;
    }
    // The frame overhead is 47 bits for standard and 67 for extended, including the gap between
    // frames. Stuffing applies only to the part up to the CRC delimiter, 13 bits fewer.
    const int unstuffed = (extended ? 67 : 47) + 8 * length;
    const int stuffable = (extended ? 54 : 34) + 8 * length;
    const double bitsPerSecond = bitRate * 1000.0;
    const int lowest = int(count * unstuffed * 100 / bitsPerSecond);
    // At worst one stuff bit follows the first five bits and one more each four after that, hence
    // (stuffable - 1) / 4 in whole bits. For 100 standard 8-byte frames at 125k: 111 to 135 bits
    // each, 8.88% to 10.8%, so 8 to 11 is accepted.
    const int highest = int(std::ceil(count * (unstuffed + (stuffable - 1) / 4) * 100 / bitsPerSecond));
    QVERIFY2(load >= lowest && load <= highest,
             qPrintable(QStringLiteral("%1 not in %2..%3").arg(load).arg(lowest).arg(highest)));
}

void ChannelContract::busLoadCountsOnlyTheLastSecond()
{
    QVERIFY(openAndStart(true, 10));
    harness_->busSends(*channel_, std::vector<BusFrame>(100, makeBusFrame(0, false)));
    QCOMPARE(channel_->busLoad(), 53);
    // All 100 frames were sent at one clock instant. They still count at 999 ms and drop out
    // together at exactly 1000 ms.
    clock_->advanceMilliseconds(999);
    QCOMPARE(channel_->busLoad(), 53);
    clock_->advanceMilliseconds(1);
    QCOMPARE(channel_->busLoad(), 0);
    // A stopped channel sees no traffic but still gives a reading.
    QVERIFY(channel_->stop());
    QCOMPARE(channel_->busLoad(), 0);
}

void ChannelContract::busLoadCountsSentFrames()
{
    QVERIFY(openAndStart(true, 10));
    // A zeroed record is identifier 0 without data, the same 53-bit frame used above; 530 bits of
    // 10000 are 5.3%, read as 5.
    TCanFrame record{};
    for (int i = 0; i < 10; ++i)
        QVERIFY(channel_->sendRecord(record));
    // 10 frames of 53 bits on a 10 kbit/s bus.
    QCOMPARE(channel_->busLoad(), 5);
}

void ChannelContract::timeStampsCountTenthsOfMillisecondsFromOpen()
{
    QVERIFY(channel_->open(500, true));
    // The clock moves before start, so the first stamp of 12 shows that counting begins at open:
    // 1234 microseconds are 12 whole tenths.
    clock_->advanceMicroseconds(1234);
    QVERIFY(channel_->start());
    harness_->busSends(*channel_, {makeBusFrame(1, false)});
    // Stamps are cut down from the total elapsed time, not summed from rounded steps: 1333 and
    // 1334 microseconds both give 13, though the steps were 99 and 1.
    clock_->advanceMicroseconds(99);
    harness_->busSends(*channel_, {makeBusFrame(2, false)});
    clock_->advanceMicroseconds(1);
    harness_->busSends(*channel_, {makeBusFrame(3, false)});
    clock_->advanceMilliseconds(1000);
    harness_->busSends(*channel_, {makeBusFrame(4, false)});
    const std::vector<TCanFrame> got = readAll(*channel_);
    QCOMPARE(got.size(), std::size_t(4));
    QCOMPARE(got[0].Time, 12u);
    QCOMPARE(got[1].Time, 13u);
    QCOMPARE(got[2].Time, 13u);
    QCOMPARE(got[3].Time, 10013u);
}

void ChannelContract::timeStampsWrapAt32Bits()
{
    QVERIFY(openAndStart());
    uint32_t previous = 0;
    for (int i = 0; i < 5; ++i) {
        // The steps grow from 100 to 500 microseconds, 1500 in total, so stamps rise strictly and
        // end at 15.
        clock_->advanceMicroseconds(100 * (i + 1));
        harness_->busSends(*channel_, {makeBusFrame(uint32_t(i), false)});
        const std::vector<TCanFrame> got = readAll(*channel_);
        QCOMPARE(got.size(), std::size_t(1));
        QVERIFY(got[0].Time > previous);
        previous = got[0].Time;
    }
    QCOMPARE(previous, 15u);
    // 2^32 tenths of a millisecond later (about five days) the stamp has wrapped.
    clock_->advanceMicroseconds((int64_t(1) << 32) * 100 + 500);
    harness_->busSends(*channel_, {makeBusFrame(9, false)});
    const std::vector<TCanFrame> got = readAll(*channel_);
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].Time, 20u);
}

} // namespace travik::test
