#pragma once
// How the editor's panels read and write their inputs: whole numbers rounded half away from zero,
// other values read to the input's decimal places, both written clamped into the input's range;
// buttons checked from a value of 0.5.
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

// The value as the input shows it, to its decimal places: the mapping through the input's
// fraction must not hand on a value a hair beside the shown one.
inline double ShownValue(const LNumericUpDown& input)
{
    const double scale = std::pow(10.0, input.GetDecimalPlaces());
    return std::round(input.GetMappedValue() * scale) / scale;
}

inline void ShowValue(LNumericUpDown& input, double value)
{
    input.SetValue(input.ValueToNormalized(value));
}

inline bool IsButtonChecked(const LButton& button)
{
    return button.GetValue() >= 0.5;
}
}
