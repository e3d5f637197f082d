#pragma once

#include "filter_block.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>

class QListWidget;
namespace Ui {
class TFFilter;
}

// The standard filter dialog: every standard identifier stands in either the hidden or the visible
// list. It edits a working copy of the block and copies it back only on OK.
class TFFilter : public QDialog {
    Q_OBJECT

public:
    explicit TFFilter(travik::TFilterBlock& filterBlock, QWidget* parent = nullptr);
    ~TFFilter() override;

    // Rewrites both lists from Mask in place. Public so that its cost can be measured.
    void RefreshLists();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void PutHidden(int identifier);
    void PutVisible(int identifier);
    void LbButton1Click();
    void LbButton2Click();
    void LbButton3Click();
    void LbButton4Click();
    void LbButton5Click();
    void moveSelected(QListWidget& list, bool hide);

    std::unique_ptr<Ui::TFFilter> ui;
    travik::TFilterBlock& filterBlock_;

    int32_t HiddenCount = 0;
    int32_t VisibleCount = 0;
    travik::TFilterBlock Mask{};

    // Rows a refresh adds beyond a list's current end, inserted in one step when it finishes.
    QStringList hiddenAppends_;
    QStringList visibleAppends_;
};
