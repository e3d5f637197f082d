#pragma once

#include <QFont>
#include <QStringList>

namespace travik {

// A form's font: 11 pixels high, the first of families that is installed (the form's own family
// first, then similar ones), else the system's sans serif.
QFont formFont(const QStringList& families);

} // namespace travik
