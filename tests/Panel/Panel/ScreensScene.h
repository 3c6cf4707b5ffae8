#pragma once
// The device screens in this process, started as the program starts them: the control panel's
// application class with its registrations, a skin folder (ours, or a copy of it with an edit),
// the main window with "mainControl" under the test's Xvfb. The parameter engine is a scripted
// one: it connects nothing, records what the screens send (written to it, or requested through
// the application's "NID_PARAM_MODULE_CHANGE_REQ"), answers reads from a table, and the test
// drives its notifications ("NID_PARAM_MODULE_STATE_CHANGE") through the application's queue as
// the engine posts them.
#include "Panel/Panel/UI/Common/Application.h"
#include "Panel/Panel/UI/Common/MainControl.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/VariantValues.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace PanelTest
{
class ScriptedEngine : public LRootModuleEngine
{
public:
    struct Sent
    {
        int32_t id;
        VX::Variant value;
    };

    // Binds nothing (the tree is the screens' own); takes the screens' change requests.
    int32_t Initialize(int32_t) override;
    // A change request: written as the engine writes it.
    void ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                             const VX::RCPtr<VX::LNotification>& notification) override;
    int32_t SetRemoteSearch(bool on) override;
    int32_t GetRemoteDevices(VX::Array<VX::Variant>& devices) override;
    int32_t GetDeviceList(VX::Array<VX::Variant>& devices) override;
    // Recorded: 0.
    int32_t SetParamValues(const VX::ParamDescriptor& descriptor, const VX::Variant& value) override;
    // From `values` by id: 0; E_FAIL and empty for an id it has none for.
    int32_t GetParamValues(const VX::ParamDescriptor& descriptor, VX::Variant& value) override;

    int searches = 0;
    int32_t searchResult = -1;     // the remote search is not available
    int32_t remoteListResult = -1; // nor its list
    int32_t deviceListResult = -1; // nor the device list
    std::vector<Sent> sent;
    std::map<int32_t, VX::Variant> values;
};

// Our skin's folder ("AppSkins/Application.dsc" and "Images").
std::string ShippedSkinFolder();
// A copy of our skin in the test's machine root with its description edited: its folder.
std::string EditedSkin(const std::function<void(nlohmann::json& description)>& edit);
// The sub-controls of a control skin of the description ("ControlPanel.View.Device", "Main").
nlohmann::json& SubControls(nlohmann::json& description, const char* className, const char* skinName);
// Removes the sub-control of that name; renames it when `newName` is given.
void RemoveSubControl(nlohmann::json& subControls, const char* name);
void RenameSubControl(nlohmann::json& subControls, const char* name, const char* newName);

// The screens themselves, for a test of any fixture on the test's display.
class ScriptedScreens
{
public:
    // The program's start-up over the skin folder: the application class's start-up (framework
    // and screen types, the scripted engine, the skin by resolution), then the main window
    // with its root control, shown.
    void Start(const std::string& skinFolder = ShippedSkinFolder());
    // The main window and the application ended.
    void Stop();
    // The engine's notification of one value, or of a list of them, delivered by an idle pass.
    void Post(int32_t id, const VX::Variant& value);
    void PostList(const std::vector<std::pair<int32_t, VX::Variant>>& values);
    // Messages and idle passes of the application until nothing is left.
    void Idle();

    // The control at the path below the main control ("viewDevice/buttonSupport").
    template <class T = VX::LControl>
    VX::RCPtr<T> Get(const std::string& path)
    {
        return VX::RCPtr<T>(dynamic_cast<T*>(input->Find(path).Get()));
    }
    // The text an item of a combo box at the path shows; empty when it has no such item.
    std::string ItemText(const std::string& comboPath, int32_t index);
    std::string TextOf(const std::string& path);

    // Controls of these types are made by these create functions before the program's own
    // registrations (which keep what is registered).
    std::map<std::u16string, VX::ControlCreateFunction> replacedTypes;
    VX::MFCFrameworkApp<LApplication> host;
    VX::RCPtr<LApplication> app;
    VX::RCPtr<ScriptedEngine> engine = new ScriptedEngine;
    VX::RCPtr<VX::LMainControl> mainControl;
    std::optional<TestSupport::Gui::ControlInput> input;
};

class ScreensScene : public TestSupport::Gui::GuiTest, protected ScriptedScreens
{
protected:
    void TearDown() override { Stop(); }
};

std::string Narrow(const VX::StringW& text);
}
