#pragma once

// Qt 6 spellings the code uses, given for Qt 5.15 (the last Qt with 32-bit Windows binaries, for
// consoles that load a 32-bit vendor library). Include it where one of these is used.

#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 3, 0) && !defined(QVERIFY_THROWS_EXCEPTION)
// Qt Test before 6.3 names it QVERIFY_EXCEPTION_THROWN and takes the expression first.
#define QVERIFY_THROWS_EXCEPTION(exceptionType, ...) QVERIFY_EXCEPTION_THROWN((__VA_ARGS__), exceptionType)
#endif
