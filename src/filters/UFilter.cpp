#include "UFilter.h"

TFFilter::TFFilter(travik::TFilterBlock& filterBlock, QWidget* parent)
    : QDialog(parent), filterBlock_(filterBlock)
{
    setObjectName(QStringLiteral("FFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    resize(450, 333);
}
