// The checks over the control panel's skin as it is committed, and over copies with one fault
// each, which a check must name.
#include "tests/Panel/Skin/PanelSkinChecks.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using Json = VX::JsonSkin::Json;

namespace
{
// One fault to a line, and an empty string for no faults. Comparing the text with an empty one
// makes a failed test print the faults themselves instead of a count.
std::string Lines(const PanelSkinChecks::Faults& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

// The baseline for the fault cases below: they edit copies of this same skin, so a fault found
// there tells something only while the untouched skin gives none.
TEST(PanelSkinChecks, TheCommittedSkinPassesEveryCheck)
{
    std::string error;
    VX::RCPtr<VX::LApplicationDescriptor> application =
        PanelSkinChecks::LoadDescription(VX::StringW(TestSupport::SourcePath("Panel/Panel/Skin").c_str()), error);
    ASSERT_TRUE(application) << error;
    EXPECT_EQ(Lines(PanelSkinChecks::CheckLookedUpNames(*application)), "");
    EXPECT_EQ(Lines(PanelSkinChecks::CheckStrings(*application)), "");
    EXPECT_EQ(Lines(PanelSkinChecks::CheckAuthorRules(*application)), "");
    EXPECT_EQ(Lines(PanelSkinChecks::CheckLargeHalf(*application)), "");
}

// Records of the description found by name.
Json& Named(Json& records, const std::string& name, const char* key = "name")
{
    // The first match is returned by reference, so an edit through it changes the document itself.
    // A record that lacks the key makes at throw, where operator[] would add the key.
    for (Json& record : records)
        if (record.at(key) == name)
            return record;
    // Throwing makes a case whose target is no longer in the skin fail, instead of going on with
    // an unedited copy.
    throw std::runtime_error("no record " + name);
}

// The class alone does not pick a record: Framework.ComboBox, for one, has the skins Main and
// Main.2x.
Json& ControlSkin(Json& document, const std::string& type, const std::string& skin)
{
    for (Json& control : document.at("controls"))
        if (control.at("class") == type && control.at("skin") == skin)
            return control;
    throw std::runtime_error("no control skin " + type + " @ " + skin);
}

Json& SubControl(Json& document, const std::string& type, const std::string& skin, const std::string& name)
{
    return Named(ControlSkin(document, type, skin).at("subControls"), name);
}

void Remove(Json& records, const std::string& name, const char* key = "name")
{
    // erase invalidates the iterator, so the function returns at once and removes the first match
    // only. The void cast drops the iterator that erase gives back.
    for (auto at = records.begin(); at != records.end(); ++at)
        if (at->at(key) == name)
            return void(records.erase(at));
    throw std::runtime_error("no record " + name);
}

// One deliberate fault: edit changes the parsed description in place, and named is the text that
// the checks must then produce.
struct FaultCase
{
    // Shown through SCOPED_TRACE when the case fails.
    const char* what;
    std::function<void(Json&)> edit;
    const char* named; // a fault holds this text
};

const std::string kView = "ControlPanel.View.Device";
const std::string kProperties = "mainControl/viewDevice/panelDriverStandardProperties/";

const FaultCase kFaultCases[] = {
    {"a looked-up name removed",
     [](Json& d) { Remove(ControlSkin(d, kView, "Main").at("subControls"), "labelVersionNumber"); },
     "Standard: mainControl/viewDevice/labelVersionNumber is missing"},
    {"a framework control's part removed",
     [](Json& d) { Remove(ControlSkin(d, "Framework.ComboBox", "Main.2x").at("subControls"), "listBox"); },
     "Large: mainControl/viewDevice/panelDriverStandardProperties/comboBoxClockSource/listBox is missing"},
    {"a second labelSampleRate",
     [](Json& d) {
         // The rename also takes labelBufferSize away from its looked-up path, so this edit causes
         // more than the one fault named.
         SubControl(d, "ControlPanel.Panel.BufferSize", "Main", "labelBufferSize")["name"] = "labelSampleRate";
     },
     "Standard: 2 controls are named labelSampleRate below mainControl/viewDevice, not exactly one"},
    {"a clipped drop-down list",
     [](Json& d) { SubControl(d, "Framework.ComboBox", "Main", "listBox")["layout"]["clip"] = true; },
     "Standard: mainControl/viewDevice/panelDriverStandardProperties/comboBoxClockSource/listBox is clipped"},
    {"a short look list", [](Json& d) { ControlSkin(d, "Framework.ComboBox", "Main")["lookList"].erase(6); },
     "(Framework.ComboBox Main) has 6 looks, not 7"},
    {"a string without English",
     [](Json& d) { Named(d["skins"][0]["stringTable"], "URL_SUPPORT", "id")["strings"][0]["lcid"] = 7; },
     "Standard: the skin's string URL_SUPPORT has no English text"},
    {"a string id missing",
     [](Json& d) {
         // String records are found by id, not by name, hence the last argument.
         Remove(SubControl(d, kView, "Main.2x", "panelDriverStandardProperties")["stringTable"], "CLOCK_SOURCE_AES",
                "id");
     },
     "Large: mainControl/viewDevice/panelDriverStandardProperties's table lacks CLOCK_SOURCE_AES"},
    {"a gradient colorizer", [](Json& d) { Named(d["colorizers"], "Accent")["type"] = "linearGradient"; },
     "part Fill.Accent has the gradient colorizer Accent"},
    {"a layout value not doubled",
     [](Json& d) {
         // Standard's value is 160 as well; the doubled value would be 320.
         SubControl(d, kView, "Main.2x", "labelProductName")["layout"]["xPlacement"]["size"]["absOffset"] = 160.0;
     },
     "Large: mainControl/viewDevice/labelProductName: x size 160 is not twice Standard's 160"},
    {"a text offset not doubled", [](Json& d) { Named(d["looks"], "Combo.Closed.2x")["text"]["xAbsOffset"][0] = 6; },
     "Large: look Combo.Closed.2x text: x 6 -48 y 0 0 is not twice Standard's x 6 -24 y 0 0"},
    {"a docked part not doubled",
     [](Json& d) { Named(d["nonClientLists"], "NC.Device.Decor.2x")["parts"][0]["height"] = 48; },
     "Large: non-client list NC.Device.Decor.2x lacks Fill.Band 7:0:0:0:0:H96"},
    {"an image part not doubled", [](Json& d) { Named(d["parts"], "Img.Led.On.2x")["width"] = 10; },
     "Large: part Img.Led.On.2x is 10 x 20 at (0, 0), not twice Standard's 10 x 10 at (0, 0)"},
    {"the font not doubled", [](Json& d) { d["skins"][1]["font"]["size"] = 9.0; },
     "Large: the skin font is not Standard's at twice the size"},
};

TEST(PanelSkinChecks, EachFaultIsNamed)
{
    int index = 0;
    for (const FaultCase& fault : kFaultCases)
    {
        SCOPED_TRACE(fault.what);
        // The index gives each case a folder of its own, so no edit carries over to the next case
        // and the committed skin stays as it is.
        fs::path folder = fs::path(TestSupport::MachineRoot()) / ("skin" + std::to_string(index++));
        fs::copy(TestSupport::SourcePath("Panel/Panel/Skin"), folder, fs::copy_options::recursive);
        const fs::path description = folder / "AppSkins/Application.dsc";
        Json document = Json::parse(std::ifstream(description));
        fault.edit(document);
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before LoadDescription reads it.
        std::ofstream(description) << document.dump(1, '\t');

        std::string error;
        VX::RCPtr<VX::LApplicationDescriptor> application =
            PanelSkinChecks::LoadDescription(VX::StringW(folder.string().c_str()), error);
        // The edited description must still load, since the fault is one for the checks to find,
        // not the loader. A failure here ends the whole test, later cases included.
        ASSERT_TRUE(application) << error;
        const std::string faults = Lines(PanelSkinChecks::CheckAll(*application));
        // A substring search, since one edit can cause several faults and the named text may be
        // only part of a line.
        EXPECT_NE(faults.find(fault.named), std::string::npos) << faults;
    }
}
}
