#pragma once

#include "travik.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstdint>

// The frame log: one row per received frame, numbered from 1, cells formatted on demand.
// Until the first frame it shows four blank rows under the header.
class FrameLogModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 12;

    explicit FrameLogModel(QObject* parent = nullptr);

    // Copies frames[0..count-1] to the end of the log: one row insertion per call.
    void appendFrames(const TCanFrame* frames, int count);
    qint64 frameCount() const;

    void setHeaderText(int column, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::array<QString, kColumnCount> headers_;
    qint64 frameCount_ = 0;
};
