/*
 * Builds a throwaway skin source folder from the shipped skin, starts a test application on it and
 * takes both down again. SetUp copies the files, lets the test's overrides edit the copies, and
 * only then starts the application, which loads what the edits left. The skin source root is state
 * outside the fixture: starting sets it and closing clears it. Controls are then made from the
 * running application's factory.
 */
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"

#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/TestRoot.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace EditorTests
{
const char kEditorSkinFile[] = "SharedComponents/Skins/Framework.Skinning.appskin";

void PlaceClient(HWND window, int x, int y, int width, int height)
{
    RECT outer{}, client{};
    ASSERT_TRUE(GetWindowRect(window, &outer) && GetClientRect(window, &client));
    // The frame's thickness is the outer size less the client size: a window 816 wide with a
    // client 800 wide has 16 of frame, so a client of 400 needs 416.
    ASSERT_TRUE(SetWindowPos(window, nullptr, x, y, width + (outer.right - outer.left) - client.right,
                             height + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER));
}

fs::path ShippedSkinFolder()
{
    return TestSupport::SourcePath("Panel/Panel/Skin");
}

void EditorSkinFixture::SetUp()
{
    TestSupport::Gui::UseFixtureFonts();
    GuiTest::SetUp();
    skinFolder = fs::path(TestSupport::MachineRoot()) / "editor-skin-source";
    // A case of its own in a machine root that cases of one run share.
    fs::remove_all(skinFolder);
    // Copying a single file does not make its parent folders, so both must exist first.
    fs::create_directories(skinFolder / "AppSkins");
    fs::create_directories(skinFolder / "SharedComponents/Skins");
    fs::copy(ApplicationFolder() / "AppSkins/Application.dsc", skinFolder / "AppSkins/Application.dsc");
    EditApplication(skinFolder / "AppSkins/Application.dsc");
    if (fs::exists(ApplicationFolder() / "Images"))
        fs::copy(ApplicationFolder() / "Images", skinFolder / "Images", fs::copy_options::recursive);
    fs::copy(ShippedSkinFolder() / kEditorSkinFile, skinFolder / kEditorSkinFile);
    if (fs::exists(ShippedSkinFolder() / "SharedComponents/Images"))
        fs::copy(ShippedSkinFolder() / "SharedComponents/Images", skinFolder / "SharedComponents/Images",
                 fs::copy_options::recursive);
    EditEditorSkin(skinFolder / kEditorSkinFile);
    StartEditorTestApplication(skinFolder, app);
}

void StartEditorTestApplication(const fs::path& skinFolder, RCPtr<ScrollingTests::ControlsApplication>& app)
{
    const StringW source(skinFolder.string().c_str());
    SkinUtils::SetSkinSourceRoot(source);
    app = new ScrollingTests::ControlsApplication;
    ASSERT_GE(app->factory->LoadApplicationDescriptor(source, 9), 0) << app->factory->GetLoadError();
    ASSERT_EQ(app->factory->SetCurrentSkinIndex(0), S_OK);
    app->Start();
    ASSERT_EQ(app->CreateMainWindow(0), S_OK);
}

void CloseEditorTestApplication(RCPtr<ScrollingTests::ControlsApplication>& app)
{
    // Null when SetUp stopped before making the application; the source root is still cleared
    // below.
    if (app)
    {
        if (TestSupport::Gui::TestWindow* main = app->MainWindow())
            main->DestroyWindow();
        TestSupport::Gui::PumpMessages();
        app->top->ReleaseInternalReferences();
    }
    app = nullptr;
    SkinUtils::SetSkinSourceRoot(StringW());
}

void EditorSkinFixture::TearDown()
{
    CloseEditorTestApplication(app);
}

std::string Narrow(const StringW& text)
{
    // The string is copied before the temporary holding the narrow text ends.
    return text.ToNarrow().GetString();
}

void UnregisterEditorSkinClass(const fs::path& file, const std::string& className)
{
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string from = "\"class\": \"" + className + "\"";
    // Each pass searches from the start and ends when nothing matches, so className must not be
    // the replacement name itself. The match is on exact text, with one space after the colon.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), "\"class\": \"Framework.Skinning.NoSuchDialog\"");
    std::ofstream(file) << text;
}

RCPtr<LControl> EditorSkinFixture::CreateEditorControl(const char16_t* name)
{
    const StringArrayT names = StringW(name).Split(u"/");
    if (names.GetCount() < 2)
        return app->factory->LControlFactory::CreateControl(StringW(name), nullptr, GetSkinEditorSkin());
    RCPtr<LControlDescriptor> record = app->factory->GetControlDescriptor(*names.GetAt(0), GetSkinEditorSkin());
    for (uint32_t i = 1; record && i < names.GetCount(); ++i)
    {
        // For "dialogAppSkinEditor/panelAppChildren" this runs once, looking for the second name
        // among the first record's parts. A record without a skin counts as not found, and a null
        // record ends the walk.
        const RCPtr<LSkinDescriptor>& skin = record->GetSkinDescriptor();
        const int32_t index = skin ? skin->FindSubControlIndex(*names.GetAt(i)) : -1;
        record = index < 0 ? nullptr : *skin->GetSubControls()->GetAt(uint32_t(index));
    }
    return app->factory->CreateChildControl(record, nullptr);
}
}
