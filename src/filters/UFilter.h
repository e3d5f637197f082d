#pragma once

#include "filter_block.h"

#include <QDialog>

// The standard filter dialog: every standard identifier either hidden or visible.
class TFFilter : public QDialog {
    Q_OBJECT

public:
    explicit TFFilter(travik::TFilterBlock& filterBlock, QWidget* parent = nullptr);

private:
    travik::TFilterBlock& filterBlock_;
};
