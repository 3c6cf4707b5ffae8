#pragma once
// How the editor's part panels read and write their inputs: whole numbers rounded half away from
// zero and written clamped into the input's range, buttons checked from a value of 0.5.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"

#include <cmath>

namespace VX
{
inline int32_t ShownInteger(const LNumericUpDown& input)
{
    return int32_t(std::lround(input.GetMappedValue()));
}

inline void ShowInteger(LNumericUpDown& input, int32_t value)
{
    input.SetValue(input.ValueToNormalized(value));
}

inline bool IsButtonChecked(const LButton& button)
{
    return button.GetValue() >= 0.5;
}
}
