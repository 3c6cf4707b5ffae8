#pragma once
// Skin descriptions generated into a folder, too big or too deep to commit: control skins
// "S0", "S1", ... of class "Framework.Panel", each using the next `fanOut` times, and
// application skins holding "top" of skin "S0". `levels` control skins describe
// fanOut^0 + ... + fanOut^(levels - 1) controls below each skin. And control skin files, many
// of one class. And XML string tables that every child of a control copies.
#include <filesystem>
#include <fstream>
#include <string>

namespace SkinToolTest
{
inline std::string GeneratedSubControl(const std::string& name, const std::string& skin,
                                       const std::string& className = "Framework.Panel")
{
    const std::string axis = R"({"position": {"anchor": 0, "docked": false, "reference": "client", "relOffset": 0,
        "absOffset": 0}, "size": {"reference": "self", "relOffset": 0, "absOffset": 10},
        "minSize": {"reference": "self", "relOffset": 0, "absOffset": 0},
        "maxSize": {"reference": "self", "relOffset": 0, "absOffset": 0}})";
    return R"({"name": ")" + name + R"(", "class": ")" + className + R"(", "skin": ")" + skin +
           R"(", "layout": {"clip": true, "zOrder": 0, "lOrder": 0, "tabStop": 0, "visible": true, "xPlacement": )" +
           axis + R"(, "yPlacement": )" + axis + "}}";
}

// `skins` application skins: "Standard", "Standard1", ...
inline void WriteChainedSkins(const std::filesystem::path& folder, int levels, int fanOut, int skins = 1)
{
    std::filesystem::create_directories(folder);
    std::string text = R"({"version": 1, "name": "Generated", "controls": [)";
    for (int level = 0; level < levels; ++level)
    {
        text += std::string(level ? "," : "") + R"({"class": "Framework.Panel", "skin": "S)" + std::to_string(level) +
                R"(", "subControls": [)";
        for (int use = 0; level + 1 < levels && use < fanOut; ++use)
            text += (use ? "," : "") + GeneratedSubControl("c" + std::to_string(use), "S" + std::to_string(level + 1));
        text += "]}";
    }
    text += R"(], "skins": [)";
    for (int skin = 0; skin < skins; ++skin)
        text += std::string(skin ? "," : "") + R"({"name": "Standard)" + (skin ? std::to_string(skin) : "") +
                R"(", "subControls": [)" + GeneratedSubControl("top", "S0") + "]}";
    std::ofstream(folder / "Application.dsc", std::ios::binary) << text << "]}";
}

// The skin "Standard" holding `count` sub-controls "c<i>" of class "Framework.Panel", each of
// the skin "F<i>" stored externally, in the file "AppSkins/Framework.Panel/F<i>.skn".
inline void WriteExternalSkins(const std::filesystem::path& folder, int count)
{
    const std::filesystem::path files = folder / "AppSkins/Framework.Panel";
    std::filesystem::create_directories(files);
    std::string text = R"({"version": 1, "name": "Generated", "skins": [{"name": "Standard", "subControls": [)";
    for (int i = 0; i < count; ++i)
    {
        std::ofstream(files / ("F" + std::to_string(i) + ".skn"), std::ios::binary) << R"({"lookList": []})";
        std::string control = GeneratedSubControl("c" + std::to_string(i), "F" + std::to_string(i));
        control.insert(1, R"("storage": "external", )");
        text += (i ? "," : "") + control;
    }
    std::ofstream(folder / "Application.dsc", std::ios::binary) << text << "]}]}";
}

// A string table of `ids` ids in 15 languages, as JSON.
inline std::string JsonTable(int ids)
{
    std::string table = "[";
    for (int id = 0; id < ids; ++id)
    {
        table += std::string(id ? "," : "") + R"({"id": "ID)" + std::to_string(id) + R"(", "strings": [)";
        for (int language = 1; language <= 15; ++language)
            table +=
                std::string(language > 1 ? "," : "") + R"({"lcid": )" + std::to_string(language) + R"(, "text": "t"})";
        table += "]}";
    }
    return table + "]";
}

// A string table of `ids` ids in 15 languages, as the XML string document's entries.
inline std::string XmlTable(const std::string& owner, int ids)
{
    std::string table = "<StringTable ID='" + owner + "'>";
    for (int id = 0; id < ids; ++id)
    {
        table += "<String ID='ID" + std::to_string(id) + "'>";
        for (int language = 1; language <= 15; ++language)
            table += "<Locale LCID='" + std::to_string(language) + "'>t</Locale>";
        table += "</String>";
    }
    return table + "</StringTable>";
}

// The XML fixture in `folder` with `Skins.xml` holding "top" of `children` sub-controls named
// "c", and the string document a table of 1,000 ids for "top|c": every child gets a copy.
inline void WriteXmlTablesForEveryChild(const std::filesystem::path& folder, int children)
{
    std::ofstream(folder / "StringTables.xml") << "<StringTables>" << XmlTable("top|c", 1000) << "</StringTables>";
    std::ofstream skins(folder / "Skins.xml");
    skins << "<Root><Skins><Skin Name='Standard'><SubControl Class='Framework.Panel' Name='top'><Skin Name='T'/>";
    for (int child = 0; child < children; ++child)
        skins << "<SubControl Class='Framework.Label' Name='c'><Skin Name='L'/></SubControl>";
    skins << "</SubControl></Skin></Skins></Root>";
}
}
