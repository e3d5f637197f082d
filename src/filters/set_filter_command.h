#pragma once

#include "adapter_api.h"
#include "filter_block.h"

class QDialog;

namespace travik {

// "Set Filter": the library's current filter into block, the dialog matching the identifier type
// shown modally, and the block sent back only when that dialog closes with OK.
void runSetFilter(AdapterApi& api, TFilterBlock& block, bool extended, QDialog& standardDialog,
                  QDialog& extendedDialog);

} // namespace travik
