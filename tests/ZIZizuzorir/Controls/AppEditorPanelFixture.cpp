/*
 * Gives the panel tests a known skin state that they can change and read back without going
 * through the panels. Skin edits go straight into the descriptor list held by the app's factory.
 * The current skin has two records, the factory's index and the saved user setting, read apart so
 * that a test can tell a switch from a save. Message boxes are answered through a hook held for
 * the life of one object.
 */
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/Settings/IniFileManager.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"

namespace EditorTests
{
const char16_t kSkinsPanelRecord[] = u"dialogAppSkinEditor/panelSkinAndFont/panelSkins";
const char16_t kChildrenPanelRecord[] = u"dialogAppSkinEditor/panelAppChildren";

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

MessageBoxAnswers::MessageBoxAnswers(int answer)
{
    // The hook keeps `this`, so the object must stay where it is until its destructor clears the
    // hook.
    Platform::SetMessageBoxHook([this, answer](const Platform::MessageBoxRequest& request) {
        asked.push_back({std::string(request.Text.begin(), request.Text.end()),
                         std::string(request.Caption.begin(), request.Caption.end())});
        return answer;
    });
}

MessageBoxAnswers::~MessageBoxAnswers()
{
    // Clears the hook and restores no earlier one, so two of these objects must not overlap.
    Platform::SetMessageBoxHook({});
}

LApplicationDescriptor& AppEditorPanels::Description()
{
    return *app->factory->GetApplicationDescriptor();
}

uint32_t AppEditorPanels::SkinCount()
{
    return Description().GetSkins().GetCount();
}

void AppEditorPanels::SetUp()
{
    ColorPanels::SetUp();
    // The application's current skin is the factory's, as in the program.
    if (app)
        app->factory->currentSkinIndex.reset();
}

void AppEditorPanels::SetCurrent(int32_t index)
{
    app->factory->SetCurrentSkinIndex(index);
}

int32_t AppEditorPanels::StoredCurrent()
{
    return app->factory->GetCurrentSkinIndex();
}

int32_t AppEditorPanels::SavedSkinIndex()
{
    int32_t value = -100;
    app->GetSettings()->GetInt(app->GetSettingsFile(1), u"CurrentSkinIndex", -100, value);
    return value;
}

void AppEditorPanels::AppendSkin(const char16_t* name, std::initializer_list<const char16_t*> suffixes)
{
    // The clone lets the new name leave the first skin alone; the list must hold at least one
    // skin.
    RCPtr<LAppSkin> skin = LAppSkin::Clone(*Description().GetSkins().GetAt(0));
    StringArrayT list;
    for (const char16_t* suffix : suffixes)
        list.AddString(StringW(suffix));
    skin->SetName(AppSkinName(StringW(name), list));
    Description().GetSkins().Add(skin);
}

void AppEditorPanels::AddChild(LAppSkin& skin, const char16_t* className, const char16_t* name)
{
    RCPtr<LControlDescriptor> child = LControlDescriptor::CreateInAppSkin(StringW(className), StringW(name), skin);
    child->SetSkinDescriptor(LAppChildrenPanel::MakeChildSkin(StringW(className), StringW(name), StringW()));
    child->mLayout = new LLayoutDescriptor;
    skin.GetControlDescriptors().Add(child);
}
}
