#pragma once
// How the editor's panels read and write their inputs: whole numbers rounded half away from zero,
// other values read to the input's decimal places, both written clamped into the input's range;
// buttons checked from a value of 0.5.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"

#include <cmath>
#include <limits>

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

// A value a panel loads into an input and reads back for its host, which writes what it reads
// into the description. The way through the input's fraction is not exact (12 comes back a hair
// below), so while the input still holds the loaded value it reads back exactly as loaded, also
// a value outside the input's range, which the input shows clamped: a value the user did not edit
// is written back as it was. Once the user changed it, it reads as shown, to the input's decimal
// places.
class LoadedValue
{
public:
    void Show(LNumericUpDown& input, double value)
    {
        ShowValue(input, value);
        mHeld = input.GetMappedValue();
        mLoaded = std::isnan(value) ? ShownValue(input) : value;
    }
    double Read(const LNumericUpDown& input) const
    {
        return input.GetMappedValue() == mHeld ? mLoaded : ShownValue(input);
    }

private:
    // Not a number until loaded: it equals no value the input holds.
    double mHeld = std::numeric_limits<double>::quiet_NaN();
    double mLoaded = 0;
};

inline bool IsButtonChecked(const LButton& button)
{
    return button.GetValue() >= 0.5;
}
}
