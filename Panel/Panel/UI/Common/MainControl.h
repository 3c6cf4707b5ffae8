#pragma once
// VX::LMainControl ("ControlPanel.MainControl"): the root control of the main window and the
// root of the screens' parameter-module tree. It holds the device view "viewDevice", whose
// modules below it mirror the tree of the application's parameter engine (same first id),
// starts that engine, hands each value the engine reports ("NID_PARAM_MODULE_STATE_CHANGE") to
// the module that owns its id, sends the modules' changes to the engine as its change requests
// ("NID_PARAM_MODULE_CHANGE_REQ" on the application center), and ends the program with a
// message when the device server cannot be reached.
//
// While a device value is being applied its descriptor is the applied descriptor: a change the
// screens send back for that very parameter (id and index) is its echo and is not sent. GUI
// thread only.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"

namespace VX
{
class LDeviceView;
class LPanel;

class LMainControl : public LHandlingControl<LMainControl, LControl>, public IRootModule
{
public:
    LMainControl(const RCPtr<LControl>& parent, const StringW& name);
    ~LMainControl() override;

    // Finds "viewDevice" (its absence is logged and leaves the screens without values), listens
    // for the engine's state changes, binds the module tree at the engine's first id and starts
    // the engine. The control base's result, or E_FAIL when the handler table cannot be made;
    // a failed registration raises "Failed Result".
    HRESULT Initialize() override;
    // A skin change applied to the created control: the engine is started again (nothing when
    // it runs) and the window keeps its place and size (0).
    int32_t AdjustWindowRect(RectT<double>& proposed) override;

    // Delivers the change request to the engine: 0; 1, nothing sent, for the parameter whose
    // value is being applied, and when no engine takes requests.
    int32_t SendParamValue(const ParamDescriptor& descriptor, const Variant& value, int32_t flags) override;
    // A module's change, come up the tree: SendParamValue.
    int32_t RequestParamValue(const ParamDescriptor& descriptor, const Variant& value) override;
    // The device view's module part; null without device view.
    RCPtr<IDevice> GetDevice() const override;

    // Whether the program may end: the device view always agrees. True.
    bool CanClose() const;
    // One value ([descriptor, value] pair) or a list of them (ParamValues), applied in order. 1.
    int32_t OnParamModuleStateChange(const RCPtr<LNotificationDistributor>& sender,
                                     const RCPtr<LNotification>& notification, int32_t extra);
    // Applies one device value: the connection (-2) and the active-client claim (-4) show the
    // attached state, the user-defined name (-8) goes to the device view, any other non-empty
    // value to the module that owns its id. The applied descriptor is set meanwhile and back to
    // id -1 however the call ends; a failure of a module is logged, not passed on.
    void ApplyParamValue(const ParamDescriptor& descriptor, const Variant& value);

    const ParamDescriptor& GetAppliedDescriptor() const { return mApplied; }
    const RCPtr<LDeviceView>& GetDeviceView() const { return mDeviceView; }

private:
    void ApplyConnection(const Variant& value);
    // The HARDWARE_CONFIG_ERROR box (REGISTRY_STORE_ERROR_MESSAGE and the cause, naming the
    // store's file, when the machine's registry store cannot be read), then the exit request.
    void ReportUnreachableServer();

    ParamDescriptor mApplied;
    RCPtr<LDeviceView> mDeviceView;
    // Absent from our skin: kept for skins that have them, not used otherwise.
    RCPtr<LPanel> mStatusView;
    RCPtr<LPanel> mDeviceSelector;
};
}
