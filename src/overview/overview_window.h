#pragma once

#include <QWidget>

class FrameLogModel;
class LogGridView;
class OverviewModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

// The overview window: one live row per identifier of the frame log, with its last data (bytes that
// just changed marked), count, last interval, mean period and time since last seen. Rows not seen
// for a while are greyed; Clear removes them and sets the counts to zero. Sorted by identifier,
// count, period or last seen; a filter field chooses the identifiers shown.
//
// It knows the frame log only: the log's reads feed it. While the window is shown its table is
// brought up to date ten times a second; while hidden it goes on counting and repaints nothing.
class OverviewWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    explicit OverviewWindow(const FrameLogModel& log, QWidget* parent = nullptr);
    // For tests: the model made with its own capacity and clock.
    OverviewWindow(OverviewModel* model, QWidget* parent);

    OverviewModel& model() const;
    LogGridView& grid() const;

public slots:
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setUpControls();
    void applyFilter(const QString& text);
    void applySort(int choice);
    void clearStale();
    void updateStatus();

    OverviewModel* model_;
    LogGridView* grid_ = nullptr;
    QComboBox* sortBox_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* filterMessage_ = nullptr;
    QSpinBox* staleBox_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};
