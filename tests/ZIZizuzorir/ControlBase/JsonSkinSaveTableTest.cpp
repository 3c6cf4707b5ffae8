// Descriptions the readers accept and the skin editor can make (their names within the editor's
// rules), each read from a skin folder of its own (every file of it: none passed over), saved
// into a fresh folder and read back from there: the dump is the original's, every control skin
// stored in a file of its own is read back from a file no other control skin reads, and the save
// wrote no other control skin file.
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace JsonSkinSaveTable
{
using namespace VX;
namespace fs = std::filesystem;

std::string Sub(const char* name, const char* className, const char* skin, bool external)
{
    return std::string(R"({"name": ")") + name + R"(", "class": ")" + className + R"(", "skin": ")" + skin +
           (external ? R"(", "storage": "external", "layout": )" : R"(", "layout": )") + TestSupport::SkinLayoutText() +
           "}";
}

// A control skin document holding the sub-controls, with the one look every case shares and the
// record of the panel skin its sub-controls may use.
std::string ControlSkin(const std::string& subControls = "")
{
    return R"({"colorizers": [{"name": "Table.Grey", "color": "#808080FF", "type": "solid"}],
        "controls": [{"class": "T.Panel", "skin": "Main", "lookList": []}],
        "parts": [{"name": "Table.Fill", "width": 2, "height": 2, "resize": "stretch", "colorizer": "Table.Grey"}],
        "looks": [{"name": "Table.Plain",
            "clientPart": {"name": "Table.Fill", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}}],
        "lookList": ["Table.Plain"], "subControls": [)" +
           subControls + "]}";
}

// The description: the records of the control skins used inside it, and its skins.
std::string Description(const std::string& skins)
{
    return R"({"name": "Table", "controls": [{"class": "T.Panel", "skin": "Main", "lookList": []},
        {"class": "T.Knob", "skin": "Knob", "lookList": []}, {"class": "T.Dial", "skin": "Dial", "lookList": []},
        {"class": "T.Face", "skin": "Face", "lookList": []},
        {"class": "My.Class_1", "skin": "Knob.2x-b", "lookList": []}], "skins": [)" +
           skins + "]}";
}

struct SaveCase
{
    const char* what;
    std::map<std::string, std::string> files; // by path below the skin folder
};

const std::string kMain = Sub("main", "T.Panel", "Main", false);

const SaveCase kCases[] = {
    {"control skins in files of their own, one inside another",
     {{"AppSkins/Application.dsc", Description(R"({"name": "Standard", "subControls": [)" + kMain + "," +
                                               Sub("knob", "T.Knob", "Knob", true) + "]}")},
      {"AppSkins/T.Knob/Knob.skn", ControlSkin(Sub("face", "T.Face", "Face", true))},
      {"AppSkins/T.Face/Face.skn", ControlSkin()}}},
    {"a variant's file, read by the skin of its suffix",
     {{"AppSkins/Application.dsc", Description(R"({"name": "Standard", "suffixes": ["Large"], "subControls": [)" +
                                               Sub("knob", "T.Knob", "Knob", true) + "]}")},
      {"AppSkins/T.Knob/Knob--Large.skn", ControlSkin(kMain)},
      {"AppSkins/T.Knob/Knob.skn", ControlSkin()}}},
    {"skins of one name and other suffixes, each with control skins of its own",
     {{"AppSkins/Application.dsc",
       Description(R"({"name": "Standard", "subControls": [)" + Sub("knob", "T.Knob", "Knob", true) +
                   R"(]}, {"name": "Standard", "suffixes": ["Large"], "subControls": [)" +
                   Sub("dial", "T.Dial", "Dial", true) + "]}")},
      {"AppSkins/T.Knob/Knob.skn", ControlSkin()},
      {"AppSkins/T.Dial/Dial--Large.skn", ControlSkin(kMain)}}},
    {"the editor's own skin beside an author's skin of its name with a suffix",
     {{"AppSkins/Application.dsc",
       Description(R"({"name": "Standard", "subControls": [)" + kMain +
                   R"(]}, {"name": "Framework.Skinning", "suffixes": ["X"], "subControls": [)" + kMain + "]}")},
      {"SharedComponents/Skins/Framework.Skinning.appskin",
       R"({"subControls": [)" + Sub("editor", "T.Knob", "Knob", true) + "]}"},
      {"AppSkins/T.Knob/Knob.skn", ControlSkin()}}},
    {"full names apart only by how their suffixes are split and ordered",
     {{"AppSkins/Application.dsc", Description(R"({"name": "a", "suffixes": ["b_c"], "subControls": [)" + kMain +
                                               R"(]}, {"name": "a", "suffixes": ["c", "b"], "subControls": [)" + kMain +
                                               R"(]}, {"name": "a--b", "subControls": [)" + kMain + "]}")}}},
    {"class and skin names of every kind of character the editor takes",
     {{"AppSkins/Application.dsc",
       Description(R"({"name": "Standard", "subControls": [)" + Sub("odd", "My.Class_1", "Knob.2x-b", true) + "]}")},
      {"AppSkins/My.Class_1/Knob.2x-b.skn", ControlSkin(kMain)}}},
};

void Write(const fs::path& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [relative, text] : files)
    {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative, std::ios::binary) << text;
    }
}

// The description in the folder, read as the control factory reads a skin source folder.
RCPtr<LApplicationDescriptor> Load(const fs::path& folder)
{
    const StringW root(folder.string().c_str());
    SkinUtils::SetSkinSourceRoot(root);
    RCPtr<LApplicationDescriptor> application;
    std::string error;
    std::vector<std::string> passedOver;
    EXPECT_EQ(0, JsonSkinReader::LoadApplicationDescriptor(application, root, StringW(u"Application.dsc"), &error,
                                                           &passedOver))
        << folder << ": " << error;
    EXPECT_EQ(passedOver, std::vector<std::string>{}) << "every file of the case is read";
    return application;
}

// The files control skins stored in files of their own were read from ("<class>/<file>", the
// file name in lower case, as the readers tell files apart), each with the control skins
// ("<class> @ <skin>") read from it.
std::map<std::string, std::set<std::string>> ReadFiles(const LApplicationDescriptor& application)
{
    std::map<std::string, std::set<std::string>> files;
    auto note = [&files](const LControlDescriptor& control) {
        const LSkinDescriptor* own = control.GetSkinDescriptor().Get();
        if (!own || !own->mStoredExternally)
            return;
        const std::string className = control.GetClassName().ToNarrow().GetString();
        files[className + "/" + own->mFileName.ToLower().ToNarrow().GetString()].insert(
            className + " @ " + own->GetSkinIdentifier()->GetSkinName().ToNarrow().GetString());
    };
    for (const RCPtr<LAppSkin>& skin : application.GetSkins())
        for (const RCPtr<LControlDescriptor>& top : skin->GetControlDescriptors())
        {
            note(*top);
            ForEachSubControl(*top,
                              [&](const LControlDescriptor&, LControlDescriptor& control, uint32_t) { note(control); });
        }
    return files;
}

// The control skin files below the folder's "AppSkins", named as ReadFiles names them.
std::set<std::string> SkinFiles(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "AppSkins"))
        if (entry.path().extension() == ".skn")
            files.insert(entry.path().parent_path().filename().string() + "/" +
                         StringW(entry.path().filename().string().c_str()).ToLower().ToNarrow().GetString());
    return files;
}

class JsonSkinSaving : public testing::Test
{
protected:
    void TearDown() override { SkinUtils::SetSkinSourceRoot(StringW()); }
};

TEST_F(JsonSkinSaving, WhatTheEditorCanMakeSavesIntoAFreshFolderAndReadsBackFromFilesOfItsOwn)
{
    int index = 0;
    for (const SaveCase& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const fs::path work = fs::path(TestSupport::MachineRoot()) / std::to_string(index++);
        const fs::path source = work / "source", fresh = work / "fresh";
        Write(source, c.files);
        fs::create_directories(fresh);
        RCPtr<LApplicationDescriptor> original = Load(source);
        ASSERT_TRUE(original);
        const std::string dump = SkinTool::DumpApplicationDescriptor(*original, 2, StringW(source.string().c_str()));

        std::string failure;
        ASSERT_EQ(0, JsonSkinWriter::SaveApplicationFiles(original, StringW(fresh.string().c_str()),
                                                          StringW(u"Application.dsc"), true, &failure))
            << failure;
        RCPtr<LApplicationDescriptor> saved = Load(fresh);
        ASSERT_TRUE(saved);
        EXPECT_EQ(SkinTool::DumpApplicationDescriptor(*saved, 2, StringW(fresh.string().c_str())), dump);

        std::set<std::string> read;
        for (const auto& [file, controlSkins] : ReadFiles(*saved))
        {
            EXPECT_EQ(controlSkins.size(), 1u) << file << " is read by more than one control skin";
            read.insert(file);
        }
        EXPECT_EQ(read, SkinFiles(fresh)) << "a control skin file for each control skin read from one";
    }
}
}
