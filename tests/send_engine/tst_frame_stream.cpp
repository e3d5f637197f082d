#include "frame_stream.h"

#include <QtTest>

#include <vector>

using namespace travik::send;

namespace {

constexpr int64_t kMs = 1'000'000;

std::vector<TimedFrame> framesAt(std::initializer_list<int> offsetsMs)
{
    std::vector<TimedFrame> frames;
    uint32_t id = 1;
    for (int offset : offsetsMs) {
        TimedFrame timed;
        timed.offsetNs = offset * kMs;
        timed.frame.CobId = id++;
        frames.push_back(timed);
    }
    return frames;
}

// The identifiers taken at each wake-up, a wake-up's frames together.
std::vector<std::vector<uint32_t>> play(FrameStream& stream, std::initializer_list<int> wakeMs, int* late = nullptr)
{
    std::vector<std::vector<uint32_t>> taken;
    for (int wake : wakeMs) {
        std::vector<uint32_t> now;
        while (auto take = stream.takeDue(wake * kMs)) {
            now.push_back(take->frame.CobId);
            if (late && take->late)
                ++*late;
        }
        taken.push_back(now);
    }
    return taken;
}

using Taken = std::vector<std::vector<uint32_t>>;

} // namespace

class TestFrameStream : public QObject {
    Q_OBJECT

private slots:
    void playsOffsetsAgainstAbsoluteDeadlines();
    void speedScalesWhatIsLeft();
    void pauseFreezesThePosition();
    void lateFrameMovesTheStreamOn();
    void feedIsBounded();
    void backToBackAndBackOff();
};

void TestFrameStream::playsOffsetsAgainstAbsoluteDeadlines()
{
    FrameStream stream;
    stream.begin(100 * kMs);
    const auto frames = framesAt({0, 10, 10, 25});
    QCOMPARE(stream.feed(frames.data(), frames.size()), frames.size());
    QCOMPARE(*stream.nextDue(), 100 * kMs);
    QCOMPARE(play(stream, {100, 109, 110, 124, 125}), (Taken{{1}, {}, {2, 3}, {}, {4}}));
    QVERIFY(!stream.nextDue());

    // Offsets going backwards are due at once, in the order given.
    const auto more = framesAt({30, 20});
    stream.feed(more.data(), more.size());
    QCOMPARE(play(stream, {129, 130}), (Taken{{}, {1, 2}}));
}

void TestFrameStream::speedScalesWhatIsLeft()
{
    StreamOptions options;
    options.speed = 2.0;
    FrameStream stream(options);
    stream.begin(0);
    const auto frames = framesAt({0, 100, 200, 300});
    stream.feed(frames.data(), frames.size());
    QCOMPARE(play(stream, {0, 50}), (Taken{{1}, {2}}));
    // At 50 ms real time the stream stands at 100 ms; from there it plays at half speed.
    QVERIFY(stream.setSpeed(0.5, 50 * kMs));
    QCOMPARE(*stream.nextDue(), 250 * kMs);
    QVERIFY(!stream.setSpeed(0, 60 * kMs));
    QVERIFY(!stream.setSpeed(-1, 60 * kMs));
    QCOMPARE(play(stream, {249, 250, 450}), (Taken{{}, {3}, {4}}));
}

void TestFrameStream::pauseFreezesThePosition()
{
    FrameStream stream;
    stream.begin(0);
    const auto frames = framesAt({0, 40, 60});
    stream.feed(frames.data(), frames.size());
    QCOMPARE(play(stream, {0}), (Taken{{1}}));
    stream.pause(30 * kMs);
    QVERIFY(stream.isPaused());
    QVERIFY(!stream.nextDue());
    QCOMPARE(play(stream, {40, 1000}), (Taken{{}, {}}));
    // 10 ms of stream were left before the next frame when paused.
    stream.resume(1000 * kMs);
    QCOMPARE(*stream.nextDue(), 1010 * kMs);
    QCOMPARE(play(stream, {1010, 1030}), (Taken{{2}, {3}}));
}

void TestFrameStream::lateFrameMovesTheStreamOn()
{
    StreamOptions options;
    options.lateAfterNs = 1 * kMs;
    FrameStream stream(options);
    stream.begin(0);
    const auto frames = framesAt({0, 10, 20, 30});
    stream.feed(frames.data(), frames.size());
    int late = 0;
    // Frame 2 is 15 ms late: it goes out alone, and the rest keep their 10 ms spacing after it.
    QCOMPARE(play(stream, {0, 25, 34, 35, 45}, &late), (Taken{{1}, {2}, {}, {3}, {4}}));
    QCOMPARE(late, 1);
    // Within the allowance a frame is on time and moves nothing.
    stream.feed(framesAt({40}).data(), 1);
    QCOMPARE(play(stream, {56}, &late), (Taken{{1}}));
    QCOMPARE(late, 1);
}

void TestFrameStream::feedIsBounded()
{
    StreamOptions options;
    options.capacity = 3;
    FrameStream stream(options);
    stream.begin(0);
    const auto frames = framesAt({0, 1, 2, 3, 4});
    QCOMPARE(stream.feed(frames.data(), frames.size()), size_t(3));
    QCOMPARE(stream.space(), size_t(0));
    QCOMPARE(stream.feed(frames.data() + 3, 2), size_t(0));
    QCOMPARE(play(stream, {1}), (Taken{{1, 2}}));
    QCOMPARE(stream.space(), size_t(2));
    QCOMPARE(stream.feed(frames.data() + 3, 2), size_t(2));
    QCOMPARE(stream.pending(), size_t(3));
}

void TestFrameStream::backToBackAndBackOff()
{
    // Back to back: every frame due at once whatever its offset, none late however long it waited.
    StreamOptions options;
    options.backToBack = true;
    FrameStream stream(options);
    stream.begin(0);
    const std::vector<TimedFrame> frames = framesAt({0, 10, 500});
    stream.feed(frames.data(), frames.size());
    int late = 0;
    QCOMPARE(play(stream, {50}, &late), (Taken{{1, 2, 3}}));
    QCOMPARE(late, 0);

    // A back-off holds the next frame until then; those after it keep their spacing from it.
    FrameStream timed;
    timed.begin(0);
    const std::vector<TimedFrame> spaced = framesAt({0, 10, 20});
    timed.feed(spaced.data(), spaced.size());
    QCOMPARE(play(timed, {0}), (Taken{{1}}));
    timed.backOff(15 * kMs);
    QCOMPARE(play(timed, {14, 15, 24, 25}), (Taken{{}, {2}, {}, {3}}));
}

QTEST_GUILESS_MAIN(TestFrameStream)
#include "tst_frame_stream.moc"
