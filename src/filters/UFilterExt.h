#pragma once

#include "filter_block.h"

#include <QDialog>

// The extended filter dialog: a positive or negative list of up to 63 extended identifiers.
class TFFilterExt : public QDialog {
    Q_OBJECT

public:
    explicit TFFilterExt(travik::TFilterBlock& filterBlock, QWidget* parent = nullptr);

private:
    travik::TFilterBlock& filterBlock_;
};
