/*
 * Puts the device screens into the test process with an engine whose answers and records belong to
 * the test. A test may first fill `replacedTypes` and the engine's tables; Start then builds
 * factory, application, window and input. Post and PostList queue notifications that Idle
 * delivers, while what the screens write ends up in the engine's `sent`. Stop takes the parts down
 * again, input first and application last. The skin helpers work on the JSON description of a
 * copied skin and throw when the entry to edit is absent, so a test cannot carry on with an
 * unedited skin.
 */
#include "tests/Panel/Panel/ScreensScene.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/MessagePump.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace PanelTest
{
int32_t ScriptedEngine::Initialize(int32_t)
{
    Register(VX::GetApplicationNotificationCenter(), u"NID_PARAM_MODULE_CHANGE_REQ", 0);
    return 0;
}

void ScriptedEngine::ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                                         const VX::RCPtr<VX::LNotification>& notification)
{
    // Handed to the inherited handler rather than recorded here, so a request takes the engine's
    // own path.
    OnParamModuleChangeRequest(sender, notification, 0);
}

int32_t ScriptedEngine::SetRemoteSearch(bool)
{
    // The argument is not looked at, so turning the search off counts too.
    ++searches;
    return searchResult;
}

int32_t ScriptedEngine::GetRemoteDevices(VX::Array<VX::Variant>& devices)
{
    // Emptied whatever the result, so a test that sets `remoteListResult` to 0 gives the screens
    // an empty list, not an error.
    devices.SetCount(0);
    return remoteListResult;
}

int32_t ScriptedEngine::GetDeviceList(VX::Array<VX::Variant>& devices)
{
    devices.SetCount(0);
    return deviceListResult;
}

int32_t ScriptedEngine::SetParamValues(const VX::ParamDescriptor& descriptor, const VX::Variant& value)
{
    // `values` is left alone: a later GetParamValues still answers what the test put there, not
    // what was just written.
    sent.push_back({descriptor.id, value});
    return 0;
}

int32_t ScriptedEngine::GetParamValues(const VX::ParamDescriptor& descriptor, VX::Variant& value)
{
    auto found = values.find(descriptor.id);
    if (found == values.end())
    {
        value.Clear();
        return E_FAIL;
    }
    value = found->second;
    return 0;
}

std::string ShippedSkinFolder()
{
    return TestSupport::SourcePath("Panel/Panel/Skin");
}

std::string EditedSkin(const std::function<void(nlohmann::json& description)>& edit)
{
    namespace fs = std::filesystem;
    // Numbers the copies within the process, the first "skin0" and the next "skin1", so a test can
    // hold several at once.
    static std::atomic<int> made{0};
    const fs::path folder = Platform::MachineRoot() + "/skin" + std::to_string(made++);
    fs::copy(ShippedSkinFolder(), folder, fs::copy_options::recursive);
    const fs::path file = folder / "AppSkins" / "Application.dsc";
    nlohmann::json description = nlohmann::json::parse(std::ifstream(file));
    edit(description);
    // The stream is a temporary, so the file is flushed and closed before the folder's path is
    // returned.
    std::ofstream(file) << description.dump(1, '\t');
    return folder.string();
}

nlohmann::json& SubControls(nlohmann::json& description, const char* className, const char* skinName)
{
    // The result refers into `description`: changes made through it change the document, and it
    // must not outlive it.
    for (nlohmann::json& control : description["controls"])
        if (control["class"] == className && control["skin"] == skinName)
            return control["subControls"];
    throw std::runtime_error(std::string("the skin has no control skin ") + className + " " + skinName);
}

void RemoveSubControl(nlohmann::json& subControls, const char* name)
{
    for (auto item = subControls.begin(); item != subControls.end(); ++item)
        if ((*item)["name"] == name)
        {
            // Erasing invalidates the iterator, so the loop must end here; just the first match
            // goes.
            subControls.erase(item);
            return;
        }
    throw std::runtime_error(std::string("no sub-control ") + name);
}

void RenameSubControl(nlohmann::json& subControls, const char* name, const char* newName)
{
    for (nlohmann::json& item : subControls)
        if (item["name"] == name)
        {
            item["name"] = newName;
            return;
        }
    throw std::runtime_error(std::string("no sub-control ") + name);
}

namespace
{
// The program's application class with the scripted engine.
class ScriptedApplication : public LApplication
{
public:
    ScriptedApplication(const VX::RCPtr<VX::LControlFactory>& factory, const VX::RCPtr<ScriptedEngine>& engine)
        : LApplication(factory, VX::CreateFrameworkStringTable(), u"TolvarX"), mEngine(engine)
    {
    }

protected:
    // Gives the application a reference to the very engine the test holds, so results set in the
    // test, even after the start, are the ones the screens get.
    VX::RCPtr<LRootModuleEngine> CreateEngine() override { return VX::RCPtr<LRootModuleEngine>(mEngine.Get()); }

private:
    VX::RCPtr<ScriptedEngine> mEngine;
};
}

// A failed ASSERT leaves only this function, with the later members still unset; a caller that
// goes on must check `app` and its main window first.
void ScriptedScreens::Start(const std::string& skinFolder)
{
    VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(u"Tolvar X");
    ASSERT_GE(factory->LoadApplicationDescriptor(VX::StringW(skinFolder.c_str()), 9), 0);
    for (const auto& [type, create] : replacedTypes)
        factory->RegisterControlCreateFunction(VX::StringW(type.c_str()), create);
    app = new ScriptedApplication(factory, engine);
    ASSERT_EQ(app->RunApplicationStartup(), S_OK);
    ASSERT_EQ(app->CreateMainWindow(1), S_OK); // GDI+: Xvfb offers no OpenGL
    VX::RCPtr<VX::LRootWindow> window = app->GetRootWindow(0);
    ASSERT_TRUE(window);
    ASSERT_GE(window->CreateRootControl(u"mainControl"), 0);
    // The cast gives null when the skin's root control is of another class, which the next check
    // reports.
    mainControl = VX::RCPtr<VX::LMainControl>(dynamic_cast<VX::LMainControl*>(window->GetRootControl().Get()));
    ASSERT_TRUE(mainControl);
    app->GetMainWindow()->ShowWindow(SW_SHOW);
    // Needs the window's handle and its root control, so it can only be made once both exist.
    input.emplace(app->GetMainWindow()->m_hWnd, window->GetRootControl(), TestSupport::Gui::InputRoute::XTest);
    Idle();
}

void ScriptedScreens::Stop()
{
    // Input and main control are let go before the window they refer to is destroyed. The null
    // checks let Stop follow a Start that failed before there was an application or a window.
    input.reset();
    mainControl = nullptr;
    if (app && app->GetMainWindow())
        app->GetMainWindow()->DestroyWindow();
    // Handles what the window's destruction left in the queue while the application still exists.
    Idle();
    if (app)
        app->RunApplicationShutdown();
    app = nullptr;
}

void ScriptedScreens::Post(int32_t id, const VX::Variant& value)
{
    VX::ParamDescriptor descriptor;
    descriptor.id = id;
    VX::GetApplicationNotificationCenter()->Post(
        VX::LNotification::Create(u"NID_PARAM_MODULE_STATE_CHANGE", VX::ParamChangePair::Create(descriptor, value)));
    Idle();
}

void ScriptedScreens::PostList(const std::vector<std::pair<int32_t, VX::Variant>>& values)
{
    std::vector<VX::ParamValue> items;
    for (const auto& [id, value] : values)
        items.push_back({id, VX::Variant(), value});
    // Same notification name as in Post, but the payload is one wrapped list instead of a single
    // pair, so all the values arrive together.
    VX::RCPtr<VX::LWrapper<VX::ParamValues>> list(new VX::LWrapper<VX::ParamValues>);
    list->SetFromArray(items.data(), static_cast<uint32_t>(items.size()));
    VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_PARAM_MODULE_STATE_CHANGE", list));
    Idle();
}

void ScriptedScreens::Idle()
{
    // Idle work goes on as long as ProcessIdle returns true, and it is passed true for a count of
    // zero. Without an application the answer is false, so only messages are pumped.
    TestSupport::Gui::PumpMessages([this](LONG count) { return app && app->ProcessIdle(count == 0); });
}

std::string ScriptedScreens::ItemText(const std::string& comboPath, int32_t index)
{
    // A wrong path, a combo box without its list box and an absent item all give the same empty
    // string.
    VX::RCPtr<VX::LComboBox> combo = Get<VX::LComboBox>(comboPath);
    if (!combo || !combo->GetListBox())
        return std::string();
    const VX::RCPtr<VX::LTaggableObject>& item = combo->GetItem(index);
    return item ? Narrow(item->ToString()) : std::string();
}

std::string ScriptedScreens::TextOf(const std::string& path)
{
    VX::RCPtr<VX::LControl> control = Get(path);
    // A missing control is told apart from one with empty text: the path "viewDevice/x" gives
    // "<missing viewDevice/x>", which a failed comparison then prints.
    return control ? Narrow(control->GetText()) : std::string("<missing " + path + ">");
}

std::string Narrow(const VX::StringW& text)
{
    // The narrow string is a temporary; its characters are copied into the result before it goes.
    return text.ToNarrow().GetString();
}
}
