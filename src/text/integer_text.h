#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace travik {

// Raised by the strict reading; the running handler stops and the application's error
// handler shows the message (see error_box.h).
class ConversionError : public std::exception {
public:
    explicit ConversionError(QString rejectedText);
    const QString& message() const { return message_; }
    const QString& rejectedText() const { return rejected_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString rejected_;
    QString message_;
    QByteArray what_;
};

// The one way every number is read from text: optional leading spaces, an optional sign, then
// decimal digits or, after "$", "x", "X", "0x" or "0X", hexadecimal digits; nothing may follow.
// Decimal must fit signed 32 bits; hexadecimal must fit 32 bits and reads as a signed value.
std::optional<int32_t> parseInteger(QStringView text);

// With a default: any failure, an empty text included, yields defaultValue.
int32_t strToIntDef(QStringView text, int32_t defaultValue);

// Strict: a failure throws ConversionError naming the text.
int32_t strToInt(const QString& text);

} // namespace travik
