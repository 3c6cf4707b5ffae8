#pragma once
// Texts of the editor's skin used as formats ("Looks: %u"). The skin is a file its author edits,
// so a text's conversions may not be those the code passes; a conversion without its argument
// would read what was never passed. A format therefore gets its arguments only when it holds
// exactly the caller's conversions, in kind and number and order; otherwise the arguments are
// shown alone, separated by blanks. The conversions are "%d" (a signed number), "%u" (an
// unsigned number) and "%s" (a text); "%%" is a percent sign. Each caller declares its
// conversions as a text of those letters ("us": an unsigned number, then a text), which the
// skin check reads as well.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace VX
{
// One argument of a skin text, of the kind its constructor says.
class SkinTextArgument
{
public:
    SkinTextArgument(int32_t value) : mKind('d'), mNumber(value) {}
    SkinTextArgument(uint32_t value) : mKind('u'), mNumber(value) {}
    SkinTextArgument(const StringW& text) : mKind('s'), mText(text) {}
    SkinTextArgument(const WCHAR* text) : mKind('s'), mText(text) {}

    char Kind() const { return mKind; }
    // The argument as the conversion of its kind writes it.
    StringW ToText() const;

private:
    char mKind;
    int64_t mNumber = 0;
    StringW mText;
};

// The conversions of the text in order ("us"); nothing when it holds a "%" that is neither one of
// "%d", "%u", "%s" nor "%%" (a flag, a width, "%n", a lone "%" at the end).
std::optional<std::string> SkinTextConversions(const StringW& text);

// The text with its conversions replaced by the arguments when it holds exactly `conversions`,
// else the arguments joined by blanks. The arguments must be of the declared kinds; raises
// "Logic Error" when they are not (a fault of the caller, not of the skin).
StringW FormatSkinText(const StringW& text, const char* conversions, std::initializer_list<SkinTextArgument> arguments);
}
