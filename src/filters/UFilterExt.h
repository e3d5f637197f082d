#pragma once

#include "filter_block.h"
#include "filter_rows.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFFilterExt;
}

// The extended filter dialog: a positive or negative list of up to 63 extended identifiers. It
// reads the block each time it is shown and writes it only on OK; the list rows are its only
// state, while the text to add and the DEC/HEX choice stay from one showing to the next.
class TFFilterExt : public QDialog {
    Q_OBJECT

public:
    explicit TFFilterExt(travik::TFilterBlock& filterBlock, QWidget* parent = nullptr);
    ~TFFilterExt() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void LbButton1Click();
    void LbButton2Click();
    void RadioGroup1Click();
    void bitbtn1Click();
    travik::ExtendedRowFormat rowFormat() const;

    std::unique_ptr<Ui::TFFilterExt> ui;
    travik::TFilterBlock& filterBlock_;
};
