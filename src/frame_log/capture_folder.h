#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// The folder where the console records its captures unless told otherwise: by default
// "captures" in the user's cache folder. Each capture being recorded is held by a lock file beside
// it, so another console neither deletes it nor takes it for one left by a crash. The oldest
// captures are deleted once there are more than a number of them or they take more than a size.
class CaptureFolder {
public:
    static constexpr int kDefaultKeep = 10;
    static constexpr qint64 kDefaultMaxBytes = 10LL * 1024 * 1024 * 1024;
    static const char* const kSuffix; // "tcap"

    struct Limits {
        int keep = kDefaultKeep;
        qint64 maxBytes = kDefaultMaxBytes;
    };

    // The cache folder's "captures", made when missing.
    static QString defaultPath();
    // The limits from the settings (captures/keep, captures/maxGigabytes), or the defaults.
    static Limits limitsFromSettings();

    explicit CaptureFolder(QString path);

    QString path() const { return path_; }
    // A path for a new capture, named after the time, not used yet; locked for this process until
    // release() or the folder object's end.
    QString newCapture(const QDateTime& now = QDateTime::currentDateTime());
    void release();

    // Captures no console is recording that were not finished: left by a crash. Newest first.
    QStringList unfinishedCaptures() const;
    // Marks such a capture finished, so it is not offered again; its records stay as they are.
    static bool markFinished(const QString& capture);

    // Deletes the oldest captures not being recorded until at most limits.keep remain and they take
    // at most limits.maxBytes. Returns the paths deleted.
    QStringList prune(const Limits& limits) const;

private:
    struct Entry {
        QString path;
        QDateTime modified;
        qint64 size;
    };
    QList<Entry> captures() const;
    bool isHeld(const QString& capture) const;

    QString path_;
    std::unique_ptr<QLockFile> lock_;
    QString locked_;
};
