#include "capture_frame_model.h"

#include "capture_frame_cells.h"

#include <utility>

void CaptureFrameModel::setFrames(CaptureFrameStore frames)
{
    beginResetModel();
    frames_ = std::move(frames);
    endResetModel();
}

int CaptureFrameModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(frames_.size());
}

int CaptureFrameModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CaptureFrameCells::kColumnCount;
}

QVariant CaptureFrameModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= frames_.size())
        return {};
    QString text = CaptureFrameCells::text(frames_.at(static_cast<size_t>(index.row())), index.row() + qint64(1),
                                           index.column());
    if (text.isNull())
        return {};
    return text;
}

QVariant CaptureFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < CaptureFrameCells::kColumnCount)
        return CaptureFrameCells::headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
