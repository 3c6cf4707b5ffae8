// The control panel's skin compiled into this program by tolvar_add_panel_skin, as into the
// control panel: the resource table holds the description and every image under their names,
// "::" loads the same first two skins as the folder, and passes the checks.
#include "Platform/Files/Resources.h"
#include "Programs/SkinTool/SkinDump.h"
#include "tests/Panel/Skin/PanelSkinChecks.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
const fs::path kSkin = TestSupport::SourcePath("Panel/Panel/Skin");

std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes of the program's resource, or "absent".
std::string Resource(const std::u16string& type, const std::u16string& name)
{
    HRSRC resource = FindResourceW(nullptr, name.c_str(), type.c_str());
    if (!resource)
        return "absent";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    return std::string(bytes, SizeofResource(nullptr, resource));
}

TEST(PanelSkinResources, TheResourceTableHoldsTheDescriptionAndEveryImage)
{
    EXPECT_TRUE(Resource(u"VXJSON", u"APPLICATION_DSC") == ReadBytes(kSkin / "AppSkins/Application.dsc"));
    int images = 0;
    for (const auto& entry : fs::directory_iterator(kSkin / "Images"))
    {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c == '.' || c == ' ' ? '_' : char(std::toupper(c)); });
        SCOPED_TRACE(name);
        EXPECT_TRUE(Resource(u"GDIPLUS", std::u16string(name.begin(), name.end())) == ReadBytes(entry.path()));
        ++images;
    }
    EXPECT_EQ(images, 4);
    // The program shows a splash screen or loads the editor's skin only when these exist.
    EXPECT_EQ(Resource(u"GDIPLUS", u"SPLASH_PNG"), "absent");
    EXPECT_EQ(Resource(u"VXJSON", u"FRAMEWORK_SKINNING_APPSKIN"), "absent");
}

// The records of a dump: a line that is not indented with the indented lines after it.
std::vector<std::string> Records(const std::string& dump)
{
    std::vector<std::string> records;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.empty() || line[0] != ' ' || records.empty())
            records.push_back(line + "\n");
        else
            records.back() += line + "\n";
    return records;
}

// What the skins use, listed after them.
bool IsResource(const std::string& record)
{
    for (const char* kind : {"look ", "nonclient ", "part ", "colorizer "})
        if (record.rfind(kind, 0) == 0)
            return true;
    return false;
}

TEST(PanelSkinResources, TheCompiledInSkinDumpsAsTheFolderDoes)
{
    std::ostringstream dump;
    std::string error;
    ASSERT_EQ(SkinTool::DumpSkinSource(VX::StringW(u"::"), dump, error), 0) << error;
    const std::string compiledIn = dump.str();
    auto folder = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump", kSkin.string()});
    ASSERT_EQ(folder.ExitCode, 0) << folder.Errors;

    // The storage, application and the first two skins alike, record for record. A folder load
    // appends the skin editor's skin, when the folder holds one, as a third skin.
    std::vector<std::string> ours = Records(compiledIn), theirs = Records(folder.Output);
    size_t head = 0;
    int skins = 0;
    for (; head < ours.size() && !IsResource(ours[head]); ++head)
    {
        ASSERT_LT(head, theirs.size());
        EXPECT_EQ(ours[head], theirs[head]);
        skins += ours[head].rfind("skin ", 0) == 0;
    }
    EXPECT_EQ(skins, 2);
    // Every look, non-client list, part and colorizer alike, images read from the resources
    // instead of the folder's "Images".
    for (size_t i = head; i < ours.size(); ++i)
    {
        std::string record = ours[i];
        for (size_t at = record.find("\"::"); at != std::string::npos; at = record.find("\"::", at))
            record.replace(at, 3, "\"Images/");
        EXPECT_NE(std::find(theirs.begin() + head, theirs.end(), record), theirs.end()) << record;
    }
}

TEST(PanelSkinResources, TheCompiledInSkinPassesEveryCheck)
{
    std::string error;
    VX::RCPtr<VX::LApplicationDescriptor> application = PanelSkinChecks::LoadDescription(u"::", error);
    ASSERT_TRUE(application) << error;
    PanelSkinChecks::Faults faults = PanelSkinChecks::CheckAll(*application);
    EXPECT_TRUE(faults.empty()) << faults.front();
}
}
