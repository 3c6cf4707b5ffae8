#include "tests/ZIZizuzorir/Controls/RoundTripFixture.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/TestWindow.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace EditorTests
{
namespace fs = std::filesystem;
using Json = JsonSkin::Json;

// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> ReadFolder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return files;
}

std::string Dump(const fs::path& folder)
{
    const TestSupport::ProgramResult dump =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump", folder.string()});
    EXPECT_EQ(dump.ExitCode, 0) << folder << "\n" << dump.Errors;
    return dump.Output.substr(std::min(dump.Output.size(), dump.Output.find('\n') + 1));
}

std::string XmlFirstExportDifference(const std::string& loaded, const std::string& exported)
{
    const auto lines = [](const std::string& text) {
        std::vector<std::string> kept;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("image ", 0) != 0)
                kept.push_back(line);
        return kept;
    };
    const std::vector<std::string> a = lines(loaded), b = lines(exported);
    if (a.size() != b.size())
        return "other numbers of lines: " + FirstDifference(loaded, exported);
    const std::string clip = " overflow 0 0", unset = " overflow -1 -1";
    const auto endsWith = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    for (size_t i = 0; i < a.size(); ++i)
    {
        const bool name = i == 0 && a[i].rfind("application ", 0) == 0 && b[i].rfind("application ", 0) == 0;
        const bool skinFont = a[i].rfind("  font ", 0) == 0 && endsWith(a[i], clip) && endsWith(b[i], unset) &&
                              a[i].substr(0, a[i].size() - clip.size()) == b[i].substr(0, b[i].size() - unset.size());
        if (a[i] != b[i] && !name && !skinFont)
            return "\"" + a[i] + "\" became \"" + b[i] + "\"";
    }
    return std::string();
}

// The first line where two texts part, with its number, for a message.
std::string FirstDifference(const std::string& before, const std::string& after)
{
    std::istringstream a(before), b(after);
    std::string lineA, lineB;
    for (int number = 1;; ++number)
    {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB)
            return "the same lines, other line ends";
        if (!moreA || !moreB || lineA != lineB)
            return "line " + std::to_string(number) + ": \"" + (moreA ? lineA : "<end>") + "\" became \"" +
                   (moreB ? lineB : "<end>") + "\"";
    }
}

// A folder whose loaded values lie outside the inputs' ranges, made from the control edit
// dialog's fixture: a frame docking a named part with a named gradient, each past the limits of
// the offsets, extents and points, an alpha modifier above 1 and a mask; integer and real create
// parameters at both ends of what they hold and a real of more decimals than its box shows, a
// string one of line feeds and a tab, a flag in capitals; client offsets on the wrong side of
// their edges and past their bounds, text edges relative past 1 and absolute past the inputs'
// limits, alignments past 1, layout values past the panels' boxes, strings holding backslashes (a
// literal backslash-n and backslash-t among them), line feeds, tabs and a carriage return, and
// fonts absent, present and not inherited, also on a top-level control.
void PlantValuesOutsideTheRanges(const fs::path& folder)
{
    const fs::path file = folder / "AppSkins/Application.dsc";
    Json application = Json::parse(std::ifstream(file));
    // A named gradient past the points' limits, a named part past the extents' limits with it,
    // an alpha modifier above 1 and a mask, and a frame docking it past the offsets' limits, an
    // edge left undocked holding an offset of its own.
    application["colorizers"].push_back(Json::parse(R"({"name": "Band", "color": "#33669980",
        "type": "linearGradient", "gradientEndColor": "#FF0000FF", "gradientStartX": -12000,
        "gradientStartY": 0.5, "gradientEndX": 12000, "gradientEndY": 1})"));
    application["parts"].push_back(Json::parse(R"({"name": "Fill.Band", "width": 12000, "height": 3,
        "resize": "stretch", "colorizer": "Band", "colorizerAlphaMod": 1.5, "maskFile": "led_dot.png",
        "maskLocX": 0, "maskLocY": 0})"));
    application["nonClientLists"] = Json::parse(R"([{"name": "Ce.Frame", "parts": [{"name": "Fill.Band",
        "offsetLeft": 12000, "offsetTop": -12000, "offsetRight": 5, "height": 2}]}])");
    for (Json& look : application.at("looks"))
    {
        if (look.at("name") == "Ce.Caption")
        {
            look["nonClientList"] = "Ce.Frame";
            Json& client = look.at("clientPart");
            client["offsetLeft"] = -2;
            client["offsetTop"] = 12000;
            client["offsetRight"] = 5;
            client["offsetBottom"] = 3;
            Json& text = look.at("text");
            text["xAlignment"] = 1.5;
            text["yAlignment"] = -0.25;
            text["xRelOffset"] = Json::array({-1.5, 1.25});
            text["xAbsOffset"] = Json::array({-12000, 12000});
            text["yRelOffset"] = Json::array({0.125, 2.5});
        }
    }
    const Json strings = Json::parse(R"([{"id": "LABEL", "help": "C:\\help\\new\tand\nmore",
        "strings": [{"lcid": 9, "text": "C:\\temp\\new\nline\ttab\r\nend\\"}]},
        {"id": "LABEL_PLAIN", "help": "", "strings": [{"lcid": 9, "text": "a \\n b \\t c \\\\ d"}]}])");
    for (Json& skin : application.at("skins"))
    {
        skin["stringTable"] = Json::parse(R"([{"id": "STATUS_READY", "help": "\\n",
            "strings": [{"lcid": 9, "text": "one\\two\nthree"}]}])");
        for (Json& top : skin.at("subControls"))
        {
            top["font"] = Json{{"inheritsFromParent", false}, {"size", 200.0}, {"sizeIsRelative", true}};
            Json& placement = top.at("layout").at("xPlacement");
            placement["size"]["relOffset"] = 12.5;
            placement["size"]["absOffset"] = 1e6;
        }
    }
    for (Json& record : application.at("controls"))
        if (record.contains("subControls"))
            for (Json& child : record.at("subControls"))
            {
                if (child.at("name") != "caption")
                    continue;
                child["stringTable"] = strings;
                child["font"] = Json{{"inheritsFromParent", false}, {"family", "Nowhere Sans"}, {"size", 0.05}};
                child["createParams"] = Json::parse(R"([{"id": "PATH", "type": "string", "value": "C:\\a\\n"},
                    {"id": "COUNT", "type": "integer", "value": "2147483647"},
                    {"id": "SCALE", "type": "real", "value": "1e+300"},
                    {"id": "FLOOR", "type": "integer", "value": "-2147483648"},
                    {"id": "DEPTH", "type": "real", "value": "-1e+300"},
                    {"id": "FINE", "type": "real", "value": "0.123456789"},
                    {"id": "LINES", "type": "string", "value": "one\ntwo\tthree\r\n"},
                    {"id": "FLAG", "type": "bool", "value": "TRUE"}])");
                Json& x = child.at("layout").at("xPlacement");
                x["position"]["anchor"] = 2.0;
                x["position"]["relOffset"] = 1.5;
                x["position"]["absOffset"] = 12000.0;
                x["size"]["relOffset"] = -12.0;
                x["size"]["absOffset"] = -1e6;
                x["minSize"]["absOffset"] = 123.456;
                Json& y = child.at("layout").at("yPlacement");
                y["position"]["absOffset"] = -12000.5;
                y["maxSize"]["relOffset"] = 10.5;
            }
    std::ofstream(file, std::ios::binary) << application.dump(1, '\t');
}

void CollectControls(const RCPtr<LControlDescriptor>& descriptor, StringArrayT path, const std::string& where,
                     std::vector<WalkedControl>& controls)
{
    if (!descriptor)
        return;
    const std::string here = where + "/" + Narrow(descriptor->GetControlName());
    controls.push_back({descriptor, path, here});
    path.AddString(descriptor->GetControlName());
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
    const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        CollectControls(*children->GetAt(i), path, here, controls);
}

void EditorRoundTrip::StartOn(const char* folder, void (*plant)(const fs::path& folder))
{
    TestSupport::Gui::UseFixtureFonts();
    GuiTest::SetUp();
    skinFolder = fs::path(TestSupport::MachineRoot()) / "round-trip-source";
    fs::remove_all(skinFolder);
    fs::copy(TestSupport::SourcePath(folder), skinFolder, fs::copy_options::recursive);
    // A skin source tree holds its description in "AppSkins", where the editor's exports go.
    if (fs::exists(skinFolder / "Application.dsc"))
    {
        fs::create_directories(skinFolder / "AppSkins");
        fs::rename(skinFolder / "Application.dsc", skinFolder / "AppSkins/Application.dsc");
    }
    // What the editor needs beside the description: its skin, its images (among the
    // panel's) and the skeletons' templates.
    fs::create_directories(skinFolder / "Images");
    fs::copy(ShippedSkinFolder() / "Images", skinFolder / "Images",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    for (const char* shared : {kEditorSkinFile, "SharedComponents/Images", "SharedComponents/SkeletonTemplates"})
        if (!fs::exists(skinFolder / shared) && fs::exists(ShippedSkinFolder() / shared))
        {
            fs::create_directories((skinFolder / shared).parent_path());
            fs::copy(ShippedSkinFolder() / shared, skinFolder / shared, fs::copy_options::recursive);
        }
    if (plant)
        plant(skinFolder);
    ASSERT_NO_FATAL_FAILURE(StartEditorTestApplication(skinFolder, app));
    // The application's current skin is the factory's, as in the program.
    app->factory->currentSkinIndex.reset();
    // Its first top-level control runs in the main window where the program can make it, so
    // that its dialog edits the live control.
    const RCPtr<LAppSkin> current = *GetFactoryApplication()->GetSkins().GetAt(0);
    if (current && current->GetControlDescriptors().GetCount() > 0)
        try
        {
            TestSupport::Gui::TestWindow* main = app->MainWindow();
            RCPtr<LControl> live = app->CreateControl(
                (*current->GetControlDescriptors().GetAt(0))->GetControlName().GetString(), main->GetRootWindow());
            if (live)
                main->SetRootControl(live);
            TestSupport::Gui::PumpMessages();
        }
        catch (const std::exception&)
        {
            // A class of the application's own, which only its program makes.
        }
}

void EditorRoundTrip::TearDown()
{
    const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
    while (open.GetCount() > 0)
        Close(*open.GetAt(open.GetCount() - 1));
    if (RCPtr<LAppEditDlg> editor = LAppEditDlg::GetOpenEditor())
    {
        editor->Close();
        editor->ReleaseInternalReferences();
    }
    CloseEditorTestApplication(app);
}

void EditorRoundTrip::Close(const RCPtr<LControlEditDlg>& dialog)
{
    dialog->Close();
    dialog->ReleaseInternalReferences();
}

// Steps the number once: up unless it stands at its top. False when it cannot move.
bool StepNumber(LNumericUpDown& number)
{
    const double value = number.GetMappedValue();
    const double step = number.GetIncrement() > 0 ? number.GetIncrement() : 1;
    const double top = number.NormalizedToValue(1), bottom = number.NormalizedToValue(0);
    const double to = value + step <= top ? value + step : value - step;
    if (to < bottom || to > top)
        return false;
    number.SetValue(number.ValueToNormalized(to));
    return true;
}

// Changes the input once: a number stepped (up unless it stands at its top), a button
// clicked, the entry after the chosen one chosen (the one before at the end of the list), a
// text's last character typed over. False when it cannot change, or does not show: a row the
// panel collapsed, for a value the part or look shown does not have.
bool ChangeInputOnce(const RCPtr<LControl>& input)
{
    if (!input || !input->IsEnabled(true) || !input->IsDisplayed(1))
        return false;
    if (auto* button = dynamic_cast<LButton*>(input.Get()))
    {
        button->SetChecked(!IsButtonChecked(*button));
        return true;
    }
    if (auto* choice = dynamic_cast<LComboBox*>(input.Get()))
    {
        const int32_t count = choice->GetListBox() ? choice->GetListBox()->GetItemCount() : 0;
        const int32_t from = choice->GetSelectedIndex();
        const int32_t to = from + 1 < count ? from + 1 : from - 1;
        if (to < 0 || to == from)
            return false;
        choice->SetSelectedIndex(to);
        return true;
    }
    if (auto* box = dynamic_cast<LTextBox*>(input.Get()))
    {
        // A hexadecimal digit, which every text box of the pages takes.
        const std::u16string text = box->GetText().GetString();
        const std::u16string typed =
            text.substr(0, text.size() - !text.empty()) + (text.empty() || text.back() != u'0' ? u"0" : u"1");
        box->ReplaceText(StringW(typed.c_str()), false);
        box->Validate();
        return true;
    }
    return StepNumber(dynamic_cast<LNumericUpDown&>(*input));
}

// The input as it was: a button clicked again, a number given back the value it held, the
// entry chosen again (a text shown with no entry chosen cannot be), the text typed again.
void PutInputBack(const RCPtr<LControl>& input, double held, const StringW& heldText)
{
    if (auto* button = dynamic_cast<LButton*>(input.Get()))
        button->SetChecked(!IsButtonChecked(*button));
    else if (auto* choice = dynamic_cast<LComboBox*>(input.Get()))
    {
        if (held >= 0)
            choice->SetSelectedIndex(int32_t(held));
    }
    else if (auto* box = dynamic_cast<LTextBox*>(input.Get()))
    {
        box->ReplaceText(heldText, false);
        box->Validate();
    }
    else
        input->SetValue(held);
}

// What the input holds before a change, for PutInputBack: a list's chosen entry, else its value.
double HeldValue(const RCPtr<LControl>& input)
{
    auto* choice = dynamic_cast<LComboBox*>(input.Get());
    return choice ? choice->GetSelectedIndex() : input ? input->GetValue() : 0;
}
}
