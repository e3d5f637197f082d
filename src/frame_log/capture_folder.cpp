#include "capture_folder.h"

#include "capture_file_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

const char* const CaptureFolder::kSuffix = "tcap";

namespace {

QString lockPath(const QString& capture)
{
    return capture + QStringLiteral(".lock");
}

} // namespace

QString CaptureFolder::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("captures"));
}

CaptureFolder::Limits CaptureFolder::limitsFromSettings()
{
    QSettings settings;
    Limits limits;
    bool ok = false;
    const int keep = settings.value(QStringLiteral("captures/keep")).toInt(&ok);
    if (ok && keep >= 1)
        limits.keep = keep;
    const double gigabytes = settings.value(QStringLiteral("captures/maxGigabytes")).toDouble(&ok);
    if (ok && gigabytes > 0)
        limits.maxBytes = static_cast<qint64>(gigabytes * 1024 * 1024 * 1024);
    return limits;
}

CaptureFolder::CaptureFolder(QString path) : path_(std::move(path)) {}

QString CaptureFolder::newCapture(const QDateTime& now)
{
    release();
    QDir().mkpath(path_);
    const QString stem = QStringLiteral("capture-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder(path_);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        const QString candidate = folder.filePath(name + QLatin1Char('.') + QLatin1String(kSuffix));
        if (QFileInfo::exists(candidate) || QFileInfo::exists(lockPath(candidate)))
            continue;
        auto lock = std::make_unique<QLockFile>(lockPath(candidate));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        lock_ = std::move(lock);
        locked_ = candidate;
        return candidate;
    }
}

void CaptureFolder::release()
{
    lock_.reset();
    locked_.clear();
}

QList<CaptureFolder::Entry> CaptureFolder::captures() const
{
    QList<Entry> found;
    const QFileInfoList files =
        QDir(path_).entryInfoList({QStringLiteral("*.") + QLatin1String(kSuffix)}, QDir::Files);
    for (const QFileInfo& file : files)
        found.push_back({file.absoluteFilePath(), file.lastModified(), file.size()});
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    return found;
}

bool CaptureFolder::isHeld(const QString& capture) const
{
    if (capture == locked_)
        return true;
    // A lock whose process is gone is stale and taken over at once.
    QLockFile lock(lockPath(capture));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return lock.error() == QLockFile::LockFailedError;
    lock.unlock();
    return false;
}

QStringList CaptureFolder::unfinishedCaptures() const
{
    QStringList unfinished;
    for (const Entry& entry : captures()) {
        if (isHeld(entry.path))
            continue;
        QFile file(entry.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const capture_file::Layout layout = capture_file::readLayout(
            static_cast<uint64_t>(file.size()),
            [&file](uint64_t offset, std::size_t size, unsigned char* out) {
                return file.seek(static_cast<qint64>(offset)) &&
                       file.read(reinterpret_cast<char*>(out), static_cast<qint64>(size)) ==
                           static_cast<qint64>(size);
            });
        if (layout.valid && !layout.header.closed && layout.totalRecords > 0)
            unfinished << entry.path;
    }
    return unfinished;
}

bool CaptureFolder::markFinished(const QString& capture)
{
    QFile file(capture);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(static_cast<qint64>(capture_file::kFlagsOffset)))
        return false;
    const char flags[4] = {static_cast<char>(capture_file::kClosedFlag), 0, 0, 0};
    return file.write(flags, sizeof flags) == sizeof flags;
}

QStringList CaptureFolder::prune(const Limits& limits) const
{
    QStringList deleted;
    int kept = 0;
    qint64 bytes = 0;
    bool full = false;
    for (const Entry& entry : captures()) {
        if (isHeld(entry.path)) {
            ++kept;
            bytes += entry.size;
            continue;
        }
        // Past the first capture that does not fit, every older one goes too.
        full = full || kept >= limits.keep || bytes + entry.size > limits.maxBytes;
        if (!full) {
            ++kept;
            bytes += entry.size;
            continue;
        }
        if (QFile::remove(entry.path)) {
            QFile::remove(lockPath(entry.path));
            deleted << entry.path;
        }
    }
    // Locks left by consoles that ended before their first frame, so before any capture was made.
    const QFileInfoList locks = QDir(path_).entryInfoList(
        {QStringLiteral("*.") + QLatin1String(kSuffix) + QStringLiteral(".lock")}, QDir::Files);
    for (const QFileInfo& lock : locks) {
        const QString capture = lock.absoluteFilePath().chopped(5);
        if (!QFileInfo::exists(capture) && !isHeld(capture))
            QFile::remove(lock.absoluteFilePath());
    }
    return deleted;
}
