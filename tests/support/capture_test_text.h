#pragma once

#include "capture_probe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A capture read back as text a test compares in one line: each frame as
// "<time us> <id>[x] [R][E][T] <bytes>[:<data>]" ("76545 12345678x T 2:AABB", "176544 7FF R 3"),
// the summary as the sentences it shows.
inline QString captureFrameText(const CaptureFrame& f)
{
    QString text = QString::number(f.time) + QLatin1Char(' ') + QString::number(f.id, 16).toUpper();
    if (f.has(CaptureFrame::Extended))
        text += QLatin1Char('x');
    QString flags;
    if (f.has(CaptureFrame::Remote))
        flags += QLatin1Char('R');
    if (f.has(CaptureFrame::Error))
        flags += QLatin1Char('E');
    if (f.has(CaptureFrame::Transmitted))
        flags += QLatin1Char('T');
    if (!flags.isEmpty())
        text += QLatin1Char(' ') + flags;
    text += QLatin1Char(' ') + QString::number(f.bytes);
    if (f.bytes > 0 && !f.has(CaptureFrame::Remote))
        text += QLatin1Char(':') +
                QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(f.data), f.bytes).toHex().toUpper());
    return text;
}

struct CaptureText {
    QString format; // empty when no reader recognised the file
    QString error;
    QStringList frames;
    QStringList summary;
    CaptureSummary raw;
};

inline CaptureText readCaptureText(const QByteArray& file, size_t pieceBytes = 1 << 20)
{
    std::vector<CaptureFrame> frames;
    const CaptureRead read =
        readCapture(std::string_view(file.constData(), static_cast<size_t>(file.size())), frames, nullptr, nullptr, pieceBytes);
    CaptureText text;
    if (read.format != nullptr)
        text.format = QString::fromUtf8(read.format->name);
    text.error = QString::fromStdString(read.error);
    for (const CaptureFrame& f : frames)
        text.frames << captureFrameText(f);
    for (const std::string& line : read.summary.describe())
        text.summary << QString::fromStdString(line);
    text.raw = read.summary;
    return text;
}
