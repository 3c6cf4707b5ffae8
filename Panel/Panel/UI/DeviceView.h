#pragma once
// VX::LDeviceView ("ControlPanel.View.Device", the main control's "viewDevice"): the device
// screen. It shows whether the device streams (with the sample-rate caption that goes with it)
// and whether the hardware is attached, the installed driver package's version and a support
// link, and holds the driver-properties panel with the settings.
//
// It is also the screens' device module: its children are a versions module (offsets 0-1) and
// an audio-status module (9-10) of its own and the driver-properties panel (2-8) it finds in the
// skin; the device has no hardware-config module here. The audio status passes its values up to
// SetParamValueChild. GUI thread only.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "Platform/Gui/Shell.h"
#include "ZIZizuzorir/Controls/ScrollView.h"

namespace VX
{
class LButton;
class LDriverStandardPropertiesPanel;
class LLabel;

class LDeviceView : public LHandlingControl<LDeviceView, LScrollView>, public IDevice
{
public:
    LDeviceView(const RCPtr<LControl>& parent, const StringW& name);
    ~LDeviceView() override;

    // Finds the parts (a missing one is logged and skipped), hooks up the support button and
    // the sample-rate caption, makes the child modules and shows the installed version. The
    // scroll view's failure, else the result of reading the installation's product code (0
    // when found). A failed registration raises "Failed Result".
    HRESULT Initialize() override;

    RCPtr<IVersions> GetVersions() const override { return mVersions; }
    RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const override;
    RCPtr<IAudioStatus> GetAudioStatus() const override { return mAudioStatus; }
    RCPtr<IHardwareConfig> GetHardwareConfig() const override { return nullptr; }
    // The child modules' values: the streaming state (offset 9) is shown; the versions (0, 1)
    // and the second status (10) are not. 0; any other offset raises "Logic Error".
    int32_t SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;

    // The attached state's text and value, passed on to the driver-properties panel.
    void SetAttachedState(bool attached);
    // The device's user-defined name: kept; no control of the screens shows it.
    void SetDeviceName(const StringW& name) { mDeviceName = name; }
    const StringW& GetDeviceName() const { return mDeviceName; }

private:
    // Opens the support address of the skin's "URL_SUPPORT" in the web browser, without waiting
    // for the opener; where no opener can be started the address box shows at once. 1.
    int32_t OnSupportClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    // Once the opener has ended: the address box when it failed.
    void OnIdle() override;
    // The box that gives the support address, for the user to open it elsewhere.
    void ShowSupportAddress();
    // Raises the runtime error of a missing part.
    void FindParts();
    // Reads the installation's product code and its uninstall entry's version: the result of
    // reading the product code.
    HRESULT ShowInstalledVersion();
    void SetStreaming(bool streaming);

    RCPtr<LDriverStandardPropertiesPanel> mDriverProperties;
    RCPtr<LLabel> mProductName;
    RCPtr<LControl> mStreamingStatus;
    RCPtr<LControl> mAttachedState;
    RCPtr<LLabel> mVersionNumber;
    RCPtr<LButton> mSupport;
    RCPtr<LControl> mSampleRateLabel;
    RCPtr<IVersions> mVersions;
    RCPtr<IAudioStatus> mAudioStatus;
    StringW mDeviceName;
    // The opener of the support address while it runs, and the address.
    std::shared_ptr<const std::atomic<Platform::OpenerState>> mSupportOpening;
    StringW mSupportAddress;
};
}
