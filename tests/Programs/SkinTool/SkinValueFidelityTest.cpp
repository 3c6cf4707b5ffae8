// Every kind of value the JSON and the XML skin readers take (texts, ids, names, colours,
// integers, reals, flags, language ids, file names), at and past its bounds, with a zero inside,
// an invalid digit, a lone surrogate or a value of the wrong type: each is either read as
// written (the dump shows it so; saved as `tolvar-skin save` saves and loaded again, it dumps
// alike) or refused with the reason, never read as something else. Where the XML format's own
// rules read the leading part of a value (a number before other characters, four digits after
// "0x", "True" alone as true), the value reads as those rules say.
#include "Programs/SkinTool/SkinDump.h"
#include "Programs/SkinTool/SkinSave.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/Programs/SkinTool/DumpAsJson.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace VX;
namespace fs = std::filesystem;

enum class Format
{
    Json,
    Xml
};

// Each placeholder "@NAME@" of a document and its value when a row does not set it: raw JSON
// values, XML attribute values and character data.
const std::map<std::string, std::string> kJsonDefaults = {
    {"APPLICATION", R"("App")"},
    {"LOCALE", "9"},
    {"COLOR", R"("#FF0000FF")"},
    {"GRADIENT", "1"},
    {"PART", R"("P")"},
    {"WIDTH", "2"},
    {"ALPHA", "0.5"},
    {"IMAGE", R"("pic.png")"},
    {"OFFSET", "0"},
    {"CLASS", R"("T.Box")"},
    {"FAMILY", R"("DejaVu Sans")"},
    {"SIZE", "9"},
    {"STYLE", "0"},
    {"ID", R"("LABEL")"},
    {"HELP", R"("h")"},
    {"TEXT", R"("t")"},
    {"LCID", "9"},
    {"CONTROL", R"("box")"},
    {"VALUE", R"("v")"},
    {"CLIP", "true"},
};
const std::map<std::string, std::string> kXmlDefaults = {
    {"APPLICATION", "App"}, {"COLOR", "FFFF0000"}, {"GRADIENT", "1"}, {"PART", "P"},      {"WIDTH", "2"},
    {"ALPHA", "0.5"},       {"IMAGE", "pic.png"},  {"OFFSET", "0"},   {"CLASS", "T.Box"}, {"FAMILY", "DejaVu Sans"},
    {"SIZE", "9"},          {"STYLE", "0"},        {"ID", "LABEL"},   {"TEXT", "t"},      {"LCID", "9"},
    {"CONTROL", "box"},     {"VALUE", "v"},        {"CLIP", "True"},
};

std::string JsonDescription()
{
    std::string layout = TestSupport::SkinLayoutText();
    layout.replace(layout.find(R"("clip": true)"), 12, R"("clip": @CLIP@)");
    return R"({"version": 1, "name": @APPLICATION@, "locales": [@LOCALE@],
        "colorizers": [{"name": "C", "color": @COLOR@, "type": "linearGradient", "gradientEndColor": "#0000FFFF",
            "gradientEndX": @GRADIENT@, "gradientEndY": 1}],
        "parts": [{"name": @PART@, "width": @WIDTH@, "height": 2, "resize": "stretch", "colorizer": "C",
                   "colorizerAlphaMod": @ALPHA@},
            {"name": "Picture", "width": 1, "height": 1, "resize": "stretch", "imageFile": @IMAGE@,
             "imageLocX": 0, "imageLocY": 0}],
        "nonClientLists": [{"name": "N", "parts": [{"name": "Picture", "offsetLeft": 0, "offsetTop": 0}]}],
        "looks": [{"name": "L", "nonClientList": "N",
            "clientPart": {"name": @PART@, "offsetLeft": @OFFSET@, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}}],
        "controls": [{"class": @CLASS@, "skin": "K", "lookList": ["L"]}],
        "skins": [{"name": "Standard", "font": {"family": @FAMILY@, "size": @SIZE@, "style": @STYLE@},
            "stringTable": [{"id": @ID@, "help": @HELP@, "strings": [{"lcid": @LCID@, "text": @TEXT@}]}],
            "subControls": [{"name": @CONTROL@, "class": @CLASS@, "skin": "K", "layout": )" +
           layout + R"(, "createParams": [{"id": "P", "type": "string", "value": @VALUE@}]}]}]})";
}

const char kXmlStrings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<StringTables><Application Name="@APPLICATION@"/><StringTable ID="|@APPLICATION@">
<String ID="@ID@"><Locale LCID="@LCID@">@TEXT@</Locale></String></StringTable></StringTables>)";

const char kXmlSkins[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SkinDocument><Application Name="@APPLICATION@"/>
<Colorizers><Colorizer Name="C" ColorType="LinearGradient" Color="@COLOR@" GradientEndColor="FF0000FF"
  GradientStartX="0" GradientStartY="0" GradientEndX="@GRADIENT@" GradientEndY="1"/></Colorizers>
<Parts><Part Name="@PART@" Width="@WIDTH@" Height="2" ResizeType="Stretch" ColorizerName="C" ColorizerAlphaMod="@ALPHA@"/>
  <Part Name="Picture" Width="1" Height="1" ResizeType="Stretch" ImageFile="@IMAGE@" ImageLocX="0" ImageLocY="0"/></Parts>
<Looks><Look Name="L"><ClientPart Name="@PART@" OffsetLeft="@OFFSET@" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
  <NonClientParts Name="N"><NonClientPart Name="Picture" OffsetLeft="0" OffsetTop="0"/></NonClientParts></Look></Looks>
<LookLists><LookList Name="LL" NumLooks="1"><Look Name="L" Index="0"/></LookList></LookLists>
<Skins><Skin Name="Standard" FontName="@FAMILY@" FontSize="@SIZE@" FontStyle="@STYLE@">
  <SubControl Class="@CLASS@" Name="@CONTROL@" XSizeAbs="10" YSizeAbs="10" ClipToParent="@CLIP@">
    <Skin Name="K" LookList="LL"/><CreateParamList><CreateParam ID="P" Type="String">@VALUE@</CreateParam></CreateParamList>
  </SubControl></Skin></Skins></SkinDocument>)";

std::string Filled(std::string text, const std::map<std::string, std::string>& defaults, const std::string& field,
                   const std::string& value)
{
    for (const auto& [placeholder, standing] : defaults)
    {
        const std::string marker = "@" + placeholder + "@";
        const std::string& replacement = placeholder == field ? value : standing;
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + replacement.size()))
            text.replace(at, marker.size(), replacement);
    }
    return text;
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFolder(const fs::path& folder, Format format, const std::string& field, const std::string& value)
{
    // The image must be found; it is never decoded.
    Write(folder / "Images/pic.png", "not read");
    if (format == Format::Json)
    {
        Write(folder / "Application.dsc", Filled(JsonDescription(), kJsonDefaults, field, value));
        return;
    }
    Write(folder / "StringTables.xml", Filled(kXmlStrings, kXmlDefaults, field, value));
    Write(folder / "FrameworkStrings.xml", "<FrameworkStrings/>");
    Write(folder / "Skins.xml", Filled(kXmlSkins, kXmlDefaults, field, value));
}

// The folder's dump without its storage kind, as a JSON description holds it; empty, with the
// load's error in `error`, when it does not load.
std::string Description(const fs::path& folder, std::string& error)
{
    const StringW root(folder.string().c_str());
    SkinUtils::SetSkinSourceRoot(root);
    RCPtr<LControlFactory> factory = LControlFactory::Create(root);
    std::string text;
    if (factory->LoadApplicationDescriptor(root, kLcidEnglish) >= 0)
    {
        text = SkinToolTest::DumpAsJson(
            SkinTool::DumpApplicationDescriptor(*factory->GetApplicationDescriptor(), 2, root));
        text.erase(0, text.find('\n') + 1);
    }
    else
        error = factory->GetLoadError();
    SkinUtils::SetSkinSourceRoot(StringW());
    return text;
}

struct Row
{
    Format format;
    const char* field;
    std::string value;
    // What the dump shows of the value when it is read; empty when it is refused.
    const char* read;
    // The reason a refusal gives.
    const char* refused;
};

const Row kRows[] = {
    // Texts, ids and names: kept as they are, whatever they hold; a zero inside, a lone
    // surrogate or another kind of value is refused.
    {Format::Json, "TEXT", R"("tab\tx \u001b \"q\" \\ \ud83c\udfb8")",
     R"(9 "tab\tx \u001B \"q\" \\ )"
     "\xF0\x9F\x8E\xB8\"",
     ""},
    {Format::Json, "TEXT", R"("A\u0000B")", "", "the text of 'text' holds a zero character (\\u0000)"},
    {Format::Json, "TEXT", R"("\ud800")", "", "surrogate"},
    {Format::Json, "TEXT", R"("\udc00 x")", "", "surrogate"},
    {Format::Json, "TEXT", "5", "", "type must be string, but is number"},
    {Format::Json, "ID", R"("LABEL\u0000x")", "", "the text of 'id' holds a zero character"},
    {Format::Json, "ID", R"("a\"b")", R"("a\"b" help "h")", ""},
    {Format::Json, "HELP", R"("h\u0000")", "", "the text of 'help' holds a zero character"},
    {Format::Json, "CONTROL", R"("la\u0000bel")", "", "the text of 'name' holds a zero character"},
    {Format::Json, "CONTROL", R"("la\nbel")", R"(control "la\nbel" class "T.Box")", ""},
    {Format::Json, "APPLICATION", R"("Host\u0000ile")", "", "the text of 'name' holds a zero character"},
    {Format::Json, "APPLICATION", "null", "", "type must be string, but is null"},
    {Format::Json, "CLASS", R"("T.\u0000Box")", "", "the text of 'class' holds a zero character"},
    {Format::Json, "PART", R"("P\u0000Q")", "", "the text of 'name' holds a zero character"},
    {Format::Json, "FAMILY", R"("Dejavu\u0000")", "", "the text of 'family' holds a zero character"},
    {Format::Json, "VALUE", R"("1\u0000")", "", "the text of 'value' holds a zero character"},
    {Format::Json, "VALUE", R"("1e+300")", R"("P" "String" "1e+300")", ""},
    // Colours: "#" and 2, 6 or 8 hexadecimal digits, or refused.
    {Format::Json, "COLOR", R"("#ff00007f")", "#FF00007F", ""},
    {Format::Json, "COLOR", R"("#FF00000G")", "", R"(unexpected color digit in "#FF00000G")"},
    {Format::Json, "COLOR", R"("#FF 000FF")", "", "unexpected color digit"},
    {Format::Json, "COLOR", R"("#FF00")", "", "unexpected color length"},
    {Format::Json, "COLOR", R"("FF0000FF")", "", "color must start with '#'"},
    {Format::Json, "COLOR", "255", "", "type must be string, but is number"},
    // Integers: the 32-bit range, a fraction cut toward zero, true as 1.
    {Format::Json, "WIDTH", "2147483647", "size 2147483647 2", ""},
    {Format::Json, "WIDTH", "-2147483648", "size -2147483648 2", ""},
    {Format::Json, "WIDTH", "2147483648", "", "number out of range"},
    {Format::Json, "WIDTH", "-2147483649", "", "number out of range"},
    {Format::Json, "WIDTH", "18446744073709551616", "", "number out of range"},
    {Format::Json, "WIDTH", "1e400", "", "number overflow"},
    {Format::Json, "WIDTH", "16.9", "size 16 2", ""},
    {Format::Json, "WIDTH", "true", "size 1 2", ""},
    {Format::Json, "WIDTH", R"("5")", "", "type must be number, but is string"},
    {Format::Json, "OFFSET", "2147483648", "", "number out of range"},
    {Format::Json, "STYLE", "-2147483649", "", "number out of range"},
    // Reals: the 32-bit float range, each value dumped so that it reads back alike.
    {Format::Json, "ALPHA", "3.4028234663852886e38", "alpha 3.4028235e+38", ""},
    {Format::Json, "ALPHA", "3.5e38", "", "number out of range"},
    {Format::Json, "ALPHA", "0.12345679", "alpha 0.12345679", ""},
    {Format::Json, "ALPHA", R"("1")", "", "type must be number, but is string"},
    {Format::Json, "SIZE", "-3.5e38", "", "number out of range"},
    {Format::Json, "SIZE", "-0.0", R"(family "DejaVu Sans" size 0 relative)", ""},
    {Format::Json, "GRADIENT", "1e-45", "to 1.4013e-45 1", ""},
    {Format::Json, "GRADIENT", "1e39", "", "number out of range"},
    // Flags: true or false.
    {Format::Json, "CLIP", "false", "layout clip 0", ""},
    {Format::Json, "CLIP", "1", "", "type must be boolean, but is number"},
    {Format::Json, "CLIP", R"("true")", "", "type must be boolean, but is string"},
    // Language ids: a text's within the 32-bit range, the application's at least 0.
    {Format::Json, "LCID", "2147483647", R"(2147483647 "t")", ""},
    {Format::Json, "LCID", "4294967297", "", "number out of range"},
    {Format::Json, "LOCALE", "-1", "", "locale out of range"},
    {Format::Json, "LOCALE", "2147483648", "", "number out of range"},
    // File names: one component of a path, of an image that is there.
    {Format::Json, "IMAGE", R"("../pic.png")", "", "invalid file name"},
    {Format::Json, "IMAGE", R"("pic.png\u0000x")", "", "holds a zero character"},
    {Format::Json, "IMAGE", R"("")", "", "'imageFile' is defined but empty"},
    {Format::Json, "IMAGE", R"("missing.png")", "", R"(image file could not be found: "missing.png")"},
    {Format::Json, "IMAGE", "7", "", "type must be string, but is number"},

    // The XML documents: texts and names as written, characters XML cannot hold refused by the
    // parser.
    {Format::Xml, "TEXT", "tab&#9;x &quot;q&quot; \\ &#x1F3B8;",
     R"(9 "tab\tx \"q\" \\ )"
     "\xF0\x9F\x8E\xB8\"",
     ""},
    {Format::Xml, "TEXT", "A&#0;B", "", "reference to invalid character number"},
    {Format::Xml, "TEXT", "&#27;", "", "reference to invalid character number"},
    {Format::Xml, "TEXT", "&#xD800;", "", "reference to invalid character number"},
    {Format::Xml, "ID", "a&quot;b", R"("a\"b" help "")", ""},
    {Format::Xml, "CONTROL", "la&#10;bel", R"(control "la\nbel" class "T.Box")", ""},
    {Format::Xml, "VALUE", "1e+300", R"("P" "String" "1e+300")", ""},
    // Colours: alpha first; other lengths give no colour, as the format says; a character that
    // is no digit is refused.
    {Format::Xml, "COLOR", "7FFF0000", "#FF00007F", ""},
    {Format::Xml, "COLOR", "0x7FFF0000", "#FF00007F", ""},
    {Format::Xml, "COLOR", "FFF00000G", "", R"(unexpected color digit in "FFF00000G")"},
    {Format::Xml, "COLOR", "FF00000G", "", "unexpected color digit"},
    {Format::Xml, "COLOR", "FF00", "type 1 #00000000", ""},
    // Integers: the 32-bit range; the leading number, or up to four digits after "0x".
    {Format::Xml, "WIDTH", "2147483647", "size 2147483647 2", ""},
    {Format::Xml, "WIDTH", "-2147483648", "size -2147483648 2", ""},
    {Format::Xml, "WIDTH", "2147483648", "", "number out of range"},
    {Format::Xml, "WIDTH", "99999999999", "", "number out of range"},
    {Format::Xml, "WIDTH", "12abc", "size 12 2", ""},
    {Format::Xml, "WIDTH", "0x12345", "size 4660 2", ""},
    {Format::Xml, "OFFSET", "-2147483649", "", "number out of range"},
    // Reals: the 32-bit float range; the leading number.
    {Format::Xml, "ALPHA", "1e99", "", "number out of range"},
    {Format::Xml, "ALPHA", "0.12345679", "alpha 0.12345679", ""},
    {Format::Xml, "ALPHA", "0.25px", "alpha 0.25", ""},
    {Format::Xml, "SIZE", "-4e38", "", "number out of range"},
    // Flags: "True" alone is true.
    {Format::Xml, "CLIP", "False", "layout clip 0", ""},
    {Format::Xml, "CLIP", "true", "layout clip 0", ""},
    // Language ids: within 32 bits, hexadecimal after "0x", or refused.
    {Format::Xml, "LCID", "0xFFFFFFFF", R"(-1 "t")", ""},
    {Format::Xml, "LCID", "-5", R"(-5 "t")", ""},
    {Format::Xml, "LCID", "99999999999", "", R"(number out of range: "99999999999")"},
    {Format::Xml, "LCID", "0x1FFFFFFFF", "", "number out of range"},
    {Format::Xml, "LCID", "2147483648", "", "number out of range"},
    {Format::Xml, "LCID", "-2147483649", "", "number out of range"},
};

TEST(SkinValueFidelity, EveryValueIsReadAsWrittenOrRefusedWithTheReason)
{
    const fs::path root(TestSupport::MachineRoot());
    int index = 0;
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(std::string(row.format == Format::Json ? "JSON " : "XML ") + row.field + " = " + row.value);
        const fs::path source = root / std::to_string(index) / "source";
        const fs::path target = root / std::to_string(index++) / "target";
        WriteFolder(source, row.format, row.field, row.value);
        std::string error;
        const std::string original = Description(source, error);
        if (*row.refused)
        {
            EXPECT_EQ(original, "") << "read, not refused";
            EXPECT_NE(error.find(row.refused), std::string::npos) << error;
            continue;
        }
        ASSERT_NE(original, "") << error;
        EXPECT_NE(original.find(row.read), std::string::npos) << original;

        // Saved and loaded again, it is the same description.
        fs::create_directories(target);
        fs::copy(source / "Images", target / "Images");
        std::vector<std::string> passedOver;
        ASSERT_EQ(SkinTool::SaveSkinSource(StringW(source.string().c_str()), StringW(target.string().c_str()), error,
                                           passedOver),
                  0)
            << error;
        SkinUtils::SetSkinSourceRoot(StringW());
        std::string again;
        EXPECT_EQ(Description(target, again), original) << again;
    }
}
}
