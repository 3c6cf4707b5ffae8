/*
 * Reports the installed font families to a callback in GDI's manner. EnumFontFamiliesExW has
 * InstalledFamilies query fontconfig and keep one face for each family, the one with the smallest
 * FamilyFace::Distance; it then fills a record per family and stops when the callback answers 0.
 * The family list is built anew for every call. CreateDCW and DeleteDC are thin covers over GetDC
 * and ReleaseDC.
 */
#include "Platform/Gui/FontEnumeration.h"

#include "Platform/Text/TextConversion.h"

#include "Platform/Access/OwnFontconfig.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
struct FamilyFace
{
    std::string FullName;
    std::string Style;
    // These defaults stand for properties a font does not state, since FcPatternGetInteger leaves
    // its output alone when it finds no value.
    int Weight = FC_WEIGHT_REGULAR;
    int Slant = FC_SLANT_ROMAN;
    int Width = FC_WIDTH_NORMAL;
    // How far the face is from the family's upright regular one of normal width: the nearest
    // face names the family. A face whose full name is the family itself is that face; among
    // the rest, slant counts before width and width before weight, so that a regular
    // condensed face never stands for the family when the normal one is installed.
    int Distance(const std::string& family) const
    {
        if (FullName == family)
            return 0;
        // The 1 keeps every other face behind an exact name match. An upright bold face scores 1 +
        // 120 = 121, a condensed regular one 1 + 25 * 1000 = 25001, and an italic regular one
        // 1000001, so the bold face wins among these.
        return 1 + (Slant != FC_SLANT_ROMAN ? 1000000 : 0) + std::abs(Width - FC_WIDTH_NORMAL) * 1000 +
               std::abs(Weight - FC_WEIGHT_REGULAR);
    }
};

std::string StringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    // The string belongs to the pattern, so it is copied before the font set is destroyed. A
    // missing property gives an empty string.
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value) : "";
}

template <size_t N>
void CopyName(WCHAR (&field)[N], const std::string& utf8)
{
    std::u16string name = Platform::Utf8ToUtf16(utf8.c_str(), utf8.size());
    // A longer name is cut to leave room for the terminating zero: a field of 64 keeps at most 63
    // units.
    size_t length = std::min(name.size(), N - 1);
    name.copy(field, length);
    field[length] = 0;
}

// Each family (its first name) with the face that names it.
std::map<std::string, FamilyFace> InstalledFamilies(const std::string& only)
{
    std::map<std::string, FamilyFace> families;
    if (!Platform::StartOwnFontconfig())
        return families;
    FcPattern* pattern = FcPatternCreate();
    // Without a family the pattern has no conditions and matches every font.
    if (!only.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(only.c_str()));
    // The faces returned carry only the properties named here, so whatever the loop reads has to
    // be in this list.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (int i = 0; faces && i < faces->nfont; ++i)
    {
        FcPattern* face = faces->fonts[i];
        std::string family = StringOf(face, FC_FAMILY);
        if (family.empty())
            continue;
        FamilyFace candidate{StringOf(face, FC_FULLNAME), StringOf(face, FC_STYLE)};
        FcPatternGetInteger(face, FC_WEIGHT, 0, &candidate.Weight);
        FcPatternGetInteger(face, FC_SLANT, 0, &candidate.Slant);
        FcPatternGetInteger(face, FC_WIDTH, 0, &candidate.Width);
        // A face without a full name gets one from family and style, such as "Family Bold";
        // without a style the bare family serves, and Distance then ranks the face first.
        if (candidate.FullName.empty())
            candidate.FullName = candidate.Style.empty() ? family : family + " " + candidate.Style;
        auto [entry, added] = families.emplace(family, candidate);
        // Only a strictly nearer face replaces the entry, so between equals the first one listed
        // stays.
        if (!added && candidate.Distance(family) < entry->second.Distance(family))
            entry->second = candidate;
    }
    if (faces)
        FcFontSetDestroy(faces);
    return families;
}
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*)
{
    if (!driver || std::u16string_view(driver) != u"DISPLAY")
        return nullptr;
    return GetDC(nullptr);
}

BOOL DeleteDC(HDC context)
{
    return ReleaseDC(nullptr, context);
}

int EnumFontFamiliesExW(HDC, const LOGFONTW* pattern, FONTENUMPROCW callback, LPARAM parameter, DWORD)
{
    if (!pattern || !callback)
        return 0;
    std::string only = Platform::Utf16ToUtf8(pattern->lfFaceName);
    // Returned unchanged when no family matches and the callback is never called.
    int answer = 1;
    for (const auto& [family, face] : InstalledFamilies(only))
    {
        ENUMLOGFONTEXW record{};
        // Only two weights are reported: semibold faces, below FC_WEIGHT_BOLD, count as normal.
        record.elfLogFont.lfWeight = face.Weight >= FC_WEIGHT_BOLD ? FW_BOLD : FW_NORMAL;
        record.elfLogFont.lfItalic = face.Slant != FC_SLANT_ROMAN;
        record.elfLogFont.lfCharSet = pattern->lfCharSet;
        CopyName(record.elfLogFont.lfFaceName, family);
        CopyName(record.elfFullName, face.FullName);
        CopyName(record.elfStyle, face.Style);
        // The record lives on the stack for this one turn, so the callback must copy what it wants
        // to keep. elfLogFont is its first member, which lets the callback reach the whole record
        // through the pointer.
        answer = callback(&record.elfLogFont, nullptr, TRUETYPE_FONTTYPE, parameter);
        if (answer == 0)
            break;
    }
    return answer;
}
