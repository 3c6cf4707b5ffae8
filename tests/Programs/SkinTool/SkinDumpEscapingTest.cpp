// The dump read back: each text and name of a description, whatever characters it holds
// (quotes, backslashes, line feeds, escape sequences, the folder's own path), is one value of
// the dump that reads back as the text it is, so that two descriptions never dump alike and a
// value never forges fields or lines of its own.
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A description with a placeholder "@NAME@" for each text and name it holds, each used wherever
// that text is referred to.
std::string Template()
{
    return R"({"version": 1, "name": "@APPLICATION@", "locales": [9],
        "colorizers": [{"name": "@COLORIZER@", "color": "#FF0000FF", "type": "solid"}],
        "parts": [{"name": "@PART@", "width": 1, "height": 1, "resize": "stretch", "colorizer": "@COLORIZER@"},
            {"name": "Picture", "width": 1, "height": 1, "resize": "stretch", "imageFile": "@IMAGE@",
             "imageLocX": 0, "imageLocY": 0}],
        "nonClientLists": [{"name": "@NONCLIENT@", "parts": [{"name": "Picture", "offsetLeft": 0, "offsetTop": 0}]}],
        "looks": [{"name": "@LOOK@", "nonClientList": "@NONCLIENT@",
            "clientPart": {"name": "@PART@", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}}],
        "controls": [{"class": "@CLASS@", "skin": "@CONTROLSKIN@", "lookList": ["@LOOK@"]}],
        "skins": [{"name": "@SKIN@", "suffixes": ["@SUFFIX@"], "font": {"family": "@FAMILY@", "size": 9, "style": 0},
            "stringTable": [{"id": "@ID@", "help": "@HELP@", "strings": [{"lcid": 9, "text": "@TEXT@"}]}],
            "subControls": [{"name": "@CONTROL@", "class": "@CLASS@", "skin": "@CONTROLSKIN@", "layout": )" +
           TestSupport::SkinLayoutText() + R"(,
                "createParams": [{"id": "@PARAM@", "type": "string", "value": "@VALUE@"}]}]}]})";
}

const std::vector<std::string> kPlaceholders = {"APPLICATION", "COLORIZER",   "PART",    "IMAGE",  "NONCLIENT", "LOOK",
                                                "CLASS",       "CONTROLSKIN", "SKIN",    "SUFFIX", "FAMILY",    "ID",
                                                "HELP",        "TEXT",        "CONTROL", "PARAM",  "VALUE"};

// The description with `field` set to `value` and every other placeholder to a name of its own.
void WriteDescription(const fs::path& folder, const std::string& field, const std::string& value)
{
    std::string text = Template();
    for (const std::string& placeholder : kPlaceholders)
    {
        const std::string literal =
            nlohmann::json(placeholder == field ? value : "Other" + placeholder).dump().substr(1);
        const std::string marker = "@" + placeholder + "@\"";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + literal.size()))
            text.replace(at, marker.size(), literal);
    }
    fs::create_directories(folder / "Images");
    std::ofstream(folder / "Application.dsc", std::ios::binary) << text;
    // The part's image must be found; what it holds does not count.
    std::ofstream(folder / "Images" / (field == "IMAGE" ? value : "OtherIMAGE")) << "not read";
}

std::string Dump(const fs::path& folder)
{
    std::ostringstream out;
    std::string error;
    const VX::StringW source(folder.string().c_str());
    EXPECT_EQ(SkinTool::DumpSkinSource(source, out, error), 0) << folder << ": " << error;
    VX::SkinUtils::SetSkinSourceRoot(VX::StringW());
    return out.str();
}

// A line read back: its words, each quoted value as the text its JSON string literal holds.
std::vector<std::string> Values(const std::string& line)
{
    std::vector<std::string> values;
    for (size_t at = 0; at < line.size();)
    {
        if (line[at] == ' ')
        {
            ++at;
            continue;
        }
        size_t end = at + 1;
        if (line[at] == '"')
        {
            while (end < line.size() && line[end] != '"')
                end += line[end] == '\\' ? 2 : 1;
            ++end;
            values.push_back(nlohmann::json::parse(line.substr(at, end - at)).get<std::string>());
        }
        else
        {
            end = std::min(line.find(' ', at), line.size());
            values.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return values;
}

std::vector<std::vector<std::string>> Lines(const std::string& dump)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        lines.push_back(Values(line));
    return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(SkinDumpEscaping, EveryTextAndNameReadsBackFromTheDumpAsItIs)
{
    const fs::path root(TestSupport::MachineRoot());
    int index = 0;
    for (const std::string& field : kPlaceholders)
    {
        const fs::path plainFolder = root / std::to_string(index++);
        WriteDescription(plainFolder, field, "plain");
        const std::vector<std::vector<std::string>> plain = Lines(Dump(plainFolder));
        const fs::path folder = root / std::to_string(index++);
        const std::string values[] = {
            "say \"hi\"",
            "back\\slash",
            "two\nlines",
            "a\ttab and \r return",
            "\x1b[31mred\x1b[0m and \x7f",
            "label\" class \"Forged",
            "a\"\n      \"OTHER\" help \"\" 9 \"b",
            folder.string() + "/readme.txt",
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC \xF0\x9F\x8E\xB8",
        };
        for (const std::string& value : values)
        {
            // An image's file name is one component of a path, which neither separator divides.
            if (field == "IMAGE" && value.find_first_of("/\\") != std::string::npos)
                continue;
            SCOPED_TRACE(field + " = " + nlohmann::json(value).dump());
            fs::remove_all(folder);
            WriteDescription(folder, field, value);
            std::vector<std::vector<std::string>> read = Lines(Dump(folder));
            // Each value is the plain one with the text in its place (an anonymous name or an
            // identifier holds it too; the image's path is relative to the folder), no line or
            // value more or less. Lines sorted by name may come in another order.
            std::vector<std::vector<std::string>> expected = plain;
            for (std::vector<std::string>& line : expected)
                for (std::string& word : line)
                    word = Replaced(word, "plain", value);
            const bool changed = expected != plain;
            std::sort(read.begin(), read.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(read, expected);
            EXPECT_TRUE(changed) << "the text shows in the dump";
        }
    }
}
}
