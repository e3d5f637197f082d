#pragma once

#include "replay_schedule.h"
#include "send_counters.h"
#include "send_engine.h"

#include <QObject>

#include <memory>
#include <vector>

class QTimer;

namespace travik::replay {

// Plays a schedule on the send engine's stream: feeds it a bounded batch at a time as the stream
// makes room (poll, from its own timer or a test's hand), so memory stays the same for a capture of
// any length; pause, resume and stop; the figures of the run. One replay at a time per engine: the
// engine has one stream.
class ReplayController : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kBatch = 512;
    static constexpr int kPollMs = 10;
    // A frame sent less than this behind its time is caught up with: the frames after it keep the
    // capture's own times. Further behind (the machine stalled), the replay's clock moves on by the
    // delay, so the frames after it keep their spacing instead of going out in a burst.
    static constexpr int64_t kCatchUpNs = 10'000'000;

    struct Progress {
        uint64_t sent = 0;
        uint64_t refused = 0;
        uint64_t late = 0;
        ReplaySkips skips;
        uint64_t pass = 0;
        std::size_t rowsDone = 0;
        std::size_t rowsPerPass = 0;
    };

    explicit ReplayController(send::SendEngine& engine, QObject* parent = nullptr);
    ~ReplayController() override;

    // Ends a replay under way and starts this one; the first frame goes out at once.
    void start(std::unique_ptr<ReplaySchedule> schedule, double speed, bool backToBack);
    // Feeds the stream what fits; emits finished() once every frame has gone.
    void poll();
    void pause();
    void resume();
    // Nothing more is sent once this returns.
    void stop();
    bool setSpeed(double speed);

    bool isRunning() const { return running_; }
    bool isPaused() const { return paused_; }
    Progress progress() const;
    // Frames held at most between the schedule and the bus.
    std::size_t capacity() const;

signals:
    // The last frame has gone (not after stop()).
    void finished();

private:
    send::SendEngine& engine_;
    QTimer* timer_;
    std::unique_ptr<ReplaySchedule> schedule_;
    std::shared_ptr<send::SendCounters> counters_;
    std::vector<send::TimedFrame> batch_;
    std::size_t batchStart_ = 0;
    std::size_t batchEnd_ = 0;
    send::StreamOptions streamOptions_;
    bool running_ = false;
    bool paused_ = false;
};

} // namespace travik::replay
