// The value rules of the JSON skin description: colour texts, numbers and the file names a skin
// may give.
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VX;
using JsonSkin::Json;

namespace
{
// The exception's number and text, or -1 and "" when none was raised.
template <class Read>
std::pair<int, std::string> Raised(Read read)
{
    // Only the library's exceptions are caught. An exception of another type leaves this helper
    // and fails the test that called it.
    try
    {
        read();
    }
    catch (const Json::exception& e)
    {
        // The text is copied into the returned pair, because what() points into the exception,
        // which ends with this handler.
        return {e.id, e.what()};
    }
    return {-1, ""};
}

TEST(JsonSkinFormat, ColourTextsSetTheComponentsTheirLengthGives)
{
    // 0x80 is 128, so the digits "80" give 128 / 255, slightly more than one half.
    const float half = 128 / 255.0f;
    // Two digits set alpha alone, six set red, green and blue, and eight set all four. Components
    // that a text does not give stay 0, so "#80" is a half opaque black.
    struct Case
    {
        const char* text;
        ColorRGBA color;
    } cases[] = {
        {"#80", {0, 0, 0, half}},
        {"#FF0000", {1, 0, 0, 0}}, // alpha stays 0
        {"#FF000080", {1, 0, 0, half}},
        {"#ff0000ff", {1, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA color = JsonSkin::ReadColor(Json(c.text));
        EXPECT_TRUE(color == c.color) << c.text << ": " << color.red << " " << color.green << " " << color.blue << " "
                                      << color.alpha;
    }

    // Three kinds of failure are told apart by number: 399 for a wrong count of digits or a
    // character that is no digit, 1000 for a missing '#', and the library's own 302 for a value
    // that is no string. The sign and the "0x" rows hold text that common number parsers accept,
    // so each character has to be checked by itself.
    struct Rejected
    {
        Json text;
        int id;
        const char* message;
    } rejected[] = {
        {"#FF00", 399, "unexpected color length"},
        {"#", 399, "unexpected color length"},
        {"#FF0000FF00", 399, "unexpected color length"},
        {"", 1000, "color must start with '#'"},
        {"FF0000FF", 1000, "color must start with '#'"},
        {255, 302, "type must be string, but is number"},
        // A character that is no digit: read up to it, an opaque red with its last digit
        // mistyped would be a transparent green.
        {"#FF00000G", 399, "unexpected color digit in \"#FF00000G\""},
        {"#FF 000FF", 399, "unexpected color digit"},
        {"#-10000FF", 399, "unexpected color digit"},
        {"#GG", 399, "unexpected color digit"},
        {"#12GGGGGG", 399, "unexpected color digit"},
        {"#0x0000FF", 399, "unexpected color digit"},
    };
    for (const Rejected& r : rejected)
    {
        auto [id, message] = Raised([&] { JsonSkin::ReadColor(r.text); });
        EXPECT_EQ(id, r.id) << r.text;
        // Only a part of the text is compared, since what() starts with the library's bracketed
        // prefix.
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
    }
}

TEST(JsonSkinFormat, NumbersAreCutTowardZeroAndMustFit)
{
    struct Case
    {
        Json value;
        // The fraction is dropped and not rounded: 16.9 gives 16 and -16.9 gives -16, where
        // rounding down would give -17. Both ends of the 32-bit range are still accepted.
        int32_t integer;
    } cases[] = {
        {16.9, 16}, {-16.9, -16}, {true, 1}, {false, 0}, {2147483647, 2147483647}, {-2147483648LL, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonSkin::ReadInt(c.value), c.integer) << c.value;
    EXPECT_EQ(JsonSkin::ReadFloat(Json(true)), 1.0f);
    EXPECT_EQ(JsonSkin::ReadFloat(Json(0.25)), 0.25f);

    // The first two values lie one past each end of the 32-bit range. The last is 2^64 - 1, which
    // the library holds as unsigned; taken as a signed number it would become -1 and seem to fit.
    for (const Json& value : {Json(2147483648LL), Json(-2147483649LL), Json(1e10), Json(18446744073709551615ULL)})
        EXPECT_EQ(Raised([&] { JsonSkin::ReadInt(value); }).second,
                  "[json.exception.type_error.1000] number out of range")
            << value;
    // 1e39 is a finite double but lies above the largest float, about 3.4e38, so it is refused and
    // does not become infinity.
    EXPECT_EQ(Raised([] { JsonSkin::ReadFloat(Json(1e39)); }).second,
              "[json.exception.type_error.1000] number out of range");
    // A wrong type keeps the library's number 302, apart from the 1000 of a number that does not
    // fit. The text "5" is not converted.
    for (const Json& value : {Json("5"), Json(nullptr), Json::array({1})})
    {
        EXPECT_EQ(Raised([&] { JsonSkin::ReadInt(value); }).first, 302) << value;
        EXPECT_EQ(Raised([&] { JsonSkin::ReadFloat(value); }).first, 302) << value;
    }
}

TEST(JsonSkinFormat, FileNamesAreOneComponentOfAPath)
{
    EXPECT_TRUE(JsonSkin::ReadFileName(Json("knob.png")) == u"knob.png");
    // Only the whole names "." and ".." are refused; a name that merely begins with dots is an
    // ordinary file name.
    EXPECT_TRUE(JsonSkin::ReadFileName(Json("..png")) == u"..png");
    // Both kinds of slash and the colon are refused on every platform, so a description is judged
    // the same wherever it is read.
    for (const char* name :
         {"", ".", "..", "../secret.png", "Images/knob.png", "/etc/passwd", "a\\b.png", "c:knob.png"})
        EXPECT_EQ(Raised([&] { JsonSkin::ReadFileName(Json(name)); }).second,
                  "[json.exception.type_error.1000] invalid file name")
            << name;
    // The explicit length of 11 (8 + 1 + 2) keeps the zero and what follows it. Without it the
    // string would end at the zero and be the valid name "knob.png".
    EXPECT_EQ(Raised([] { JsonSkin::ReadFileName(Json(std::string("knob.png\0/x", 11))); }).second,
              "[json.exception.type_error.1000] invalid file name");
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// `levels` arrays inside one another.
std::string Nested(uint32_t levels)
{
    // Nested(3) is "[[[]]]": the innermost array is empty and each other one holds a single value.
    return std::string(levels, '[') + std::string(levels, ']');
}

// An object of `count` keys.
std::string ManyKeys(uint32_t count)
{
    std::string text = "{";
    // A comma goes before each key but the first, so ManyKeys(2) is {"k0": 0,"k1": 1}.
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return text + "}";
}

TEST(JsonSkinFormat, DocumentsReadAsTheLibraryReadsThemKeepingTheirKeysInOrder)
{
    const char* texts[] = {
        R"({"b": 1, "a": [true, null, -2, 18446744073709551615, 0.5, "x\u00e9"], "c": {"z": {}, "y": []}})",
        // A key given twice keeps its first place and its last value.
        R"({"b": 1, "a": 2, "b": {"c": 3}, "a": 4, "d": 5})",
        R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k7": 7, "k8": 8, "k9": 9, "k10": 10,
            "k11": 11, "k12": 12, "k13": 13, "k14": 14, "k15": 15, "k16": 16, "k3": 30, "k0": {}, "k16": 160})",
        "[]",
        "\"text\"",
        "3",
    };
    for (const char* text : texts)
    {
        const Json read = JsonSkin::ParseDocument(Bytes(text));
        EXPECT_EQ(read, Json::parse(text)) << text;
        // The dumped texts show the order of the keys as well, which equality of the values alone
        // need not do.
        EXPECT_EQ(read.dump(), Json::parse(text).dump()) << text;
    }
    // Syntax errors are the library's.
    for (const char* text : {"", "{", "[1,]", "{\"a\": 1} 2", "{\"a\": 1} // note", "\"\xC3\x28\""})
        EXPECT_EQ(Raised([&] { JsonSkin::ParseDocument(Bytes(text)); }).first, 101) << text;
}

TEST(JsonSkinFormat, DocumentsNestedTooDeeplyOrWithTooManyKeysAreRefused)
{
    // The bounds are inclusive: 512 levels and 10000 keys are read, while 513 and 10001 are
    // refused below. The size is 1 because the outermost array holds one value.
    EXPECT_EQ(JsonSkin::ParseDocument(Bytes(Nested(512))).size(), 1u);
    EXPECT_EQ(JsonSkin::ParseDocument(Bytes(ManyKeys(10000))).size(), 10000u);
    const struct
    {
        std::string text;
        const char* reason;
    } refused[] = {
        {Nested(513), "values nested deeper than 512 levels"},
        // Deep enough to take the stack of a reader that recurses, as copying a value does.
        {"{\"a\": " + Nested(100000) + ", \"b\": 1}", "values nested deeper than 512 levels"},
        {"[" + ManyKeys(10001) + "]", "an object has more than 10000 keys"},
        // Every way out of the skin model would cut the text at its zero: two ids apart only
        // after it would be one.
        {R"({"id": "LABEL\u0000x"})", "the text of 'id' holds a zero character (\\u0000)"},
        {R"({"a": {"lookList": ["ok", "\u0000"]}})", "the text of 'lookList' holds a zero character (\\u0000)"},
        {R"({"strings": [{"lcid": 9, "text": "A\u0000B"}]})", "the text of 'text' holds a zero character (\\u0000)"},
        {R"(["\u0000"])", "the text of '' holds a zero character (\\u0000)"},
    };
    for (const auto& c : refused)
    {
        const auto [number, text] = Raised([&] { JsonSkin::ParseDocument(Bytes(c.text)); });
        EXPECT_EQ(number, JsonSkin::kReaderError);
        // The whole text is compared here, prefix included, so the key named in the reason must be
        // the nearest one around the text. A text in an array takes the key of that array, and one
        // under no key gives ''.
        EXPECT_EQ(text, std::string("[json.exception.type_error.1000] ") + c.reason);
    }
}

TEST(JsonSkinFormat, ErrorTextsLeaveOutTheLibrarysNumbering)
{
    try
    {
        JsonSkin::ParseDocument(Bytes("{"));
        // Without this line a read that raises nothing would skip the handler and let the test
        // pass.
        ADD_FAILURE() << "no error";
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(JsonSkin::ErrorText(e), "parse error at line 1, column 2: syntax error while parsing object key - "
                                          "unexpected end of input; expected string literal");
    }
    try
    {
        JsonSkin::Fail("colorizer not found");
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(JsonSkin::ErrorText(e), "colorizer not found");
    }
    // The bracketed start is removed from the library's exceptions only; the same look in another
    // exception's text is left as it is.
    EXPECT_EQ(JsonSkin::ErrorText(std::runtime_error("[json.exception.x] kept")), "[json.exception.x] kept");
    // A failed allocation, the standard library's or the framework's (whose text is only
    // "Bad Alloc" and where it was raised), says what happened.
    EXPECT_EQ(JsonSkin::ErrorText(std::bad_alloc()), "out of memory");
    try
    {
        VX_THROW_BAD_ALLOC();
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(JsonSkin::ErrorText(e), "out of memory");
    }
}
}
