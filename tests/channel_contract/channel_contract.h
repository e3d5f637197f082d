/*
 * Declares a Qt Test suite whose private slots each check one rule that a channel must keep. The
 * kind of channel is fixed by the factory passed to the constructor, so the suite itself knows
 * just the Channel and ChannelHarness interfaces. Qt Test calls init() before and cleanup() after
 * each data row, not once for the whole run.
 */
#pragma once

#include "channel_harness.h"

#include <QObject>

#include <functional>
#include <memory>

namespace travik::test {

// The behaviour every channel shares, run against one kind of channel through its harness:
//   ChannelContract contract([] { return std::make_unique<MyHarness>(); });
//   QTest::qExec(&contract, argc, argv);
class ChannelContract : public QObject {
    Q_OBJECT

public:
    using HarnessFactory = std::function<std::unique_ptr<ChannelHarness>()>;
    explicit ChannelContract(HarnessFactory factory, QObject* parent = nullptr);
    ~ChannelContract() override;

    static constexpr std::size_t kQueueCapacity = 16;

private slots:
    void init();
    void cleanup();

    void answersLikeClosedUntilOpened();
    void openAndCloseAreIdempotent();
    void openRefusesUnsupportedBitRate();
    void startAndStopGateTraffic();
    // Qt Test pairs a slot with its rows by the _data suffix and runs it once for each row, so
    // both names must change together.
    void framesKeepTheirContent_data();
    void framesKeepTheirContent();
    void sendNeedsStartedChannelAndValidFrame_data();
    void sendNeedsStartedChannelAndValidFrame();
    void freshFilterPassesEverything_data();
    void freshFilterPassesEverything();
    void filterDecidesWhatIsQueued_data();
    void filterDecidesWhatIsQueued();
    void noFrameLostWhileQueueHasRoom();
    void overrunIsVisibleUntilStatusRead();
    void resetEmptiesQueueAndKeepsFilter();
    void busLoadFollowsFrameLength_data();
    void busLoadFollowsFrameLength();
    void busLoadCountsOnlyTheLastSecond();
    void busLoadCountsSentFrames();
    void timeStampsCountTenthsOfMillisecondsFromOpen();
    void timeStampsWrapAt32Bits();

private:
    bool openAndStart(bool standard = true, int bitRate = 500);

    HarnessFactory factory_;
    std::unique_ptr<ChannelHarness> harness_;
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Channel> channel_;
};

} // namespace travik::test
