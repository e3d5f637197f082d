#include "transmit_list_model.h"

#include "transmit_row_parser.h"

#include <algorithm>

using travik::TransmitRow;
using travik::TransmitRowParser;

TransmitListModel::TransmitListModel(travik::send::SendEngine& engine, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine)
{
}

TransmitRow TransmitListModel::defaultRow()
{
    TransmitRow row;
    row.identifier = QStringLiteral("0x100");
    row.data = QStringLiteral("11 22 33 44 55 66 77 FF");
    row.period = QStringLiteral("100");
    row.count = QStringLiteral("0");
    return row;
}

int TransmitListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

int TransmitListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransmitListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const Entry& entry = entries_[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return columnText(entry, column);
    case Qt::EditRole:
        return column >= Identifier && column <= Count ? QVariant(columnText(entry, column)) : QVariant();
    case Qt::CheckStateRole:
        if (column == On)
            return entry.row.enabled ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (column == Period || column == Count || column >= Sent)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QString TransmitListModel::columnText(const Entry& entry, int column) const
{
    const auto counter = [&](const std::atomic<uint64_t> travik::send::SendCounters::*field) {
        return QString::number(entry.counters ? ((*entry.counters).*field).load() : 0);
    };
    switch (column) {
    case On:
        return entry.row.enabled ? QStringLiteral("on") : QStringLiteral("off");
    case Identifier:
        return entry.row.identifier;
    case Data:
        return entry.row.data;
    case Period:
        return entry.row.period;
    case Count:
        return entry.row.count;
    case State:
        return stateText(entry);
    case Sent:
        return counter(&travik::send::SendCounters::sent);
    case Refused:
        return counter(&travik::send::SendCounters::refused);
    case Late:
        return counter(&travik::send::SendCounters::late);
    default:
        return {};
    }
}

QString TransmitListModel::stateText(const Entry& entry) const
{
    if (entry.sending)
        return QStringLiteral("sending");
    return entry.ended ? QStringLiteral("done") : QStringLiteral("stopped");
}

QVariant TransmitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char* const headers[ColumnCount] = {"On",    "Identifier", "Data",    "Period (ms)", "Count",
                                                     "State", "Sent",       "Refused", "Late"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(headers[section]) : QString();
}

Qt::ItemFlags TransmitListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == On)
        flags |= Qt::ItemIsUserCheckable;
    else if (index.column() >= Identifier && index.column() <= Count)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TransmitListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return false;
    if (index.column() == On && role == Qt::CheckStateRole) {
        setEnabled(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole && index.column() >= Identifier && index.column() <= Count)
        return setText(index.row(), index.column(), value.toString());
    return false;
}

bool TransmitListModel::setText(int row, int column, const QString& text)
{
    Entry& entry = entries_[size_t(row)];
    TransmitRow edited = entry.row;
    QString* const fields[] = {&edited.identifier, &edited.data, &edited.period, &edited.count};
    *fields[column - Identifier] = text;
    const TransmitRowParser::Result parsed = TransmitRowParser::parse(edited);
    if (!parsed.job) {
        emit editRejected(QStringLiteral("Row %1, %2").arg(row + 1).arg(parsed.error));
        return false;
    }
    entry.row = edited;
    entry.job = *parsed.job;
    if (entry.sending)
        engine_.update(entry.key, entry.job);
    emit dataChanged(index(row, column), index(row, column));
    return true;
}

void TransmitListModel::setEnabled(int row, bool enabled)
{
    Entry& entry = entries_[size_t(row)];
    entry.row.enabled = enabled;
    // A row that is not enabled does not send.
    if (!enabled && entry.sending)
        stopEntry(entry);
    emit dataChanged(index(row, On), index(row, On));
    liveColumnsChanged(row);
}

bool TransmitListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > int(entries_.size()))
        return false;
    for (int i = row; i < row + count; ++i) {
        if (entries_[size_t(i)].sending)
            engine_.stop(entries_[size_t(i)].key);
    }
    beginRemoveRows(parent, row, row + count - 1);
    entries_.erase(entries_.begin() + row, entries_.begin() + row + count);
    endRemoveRows();
    return true;
}

bool TransmitListModel::insertTransmitRow(int position, const TransmitRow& row)
{
    const TransmitRowParser::Result parsed = TransmitRowParser::parse(row);
    if (!parsed.job) {
        emit editRejected(parsed.error);
        return false;
    }
    position = std::clamp(position, 0, int(entries_.size()));
    beginInsertRows(QModelIndex(), position, position);
    Entry entry;
    entry.row = row;
    entry.job = *parsed.job;
    entry.key = nextKey_++;
    entries_.insert(entries_.begin() + position, std::move(entry));
    endInsertRows();
    return true;
}

const TransmitRow& TransmitListModel::transmitRow(int row) const
{
    return entries_.at(size_t(row)).row;
}

std::vector<TransmitRow> TransmitListModel::transmitRows() const
{
    std::vector<TransmitRow> rows;
    rows.reserve(entries_.size());
    for (const Entry& entry : entries_)
        rows.push_back(entry.row);
    return rows;
}

void TransmitListModel::setTransmitRows(const std::vector<TransmitRow>& rows)
{
    stopAll();
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const TransmitRow& row : rows) {
        const TransmitRowParser::Result parsed = TransmitRowParser::parse(row);
        if (!parsed.job)
            continue;
        Entry entry;
        entry.row = row;
        entry.job = *parsed.job;
        entry.key = nextKey_++;
        entries.push_back(std::move(entry));
    }
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void TransmitListModel::startRows(const QList<int>& rows)
{
    std::vector<travik::send::SendEngine::Start> starts;
    for (int row : rows) {
        if (row < 0 || row >= int(entries_.size()))
            continue;
        Entry& entry = entries_[size_t(row)];
        if (entry.sending)
            continue;
        entry.row.enabled = true;
        entry.counters = std::make_shared<travik::send::SendCounters>();
        entry.sending = true;
        entry.ended = false;
        starts.push_back({entry.key, entry.job, entry.counters});
    }
    if (starts.empty())
        return;
    engine_.start(starts);
    for (int row : rows) {
        if (row >= 0 && row < int(entries_.size())) {
            emit dataChanged(index(row, On), index(row, On));
            liveColumnsChanged(row);
        }
    }
}

void TransmitListModel::stopRows(const QList<int>& rows)
{
    for (int row : rows) {
        if (row < 0 || row >= int(entries_.size()) || !entries_[size_t(row)].sending)
            continue;
        stopEntry(entries_[size_t(row)]);
        liveColumnsChanged(row);
    }
}

void TransmitListModel::startAll()
{
    QList<int> rows;
    for (int row = 0; row < int(entries_.size()); ++row) {
        if (entries_[size_t(row)].row.enabled)
            rows.append(row);
    }
    startRows(rows);
}

void TransmitListModel::stopAll()
{
    engine_.stopAll();
    for (int row = 0; row < int(entries_.size()); ++row) {
        Entry& entry = entries_[size_t(row)];
        if (entry.sending) {
            entry.sending = false;
            liveColumnsChanged(row);
        }
    }
}

bool TransmitListModel::isSending(int row) const
{
    return row >= 0 && row < int(entries_.size()) && entries_[size_t(row)].sending;
}

TransmitListModel::Totals TransmitListModel::totals() const
{
    Totals totals;
    for (const Entry& entry : entries_) {
        if (entry.sending)
            ++totals.sending;
        if (entry.counters) {
            totals.sent += entry.counters->sent.load();
            totals.refused += entry.counters->refused.load();
            totals.late += entry.counters->late.load();
        }
    }
    return totals;
}

void TransmitListModel::refresh()
{
    for (int row = 0; row < int(entries_.size()); ++row) {
        Entry& entry = entries_[size_t(row)];
        if (!entry.counters)
            continue;
        if (entry.sending && entry.counters->finished.load()) {
            entry.sending = false;
            entry.ended = true;
        }
        const Shown now{entry.counters->sent.load(), entry.counters->refused.load(), entry.counters->late.load(),
                        entry.sending};
        if (now.sent != entry.shown.sent || now.refused != entry.shown.refused || now.late != entry.shown.late
            || now.sending != entry.shown.sending)
            liveColumnsChanged(row);
    }
}

void TransmitListModel::stopEntry(Entry& entry)
{
    engine_.stop(entry.key);
    entry.sending = false;
}

void TransmitListModel::liveColumnsChanged(int row)
{
    Entry& entry = entries_[size_t(row)];
    if (entry.counters)
        entry.shown = {entry.counters->sent.load(), entry.counters->refused.load(), entry.counters->late.load(),
                       entry.sending};
    emit dataChanged(index(row, State), index(row, Late));
}
