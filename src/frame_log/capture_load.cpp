#include "capture_load.h"

#include "capture_probe.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kPieceBytes = 1 << 20;

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

} // namespace

CaptureLoad::Probe CaptureLoad::probe(const QString& path)
{
    Probe probe;
    QFile file(path);
    const QString choose = QStringLiteral(". Choose a capture file that exists and that you may read");
    if (!file.open(QIODevice::ReadOnly)) {
        probe.error = file.errorString() + choose;
        return probe;
    }
    const QByteArray head = file.read(static_cast<qint64>(kCaptureProbeBytes));
    if (file.error() != QFile::NoError) {
        probe.error = file.errorString() + choose;
        return probe;
    }
    const CaptureOpen open = openCapture(std::string_view(head.constData(), static_cast<size_t>(head.size())));
    if (open.format == nullptr) {
        probe.error = text(open.error);
        return probe;
    }
    probe.format = QString::fromUtf8(open.format->name);
    probe.kind = open.reader ? Probe::Kind::Foreign : Probe::Kind::ConsoleCapture;
    return probe;
}

CaptureLoad::CaptureLoad(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Outcome>();
}

CaptureLoad::~CaptureLoad()
{
    cancel();
    wait();
}

void CaptureLoad::start(const QString& path, qint64 maxFrames)
{
    if (running_ || thread_)
        return;
    running_ = true;
    thread_.reset(QThread::create([this, path, maxFrames] { run(path, maxFrames); }));
    // Queued to this object's thread: outcome_ and frames_ are complete once the worker has ended.
    connect(thread_.get(), &QThread::finished, this, [this] {
        running_ = false;
        emit finished(outcome_);
    });
    thread_->start();
}

void CaptureLoad::cancel()
{
    cancel_ = true;
}

void CaptureLoad::wait()
{
    if (thread_)
        thread_->wait();
}

CaptureFrameStore CaptureLoad::takeFrames()
{
    return std::exchange(frames_, CaptureFrameStore{});
}

void CaptureLoad::run(const QString& path, qint64 maxFrames)
{
    Outcome& outcome = outcome_;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.error = file.errorString();
        return;
    }
    bytesTotal_ = file.size();
    // Nothing thrown may leave the thread: running out of memory keeps the frames read so far.
    std::unique_ptr<CaptureReader> reader;
    try {
        QByteArray piece(static_cast<int>(kPieceBytes), Qt::Uninitialized);
        std::vector<CaptureFrame> frames;
        frames.reserve(kPieceBytes / 16);
        qint64 read = 0;
        const auto keep = [&] {
            const size_t room = static_cast<size_t>(std::max<qint64>(maxFrames - static_cast<qint64>(frames_.size()), 0));
            const size_t kept = std::min(room, frames.size());
            outcome.framesNotKept += static_cast<qint64>(frames.size() - kept);
            frames_.append(frames.data(), kept);
            frames.clear();
        };
        for (;;) {
            if (cancel_.load(std::memory_order_relaxed)) {
                outcome.result = Result::Cancelled;
                frames_ = CaptureFrameStore{};
                return;
            }
            const qint64 got = file.read(piece.data(), kPieceBytes);
            if (got < 0) {
                outcome.error = file.errorString();
                frames_ = CaptureFrameStore{};
                return;
            }
            const std::string_view bytes(piece.constData(), static_cast<size_t>(got));
            if (!reader) {
                // Chosen from the same first bytes as probe() looks at.
                CaptureOpen open = openCapture(bytes.substr(0, kCaptureProbeBytes));
                if (!open.reader) {
                    outcome.error = open.format != nullptr ? QStringLiteral("it is not a file of another tool")
                                                           : text(open.error);
                    return;
                }
                outcome.format = QString::fromUtf8(open.format->name);
                reader = std::move(open.reader);
            }
            if (got == 0)
                break;
            reader->read(bytes, frames);
            keep();
            read += got;
            bytesRead_.store(read, std::memory_order_relaxed);
        }
        reader->finish(frames);
        keep();
        outcome.summary = reader->summary();
        outcome.result = Result::Read;
    } catch (const std::bad_alloc&) {
        outcome.memoryRanOut = true;
        if (reader)
            outcome.summary = reader->summary();
        outcome.result = Result::Read;
    }
}
