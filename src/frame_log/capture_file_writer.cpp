#include "capture_file_writer.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cf = capture_file;

CaptureFileWriter::~CaptureFileWriter()
{
    // A writer dropped without finish() leaves the capture as a crash would: readable, not closed.
    file_.close();
}

bool CaptureFileWriter::create(const QString& path, qint64 createdAtMs)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return fail(file_.errorString());
    cf::FileHeader header;
    header.createdAtMs = createdAtMs;
    header.creator =
        (QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion())
            .trimmed()
            .toStdString();
    if (header.creator.empty())
        header.creator = "travik-console";
    unsigned char bytes[cf::kFileHeaderBytes];
    cf::encodeFileHeader(header, bytes);
    return writeEnd(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

bool CaptureFileWriter::beginSegment(const cf::SegmentHeader& segment)
{
    if (failed_ || !file_.isOpen())
        return false;
    // The count must be on disk before the next header is: otherwise a crash could leave an open
    // segment followed by a header, which a reader would take for records.
    if (openCountOffset_ >= 0 && !(endSegment() && sync()))
        return false;
    cf::SegmentHeader header = segment;
    header.recordCount = cf::kOpenCount;
    unsigned char bytes[cf::kSegmentHeaderBytes];
    cf::encodeSegmentHeader(header, bytes);
    const qint64 at = size_;
    if (!writeEnd(reinterpret_cast<const char*>(bytes), sizeof bytes))
        return false;
    openCountOffset_ = at + static_cast<qint64>(cf::kSegmentCountOffset);
    openSegmentRecords_ = 0;
    ++segments_;
    return true;
}

bool CaptureFileWriter::append(const TCanFrame* records, qint64 count)
{
    if (failed_ || !file_.isOpen() || openCountOffset_ < 0)
        return false;
    if (count <= 0)
        return true;
    if (!writeEnd(reinterpret_cast<const char*>(records), count * static_cast<qint64>(sizeof(TCanFrame))))
        return false;
    records_ += count;
    openSegmentRecords_ += count;
    return true;
}

bool CaptureFileWriter::sync()
{
    if (failed_ || !file_.isOpen())
        return false;
    if (!file_.flush())
        return fail(file_.errorString());
#ifdef _WIN32
    const bool synced = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file_.handle()))) != 0;
#else
    const bool synced = ::fsync(file_.handle()) == 0;
#endif
    return synced ||
           fail(QCoreApplication::translate("CaptureFileWriter", "the disk did not confirm the write"));
}

bool CaptureFileWriter::finish()
{
    if (failed_ || !file_.isOpen())
        return false;
    if (openCountOffset_ >= 0 && !endSegment())
        return false;
    unsigned char flags[4] = {static_cast<unsigned char>(cf::kClosedFlag), 0, 0, 0};
    if (!writeAt(static_cast<qint64>(cf::kFlagsOffset), flags, sizeof flags) || !sync())
        return false;
    file_.close();
    return true;
}

bool CaptureFileWriter::moveTo(const QString& path, QString* error)
{
    const QString old = file_.fileName();
    if (QFileInfo(old).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return true;
    if (!file_.flush()) {
        *error = file_.errorString();
        return false;
    }
    file_.close();
    if (QFile::exists(path) && !QFile::remove(path)) {
        *error =
            QCoreApplication::translate("CaptureFileWriter", "%1 exists and cannot be replaced").arg(path);
    } else {
        QFile moving(old);
        if (moving.rename(path))
            file_.setFileName(path);
        else
            *error = moving.errorString();
    }
    if (!file_.open(QIODevice::ReadWrite) || !file_.seek(size_)) {
        fail(file_.errorString());
        if (error->isEmpty())
            *error = error_;
        return false;
    }
    return file_.fileName() == path;
}

bool CaptureFileWriter::endSegment()
{
    unsigned char count[8];
    cf::encodeInt64(openSegmentRecords_, count);
    if (!writeAt(openCountOffset_, count, sizeof count))
        return false;
    openCountOffset_ = -1;
    return true;
}

bool CaptureFileWriter::writeAt(qint64 offset, const unsigned char* bytes, qint64 size)
{
    const bool written = file_.seek(offset) &&
                         file_.write(reinterpret_cast<const char*>(bytes), size) == size && file_.seek(size_);
    return written || fail(file_.errorString());
}

bool CaptureFileWriter::writeEnd(const char* bytes, qint64 size)
{
    if (file_.write(bytes, size) != size || !file_.flush())
        return fail(file_.errorString());
    size_ += size;
    return true;
}

bool CaptureFileWriter::fail(const QString& what)
{
    if (!failed_) {
        failed_ = true;
        error_ = what;
    }
    // Whatever reached the disk of the failed write is cut off: the file ends with whole records.
    if (file_.isOpen()) {
        file_.resize(size_);
        file_.flush();
    }
    return false;
}
