/*
 * Turns parsed JSON values into the skin model's numbers, colours, names and offsets, testing
 * numbers before they are narrowed. The record readers (text placement, colorizer, docked and
 * client offsets) are built from the scalar ones, so a bad field raises an exception that ends the
 * whole record and no partly filled result is returned. Nothing is kept between calls. Several
 * lists of texts are paired by position with enum values or flag bits, so their order matters.
 */
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include "Platform/Text/HexDigit.h"

namespace VX::JsonSkin
{
namespace
{
// A number as a double; true and false count as 1 and 0, other kinds raise the library's type
// error.
double ReadNumber(const Json& value)
{
    // The library's get<double> raises a type error for a boolean, so booleans are converted
    // before it.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return value.get<double>();
}

float Component(uint32_t bits, int shift)
{
    return static_cast<float>((bits >> shift) & 0xFF) / 255.0f;
}
}

void Fail(const std::string& text)
{
    throw Json::type_error::create(kReaderError, text, nullptr);
}

StringW ToWide(const std::string& text)
{
    StringW wide;
    wide.ConvertFrom(text.data(), static_cast<int32_t>(text.size()));
    return wide;
}

StringW ReadString(const Json& record, const char* key)
{
    return ToWide(record.at(key).get<std::string>());
}

int32_t ReadInt(const Json& value)
{
    if (value.is_number_integer())
    {
        // An unsigned value is compared in its own type: read as int64_t first,
        // 18446744073709551615 would become -1 and pass the range test.
        if (value.is_number_unsigned() ? value.get<uint64_t>() > INT_MAX
                                       : value.get<int64_t>() < INT_MIN || value.get<int64_t>() > INT_MAX)
            Fail("number out of range");
        return static_cast<int32_t>(value.get<int64_t>());
    }
    // Cutting comes before the range test, so 2147483647.9 is taken as 2147483647 while
    // 2147483648.0 is refused.
    double number = std::trunc(ReadNumber(value));
    // The test is negated so that a NaN, for which both comparisons are false, is refused before
    // the cast.
    if (!(number >= INT_MIN && number <= INT_MAX))
        Fail("number out of range");
    return static_cast<int32_t>(number);
}

uint32_t ReadLocale(const Json& value)
{
    int32_t locale = ReadInt(value);
    if (locale < 0)
        Fail("locale out of range");
    return static_cast<uint32_t>(locale);
}

float ReadFloat(const Json& value)
{
    double number = ReadNumber(value);
    // Tested as a double, since converting a value beyond FLT_MAX to float would be undefined; a
    // NaN fails the test as well.
    if (!(std::fabs(number) <= FLT_MAX))
        Fail("number out of range");
    return static_cast<float>(number);
}

bool ReadBool(const Json& value)
{
    return value.get<bool>();
}

ColorRGBA ReadColor(const Json& value)
{
    std::string text = value.get<std::string>();
    if (text.empty() || text[0] != '#')
        Fail("color must start with '#'");
    if (text.size() != 3 && text.size() != 7 && text.size() != 9)
        throw Json::type_error::create(kColorLengthError, "unexpected color length", nullptr);
    uint32_t bits = 0;
    for (size_t i = 1; i < text.size(); ++i)
    {
        // A character that is no digit is refused as a wrong length is: read up to it, the
        // colour would be another one (a mistyped last digit of an opaque red, a transparent
        // green).
        const int digit = Platform::HexDigit(text[i]);
        if (digit < 0)
            throw Json::type_error::create(kColorLengthError, "unexpected color digit in \"" + text + "\"", nullptr);
        bits = bits << 4 | static_cast<uint32_t>(digit);
    }
    ColorRGBA color;
    if (text.size() == 3)
    {
        color.alpha = Component(bits, 0);
        return color;
    }
    // Eight digits leave alpha in the lowest byte, so the colours sit eight bits higher:
    // "#FF000080" has red in bits 24 to 31 and alpha 0x80 in the lowest eight, while "#FF0000" has
    // red from bit 16.
    int shift = text.size() == 9 ? 8 : 0;
    color.red = Component(bits, shift + 16);
    color.green = Component(bits, shift + 8);
    color.blue = Component(bits, shift);
    if (text.size() == 9)
        color.alpha = Component(bits, 0);
    return color;
}

// The whole text is compared, case included. The index can serve as an enum value, as in
// ReadColorizerValues, so reordering the names there changes what a document means.
int32_t ReadChoice(const Json& value, std::initializer_list<const char*> names, const char* failure, bool withValue)
{
    std::string text = value.get<std::string>();
    int32_t index = 0;
    for (const char* name : names)
    {
        if (text == name)
            return index;
        ++index;
    }
    Fail(withValue ? failure + text : std::string(failure));
}

const Json& ExpectArray(const Json& value)
{
    if (!value.is_array())
        Fail("array expected");
    return value;
}

const Json& ExpectObject(const Json& value)
{
    if (!value.is_object())
        Fail("object expected");
    return value;
}

StringW ReadFileName(const Json& value)
{
    StringW name = ToWide(value.get<std::string>());
    if (!SkinUtils::IsSingleFileName(name))
        Fail("invalid file name");
    return name;
}

// Every key is required, and in each offset pair element 0 is the left or top, element 1 the right
// or bottom. A shorter array raises the library's error; elements past the second are ignored.
TextPlacement ReadTextPlacement(const Json& record)
{
    TextPlacement placement;
    placement.mAlignX = ReadFloat(record.at("xAlignment"));
    placement.mLeftRel = ReadFloat(record.at("xRelOffset").at(0));
    placement.mRightRel = ReadFloat(record.at("xRelOffset").at(1));
    placement.mLeftAbs = ReadInt(record.at("xAbsOffset").at(0));
    placement.mRightAbs = ReadInt(record.at("xAbsOffset").at(1));
    placement.mAlignY = ReadFloat(record.at("yAlignment"));
    placement.mTopRel = ReadFloat(record.at("yRelOffset").at(0));
    placement.mBottomRel = ReadFloat(record.at("yRelOffset").at(1));
    placement.mTopAbs = ReadInt(record.at("yAbsOffset").at(0));
    placement.mBottomAbs = ReadInt(record.at("yAbsOffset").at(1));
    return placement;
}

RCPtr<LColorizer> ColorizerValues::FindOrCreate() const
{
    return LColorizer::FindOrCreate(color, type, endColor, start.x, start.y, end.x, end.y);
}

ColorizerValues ReadColorizerValues(const Json& record)
{
    ColorizerValues values;
    values.type =
        ReadChoice(record.at("type"), {"solid", "linearGradient", "radialGradient"}, "unexpected color type: ", true);
    values.color = ReadColor(record.at("color"));
    // A solid colour leaves the gradient keys unread, so even malformed ones raise no error here.
    if (values.type == LColorizer::Solid)
        return values;
    if (record.contains("gradientEndColor"))
        values.endColor = ReadColor(record.at("gradientEndColor"));
    float* coordinates[] = {&values.start.x, &values.start.y, &values.end.x, &values.end.y};
    const char* keys[] = {"gradientStartX", "gradientStartY", "gradientEndX", "gradientEndY"};
    for (int i = 0; i < 4; ++i)
        if (record.contains(keys[i]))
            *coordinates[i] = ReadFloat(record.at(keys[i]));
    return values;
}

LDockedPart::Offsets ReadDockedOffsets(const Json& record)
{
    LDockedPart::Offsets offsets;
    const std::pair<const char*, int32_t LDockedPart::Offsets::*> sides[] = {
        {"offsetLeft", &LDockedPart::Offsets::mLeft},
        {"offsetTop", &LDockedPart::Offsets::mTop},
        {"offsetRight", &LDockedPart::Offsets::mRight},
        {"offsetBottom", &LDockedPart::Offsets::mBottom},
    };
    // The position in sides is also the bit in mFlags, so the order has to match LDockedPart's
    // dock flags: offsetLeft and offsetBottom alone add 1 | 8 = 9. A side given as 0 is still
    // pinned.
    for (int side = 0; side < 4; ++side)
    {
        if (!record.contains(sides[side].first))
            continue;
        offsets.*sides[side].second = ReadInt(record.at(sides[side].first));
        offsets.mFlags |= 1 << side;
    }
    // The size is stored within the condition, so the else branch is needed to clear a negative
    // one: -5 ends as 0, and mHasWidth is not set.
    if (record.contains("width") && (offsets.mWidth = ReadInt(record.at("width"))) > 0)
        offsets.mHasWidth = true;
    else
        offsets.mWidth = 0;
    if (record.contains("height") && (offsets.mHeight = ReadInt(record.at("height"))) > 0)
        offsets.mHasHeight = true;
    else
        offsets.mHeight = 0;
    return offsets;
}

// Unlike in ReadDockedOffsets, a missing side raises the library's error, and width and height are
// not looked at.
LDockedPart::Offsets ReadClientOffsets(const Json& record)
{
    LDockedPart::Offsets offsets;
    offsets.mFlags = LDockedPart::DockLeft | LDockedPart::DockTop | LDockedPart::DockRight | LDockedPart::DockBottom;
    offsets.mLeft = ReadInt(record.at("offsetLeft"));
    offsets.mTop = ReadInt(record.at("offsetTop"));
    offsets.mRight = ReadInt(record.at("offsetRight"));
    offsets.mBottom = ReadInt(record.at("offsetBottom"));
    return offsets;
}
}
