#include "ZIZizuzorir/Controls/EditorNameRules.h"

#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
namespace
{
bool IsAsciiLetter(WCHAR c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(WCHAR c)
{
    return c >= u'0' && c <= u'9';
}
}

bool IsControlClassName(const StringW& name)
{
    if (name.IsEmpty() || !IsAsciiLetter(name.GetString()[0]))
        return false;
    for (int32_t i = 1; i < name.GetLength(); ++i)
        if (WCHAR c = name.GetString()[i]; !IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_' && c != u'.')
            return false;
    return true;
}

bool IsTableIdName(const StringW& id)
{
    if (id.IsEmpty())
        return false;
    for (int32_t i = 0; i < id.GetLength(); ++i)
        if (WCHAR c = id.GetString()[i];
            !(c >= u'A' && c <= u'Z') && !IsAsciiDigit(c) && c != u'_' && c != u'.' && c != u'-')
            return false;
    return true;
}

void UpperCaseProposedText(const RCPtr<LNotification>& validating)
{
    if (auto* params = validating ? dynamic_cast<LTextValidationParams*>(validating->GetParameter().Get()) : nullptr)
        params->text = params->text.ToUpper();
}
}
