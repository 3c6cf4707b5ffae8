/*
 * Asks fontconfig for the desktop's sans-serif font and translates the match into a LOGFONTW,
 * converting the point size to pixels and the weight to the 400/700 scale; `font` is written only
 * when a family was found.
 */
#include "Platform/Gui/SystemFont.h"

#include "Platform/Text/TextConversion.h"

#include "Platform/Access/OwnFontconfig.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>

namespace Platform::Gui
{
bool IconTitleFont(LOGFONTW& font, int dotsPerInch)
{
    if (!Platform::StartOwnFontconfig())
        return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return false;
    // Both substitutions must precede FcFontMatch: they add the configured rules and the defaults
    // for what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* family = nullptr;
    double points = 0;
    // These values stand when the match lacks the property.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool found = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch;
    if (FcPatternGetDouble(match, FC_SIZE, 0, &points) != FcResultMatch)
        points = 12;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    if (found)
    {
        font = {};
        std::u16string name =
            Utf8ToUtf16(reinterpret_cast<const char*>(family), std::strlen(reinterpret_cast<const char*>(family)));
        // At most 31 units are copied into the zeroed structure, so the name stays terminated.
        size_t length = std::min<size_t>(name.size(), LF_FACESIZE - 1);
        name.copy(font.lfFaceName, length);
        // A point is 1/72 inch: 10 points at 96 dots give 13.33, stored as -13.
        font.lfHeight = -static_cast<LONG>(std::lround(points * (dotsPerInch > 0 ? dotsPerInch : 96) / 72.0));
        font.lfWeight = static_cast<LONG>(FcWeightToOpenType(weight));
        font.lfItalic = slant != FC_SLANT_ROMAN;
    }
    // `family` points into the match, so this comes after its last use.
    FcPatternDestroy(match);
    return found;
}
}
