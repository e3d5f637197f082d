#include "UFilterExt.h"

TFFilterExt::TFFilterExt(travik::TFilterBlock& filterBlock, QWidget* parent)
    : QDialog(parent), filterBlock_(filterBlock)
{
    setObjectName(QStringLiteral("FFilterExt"));
    setWindowTitle(QStringLiteral("Filter Extended"));
    resize(439, 330);
}
