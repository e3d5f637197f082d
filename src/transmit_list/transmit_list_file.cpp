#include "transmit_list_file.h"

#include "data_pairs.h"
#include "transmit_row_parser.h"

#include <QStringList>

namespace travik {

namespace {

constexpr int kFieldCount = 5;

QString lineError(int line, const QString& error)
{
    return QStringLiteral("Line %1: %2").arg(line).arg(error);
}

} // namespace

QString TransmitListFile::headerLine()
{
    return QStringLiteral("travik-console transmit list 1");
}

QByteArray TransmitListFile::write(const std::vector<TransmitRow>& rows)
{
    QString text = headerLine() + QLatin1Char('\n');
    text += QStringLiteral("# on/off; identifier; data; period ms (0: back to back); count (0: until stopped)\n");
    for (const TransmitRow& row : rows) {
        const QStringList fields = {row.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                                    trimBlanks(row.identifier).toString(), trimBlanks(row.data).toString(),
                                    trimBlanks(row.period).toString(), trimBlanks(row.count).toString()};
        text += fields.join(QStringLiteral("; ")) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

TransmitListFile::Reading TransmitListFile::read(const QByteArray& bytes)
{
    Reading reading;
    if (bytes.size() > kMaxBytes) {
        reading.error = QStringLiteral("The file has %1 bytes, more than a transmit list of %2 rows can hold: "
                                       "it is not a transmit list")
                            .arg(bytes.size())
                            .arg(kMaxRows);
        return reading;
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || trimBlanks(lines.front()).toString() != headerLine()) {
        reading.error = lineError(1, QStringLiteral("this is not a transmit list: the first line must be \"%1\"")
                                         .arg(headerLine()));
        return reading;
    }
    std::vector<TransmitRow> rows;
    for (int index = 1; index < lines.size(); ++index) {
        const int lineNumber = index + 1;
        const QString line = trimBlanks(lines[index]).toString();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (int(rows.size()) == kMaxRows) {
            reading.error = lineError(lineNumber, QStringLiteral("a transmit list holds at most %1 rows").arg(kMaxRows));
            return reading;
        }
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() != kFieldCount) {
            reading.error = lineError(lineNumber, QStringLiteral("%1 fields where 5 were expected, separated by \";\": "
                                                                 "on/off; identifier; data; period; count")
                                                      .arg(fields.size()));
            return reading;
        }
        TransmitRow row;
        const QString enabled = trimBlanks(fields[0]).toString();
        if (enabled.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            row.enabled = true;
        } else if (enabled.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
            row.enabled = false;
        } else {
            reading.error = lineError(lineNumber, QStringLiteral("the first field is \"%1\" where \"on\" or \"off\" "
                                                                 "was expected")
                                                      .arg(enabled));
            return reading;
        }
        row.identifier = trimBlanks(fields[1]).toString();
        row.data = trimBlanks(fields[2]).toString();
        row.period = trimBlanks(fields[3]).toString();
        row.count = trimBlanks(fields[4]).toString();
        const TransmitRowParser::Result parsed = TransmitRowParser::parse(row);
        if (!parsed.job) {
            reading.error = lineError(lineNumber, parsed.error);
            return reading;
        }
        rows.push_back(std::move(row));
    }
    reading.rows = std::move(rows);
    return reading;
}

} // namespace travik
