#include "frame_log_model.h"

// Placeholder until the compact frame store lands: keeps the count only.
FrameLogModel::FrameLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void FrameLogModel::appendFrames(const TCanFrame*, int count)
{
    if (count <= 0)
        return;
    beginResetModel();
    frameCount_ += count;
    endResetModel();
}

qint64 FrameLogModel::frameCount() const
{
    return frameCount_;
}

void FrameLogModel::setHeaderText(int column, const QString& text)
{
    if (column < 0 || column >= kColumnCount)
        return;
    headers_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int FrameLogModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return frameCount_ == 0 ? 4 : static_cast<int>(frameCount_);
}

int FrameLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant FrameLogModel::data(const QModelIndex&, int) const
{
    return {};
}

QVariant FrameLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return headers_[static_cast<size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}
