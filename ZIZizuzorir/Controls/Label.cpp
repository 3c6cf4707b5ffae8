#include "ZIZizuzorir/Controls/Label.h"

#include <cwchar>

namespace VX
{
namespace
{
const WCHAR kLookTextPrefix[] = u"LABEL.LOOK.";

// The look index an id's suffix names, read as the C library reads a decimal integer: its
// leading digits, after optional blanks and a sign; 0 without any.
int64_t SuffixIndex(const StringW& suffix)
{
    std::wstring wide;
    for (int32_t i = 0; i < suffix.GetLength(); ++i)
        wide += static_cast<wchar_t>(suffix.GetString()[i]);
    return std::wcstoll(wide.c_str(), nullptr, 10);
}
}

HRESULT LLabel::SetLookIndex(uint32_t index)
{
    HRESULT result = LControl::SetLookIndex(index);
    if (result < 0 || !mStringTable)
        return result;
    LStringTable::StringPairs texts;
    mStringTable->GetStringsWithPrefix(StringW(kLookTextPrefix), texts);
    const int32_t prefixLength = StringW(kLookTextPrefix).GetLength();
    for (uint32_t i = 0; i < texts.GetCount(); ++i)
    {
        const Pair<StringW, StringW>& entry = *texts.GetAt(i);
        if (SuffixIndex(entry.first.Mid(prefixLength)) == int64_t(index))
            SetText(entry.second);
    }
    return result;
}

void LLabel::PostInitialize()
{
    LControl::PostInitialize();
    SetNotFocusable(true);
}

StringW LLabel::GetToolTipText() const
{
    // Measuring lays the text out, which changes no state that the caller sees.
    if (const_cast<LLabel*>(this)->IsTextClipped())
        return mText;
    return LControl::GetToolTipText();
}
}
