#pragma once
// The C run-time's text-to-number functions as Windows has them: leading white space and one
// sign are skipped, the digits that follow are read and anything after them is ignored; text
// without digits gives 0. An integer that does not fit is clamped to the type's limits, as
// the Windows run-time does. A null pointer gives 0.
#include "Platform/Base/WinDef.h"

int _wtoi(const WCHAR* text);
int64_t _atoi64(const char* text);
// Decimal and exponent forms, "inf" and "nan"; independent of the process's locale.
double _wtof(const WCHAR* text);
