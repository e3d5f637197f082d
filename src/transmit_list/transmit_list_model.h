#pragma once

#include "send_counters.h"
#include "send_engine.h"
#include "transmit_row.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>
#include <vector>

// The transmit list's rows and what they send. Every row it holds reads as a frame: an edit that
// does not read is refused (editRejected says why) and the row keeps its texts. Starting, editing
// and stopping a row are passed to the send engine at once; the live columns (state, sent, refused,
// late) are read from the engine's counters by refresh(), which the window calls on a timer, so
// the engine never waits for the views.
class TransmitListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { On, Identifier, Data, Period, Count, State, Sent, Refused, Late, ColumnCount };

    struct Totals {
        int sending = 0;
        uint64_t sent = 0;
        uint64_t refused = 0;
        uint64_t late = 0;
    };

    explicit TransmitListModel(travik::send::SendEngine& engine, QObject* parent = nullptr);

    // The texts a new row starts with.
    static travik::TransmitRow defaultRow();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Removed rows stop first.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Inserts a row at position (clamped to the list); false, with editRejected, when it does not read.
    bool insertTransmitRow(int position, const travik::TransmitRow& row);
    const travik::TransmitRow& transmitRow(int row) const;
    std::vector<travik::TransmitRow> transmitRows() const;
    // Stops every row and puts these in their place; they must all read (TransmitListFile::read).
    void setTransmitRows(const std::vector<travik::TransmitRow>& rows);

    // Starts the rows that do not send yet, at one instant, enabling them; a row that had ended
    // starts afresh.
    void startRows(const QList<int>& rows);
    void stopRows(const QList<int>& rows);
    // Every enabled row.
    void startAll();
    void stopAll();
    bool isSending(int row) const;
    Totals totals() const;

    // Takes the counters' present values and tells the views what changed.
    void refresh();

signals:
    // An edit or a new row was refused: the text says which row and field, and why.
    void editRejected(const QString& message);

private:
    struct Shown {
        uint64_t sent = 0;
        uint64_t refused = 0;
        uint64_t late = 0;
        bool sending = false;
    };
    struct Entry {
        travik::TransmitRow row;
        travik::send::PeriodicJob job;
        travik::send::SendEngine::Key key = 0;
        std::shared_ptr<travik::send::SendCounters> counters; // the last run's; none before the first
        bool sending = false;
        bool ended = false;
        Shown shown;
    };

    QString stateText(const Entry& entry) const;
    QString columnText(const Entry& entry, int column) const;
    bool setText(int row, int column, const QString& text);
    void setEnabled(int row, bool enabled);
    void stopEntry(Entry& entry);
    void liveColumnsChanged(int row);

    travik::send::SendEngine& engine_;
    std::vector<Entry> entries_;
    travik::send::SendEngine::Key nextKey_ = 1;
};
