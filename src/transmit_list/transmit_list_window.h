#pragma once

#include "adapter_gate.h"
#include "send_clock.h"
#include "send_engine.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class TransmitListModel;

// The transmit list: rows of frames sent on a timer from a thread of its own, through the adapter
// gate. A non-modal window of its own; it knows the gate, not the main window. Closing it stops
// the list. The rows are edited in place; the state, sent, refused and late columns follow the
// sending thread ten times a second.
class TransmitListWindow : public QWidget {
    Q_OBJECT

public:
    // Asks for a file to open or to save to; empty when the user cancels.
    using FileQuestion = std::function<QString(QWidget* parent, bool save)>;

    // The steady clock unless one is given (tests step one by hand).
    explicit TransmitListWindow(travik::AdapterGate& gate, QWidget* parent = nullptr,
                                std::shared_ptr<travik::send::SendClock> clock = nullptr);
    ~TransmitListWindow() override;

    TransmitListModel& model() const;
    QTableView* table() const;
    void setFileQuestion(FileQuestion question);

    // Reads a list file and, when every line reads, puts its rows in place of the present ones
    // (stopping them); else says which line is wrong in a box and changes nothing.
    bool openFile(const QString& path);
    // Writes the rows; a box says when that failed.
    bool saveFile(const QString& path);

public slots:
    // Every row stops; nothing is sent once this returns.
    void stopAll();
    void startAll();
    void startSelectedRows();
    void stopSelectedRows();
    void addRow();
    void removeSelectedRows();
    void copySelectedRows();
    void open();
    void save();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& text, const QString& shortcutHint);
    QList<int> selectedRows() const;
    void refresh();

    std::unique_ptr<travik::send::SendEngine> engine_;
    std::unique_ptr<TransmitListModel> model_;
    QTableView* table_ = nullptr;
    QLabel* totals_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    FileQuestion question_;
};
