#include "reply_matcher.h"

#include <QtTest>

using namespace travik::slcan;
using namespace std::chrono_literals;

namespace {

const ReplyMatcher::TimePoint kStart{};

Awaiting awaitingFromWord(const QString& word)
{
    if (word == QLatin1String("frame"))
        return Awaiting::Transmit;
    if (word == QLatin1String("F"))
        return Awaiting::Status;
    return Awaiting::Command;
}

LineKind replyFromWord(const QString& word)
{
    static const QHash<QString, LineKind> kinds = {
        {QStringLiteral("ok"), LineKind::Ok},           {QStringLiteral("ack"), LineKind::TransmitOk},
        {QStringLiteral("bell"), LineKind::Error},      {QStringLiteral("F"), LineKind::Status},
        {QStringLiteral("version"), LineKind::Version}, {QStringLiteral("text"), LineKind::Other},
        {QStringLiteral("frameline"), LineKind::Frame}};
    return kinds.value(word, LineKind::Malformed);
}

QString wordFromReply(LineKind kind)
{
    switch (kind) {
    case LineKind::Ok:
        return QStringLiteral("ok");
    case LineKind::TransmitOk:
        return QStringLiteral("ack");
    case LineKind::Error:
        return QStringLiteral("bell");
    case LineKind::Status:
        return QStringLiteral("F");
    default:
        return QStringLiteral("?");
    }
}

QString describe(const std::vector<ReplyMatcher::Outcome>& outcomes)
{
    if (outcomes.empty())
        return QStringLiteral("none");
    QStringList parts;
    for (const ReplyMatcher::Outcome& o : outcomes)
        parts << QStringLiteral("%1:%2").arg(o.pending.ticket).arg(o.reply ? wordFromReply(*o.reply)
                                                                             : QStringLiteral("lost"));
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestReplyMatcher : public QObject {
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void expireStopsAtYoungAndWaitedEntries();
    void forgetAndClear();
};

// waiting: the lines written, in order (cmd, frame, F); replies: what the adapter sent back; expected:
// for each reply, the tickets it settled ("lost" when passed over), or "none".
void TestReplyMatcher::take_data()
{
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("replies");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replies in order") << "cmd frame F" << "ok ack F" << "1:ok | 2:ack | 3:F";
    QTest::newRow("z passes over a command whose reply was lost") << "cmd frame" << "ack" << "1:lost,2:ack";
    QTest::newRow("Fxx passes over a command whose reply was lost") << "cmd F" << "F" << "1:lost,2:F";
    QTest::newRow("CR never answers an F") << "F cmd" << "ok" << "1:lost,2:ok";
    QTest::newRow("BELL answers an F on an adapter without F") << "F cmd" << "bell ok" << "1:bell | 2:ok";
    QTest::newRow("BELL passes over an F once the adapter answered F with flags")
        << "F F cmd" << "F bell" << "1:F | 2:lost,3:bell";
    QTest::newRow("CR acknowledges a frame on an adapter that answers frames so")
        << "frame cmd" << "ok ok" << "1:ok | 2:ok";
    QTest::newRow("CR passes over a frame once the adapter acknowledged one with z")
        << "frame frame cmd" << "ack ok" << "1:ack | 2:lost,3:ok";
    QTest::newRow("BELL refuses a frame") << "frame cmd" << "bell ok" << "1:bell | 2:ok";
    QTest::newRow("BELL refuses a frame on an adapter that acknowledges with z")
        << "frame frame cmd" << "ack bell ok" << "1:ack | 2:bell | 3:ok";
    QTest::newRow("unsolicited Fxx settles nothing") << "cmd" << "F ok" << "none | 1:ok";
    QTest::newRow("text and frame lines answer nothing")
        << "cmd" << "version text frameline ok" << "none | none | none | 1:ok";
    QTest::newRow("late reply with nothing waiting") << "" << "ok bell" << "none | none";
    QTest::newRow("z with only commands waiting") << "cmd cmd" << "ack ok" << "none | 1:ok";
}

void TestReplyMatcher::take()
{
    QFETCH(QString, waiting);
    QFETCH(QString, replies);
    QFETCH(QString, expected);
    ReplyMatcher matcher;
    for (const QString& word : waiting.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        matcher.expect(awaitingFromWord(word), kStart);
    QStringList seen;
    for (const QString& word : replies.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        seen << describe(matcher.take(replyFromWord(word)));
    QCOMPARE(seen.join(QStringLiteral(" | ")), expected);
}

void TestReplyMatcher::expireStopsAtYoungAndWaitedEntries()
{
    ReplyMatcher matcher;
    matcher.expect(Awaiting::Transmit, kStart);      // 1
    matcher.expect(Awaiting::Status, kStart + 10ms); // 2
    matcher.expect(Awaiting::Command, kStart);       // 3: older, but behind a young entry
    QCOMPARE(describe(matcher.expire(kStart + 1005ms, 1s, UINT64_MAX)), QStringLiteral("1:lost"));
    QCOMPARE(describe(matcher.expire(kStart + 2s, 1s, 3)), QStringLiteral("2:lost"));
    QCOMPARE(matcher.size(), std::size_t(1));
    QCOMPARE(describe(matcher.expire(kStart + 2s, 1s, UINT64_MAX)), QStringLiteral("3:lost"));
}

void TestReplyMatcher::forgetAndClear()
{
    ReplyMatcher matcher;
    for (int i = 0; i < 4; ++i)
        matcher.expect(i == 3 ? Awaiting::Status : Awaiting::Command, kStart);
    matcher.forget(2, 3);
    QCOMPARE(describe(matcher.take(LineKind::Ok)), QStringLiteral("1:ok"));
    QVERIFY(matcher.isAwaiting(Awaiting::Status));
    QVERIFY(!matcher.isAwaiting(Awaiting::Transmit));
    // After a z, a CR no longer acknowledges frames; a new connection may be another adapter.
    matcher.take(LineKind::Status);
    matcher.expect(Awaiting::Transmit, kStart);
    matcher.take(LineKind::TransmitOk);
    matcher.clear();
    QCOMPARE(matcher.size(), std::size_t(0));
    const uint64_t ticket = matcher.expect(Awaiting::Transmit, kStart);
    QCOMPARE(ticket, uint64_t(6));
    QCOMPARE(describe(matcher.take(LineKind::Ok)), QStringLiteral("6:ok"));
}

QTEST_GUILESS_MAIN(TestReplyMatcher)
#include "tst_reply_matcher.moc"
