#pragma once

#include "capture_frame_store.h"

#include <QAbstractTableModel>

// A capture read from another tool's file as a table: one row per frame, numbered from 1, cells
// formatted on demand (capture_frame_cells.h). Empty until the frames are set, once, when the read
// has finished.
class CaptureFrameModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFrames(CaptureFrameStore frames);
    const CaptureFrameStore& frames() const { return frames_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    CaptureFrameStore frames_;
};
