// The installed font families, as the system's font enumeration reports them.
#include "ZIZizuzorir/Renderer/Font.h"

#include "Platform/Gui/FontEnumeration.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
namespace
{
// Answers whether a font family is installed, from a list of names filled by the system's
// enumeration on first use. The names live in one static array that is filled once and then
// reused; only an empty list is enumerated again.
StringArrayT& InstalledNames()
{
    static StringArrayT names;
    return names;
}

int AddInstalledName(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM)
{
    StringW name = InstalledFamilyName(StringW(reinterpret_cast<const ENUMLOGFONTEXW*>(font)->elfFullName));
    if (!name.IsEmpty())
        InstalledNames().Add(name);
    // A nonzero result makes the enumeration go on to the next font.
    return 1;
}

void ListInstalledFamilies()
{
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTW pattern{};
    pattern.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesExW(display, &pattern, AddInstalledName, 0, 0);
    if (display)
        DeleteDC(display);
}
}

StringW InstalledFamilyName(const StringW& fullName)
{
    static const StringW suffix(u" Regular");
    // "Arial Regular" has 13 characters and the suffix 8, so the first 5, "Arial", remain. A name
    // that is nothing but the suffix is kept whole.
    int32_t stem = fullName.GetLength() - suffix.GetLength();
    if (stem > 0 && fullName.Mid(stem) == suffix)
        return fullName.Mid(0, stem);
    return fullName;
}

bool EnumerateInstalledFontFamilies(const StringW& name)
{
    StringArrayT& names = InstalledNames();
    if (names.GetCount() == 0)
        ListInstalledFamilies();
    for (const StringW& installed : names)
        if (installed.Compare(name, false) == 0)
            return true;
    return false;
}
}
