// The value rules of the JSON skin description: colour texts, numbers and the file names a skin
// may give.
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include <gtest/gtest.h>

using namespace VX;
using JsonSkin::Json;

namespace
{
// The exception's number and text, or -1 and "" when none was raised.
template <class Read>
std::pair<int, std::string> Raised(Read read)
{
    try
    {
        read();
    }
    catch (const Json::exception& e)
    {
        return {e.id, e.what()};
    }
    return {-1, ""};
}

TEST(JsonSkinFormat, ColourTextsSetTheComponentsTheirLengthGives)
{
    const float half = 128 / 255.0f;
    struct Case
    {
        const char* text;
        ColorRGBA color;
    } cases[] = {
        {"#80", {0, 0, 0, half}},
        {"#FF0000", {1, 0, 0, 0}}, // alpha stays 0
        {"#FF000080", {1, 0, 0, half}},
        {"#ff0000ff", {1, 0, 0, 1}},
        // The digits up to the first other character count as the whole number.
        {"#12GGGGGG", {0, 0, 0, 0x12 / 255.0f}},
        {"#GG", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA color = JsonSkin::ReadColor(Json(c.text));
        EXPECT_TRUE(color == c.color) << c.text << ": " << color.red << " " << color.green << " " << color.blue << " "
                                      << color.alpha;
    }

    struct Rejected
    {
        Json text;
        int id;
        const char* message;
    } rejected[] = {
        {"#FF00", 399, "unexpected color length"},       {"#", 399, "unexpected color length"},
        {"#FF0000FF00", 399, "unexpected color length"}, {"", 1000, "color must start with '#'"},
        {"FF0000FF", 1000, "color must start with '#'"}, {255, 302, "type must be string, but is number"},
    };
    for (const Rejected& r : rejected)
    {
        auto [id, message] = Raised([&] { JsonSkin::ReadColor(r.text); });
        EXPECT_EQ(id, r.id) << r.text;
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
    }
}

TEST(JsonSkinFormat, NumbersAreCutTowardZeroAndMustFit)
{
    struct Case
    {
        Json value;
        int32_t integer;
    } cases[] = {
        {16.9, 16}, {-16.9, -16}, {true, 1}, {false, 0}, {2147483647, 2147483647}, {-2147483648LL, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonSkin::ReadInt(c.value), c.integer) << c.value;
    EXPECT_EQ(JsonSkin::ReadFloat(Json(true)), 1.0f);
    EXPECT_EQ(JsonSkin::ReadFloat(Json(0.25)), 0.25f);

    for (const Json& value : {Json(2147483648LL), Json(-2147483649LL), Json(1e10), Json(18446744073709551615ULL)})
        EXPECT_EQ(Raised([&] { JsonSkin::ReadInt(value); }).second,
                  "[json.exception.type_error.1000] number out of range")
            << value;
    EXPECT_EQ(Raised([] { JsonSkin::ReadFloat(Json(1e39)); }).second,
              "[json.exception.type_error.1000] number out of range");
    for (const Json& value : {Json("5"), Json(nullptr), Json::array({1})})
    {
        EXPECT_EQ(Raised([&] { JsonSkin::ReadInt(value); }).first, 302) << value;
        EXPECT_EQ(Raised([&] { JsonSkin::ReadFloat(value); }).first, 302) << value;
    }
}

TEST(JsonSkinFormat, FileNamesAreOneComponentOfAPath)
{
    EXPECT_TRUE(JsonSkin::ReadFileName(Json("knob.png")) == u"knob.png");
    EXPECT_TRUE(JsonSkin::ReadFileName(Json("..png")) == u"..png");
    for (const char* name :
         {"", ".", "..", "../secret.png", "Images/knob.png", "/etc/passwd", "a\\b.png", "c:knob.png"})
        EXPECT_EQ(Raised([&] { JsonSkin::ReadFileName(Json(name)); }).second,
                  "[json.exception.type_error.1000] invalid file name")
            << name;
    EXPECT_EQ(Raised([] { JsonSkin::ReadFileName(Json(std::string("knob.png\0/x", 11))); }).second,
              "[json.exception.type_error.1000] invalid file name");
}
}
