#include "set_filter_command.h"

#include <QDialog>

namespace travik {

void runSetFilter(AdapterApi& api, TFilterBlock& block, bool extended, QDialog& standardDialog,
                  QDialog& extendedDialog)
{
    api.GetFilter(block.data());
    QDialog& dialog = extended ? extendedDialog : standardDialog;
    if (dialog.exec() == QDialog::Accepted)
        api.SetFilter(block.data());
}

} // namespace travik
