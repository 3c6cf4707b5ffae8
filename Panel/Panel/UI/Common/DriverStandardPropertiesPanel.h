#pragma once
// VX::LDriverStandardPropertiesPanel ("ControlPanel.Panel.DriverStandardProperties", the device
// view's "panelDriverStandardProperties"): the settings of the device screen, the clock source,
// the sample rate, the buffer size and the two clock warnings, with latency labels it keeps
// updated but hidden. It is also the screens' module of the driver's standard properties: the
// engine's values of its seven parameters land in SetParamValueLocal, and it feeds them to the
// sample-rate and buffer-size panels it holds. The user's picks go up the module tree to its
// root (the main control), which requests them of the engine.
//
// Parameters, by offset from the panel's first id:
//   0 buffer size (frames)   1 buffer-size choices [minimum, maximum, step or -1]
//   2 sample rate (Hz)       3 rate list [selected index, fixed index, rate 0, rate 1, ...]
//   4 clock source (index)   5 clock-source list of [type code, second value]
//   6 clock status (0 external clock absent, 1 fine, 2 rate mismatch)
// A buffer size that comes before the first choices, and a clock-source index before the
// first list, wait for them. The engine's stand-in lists (what it holds before the device has
// said anything: buffer-size choices, one rate, one S/PDIF source) are none of the device's:
// the buffer size, the sample rate and the clock source show nothing until the device's own
// come, and once they have, a stand-in changes nothing shown. Only the user's pick in the
// drop-down is sent; what the panel selects to show the device's value is not. GUI thread only.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
class LBufferSizePanel;
class LComboBox;
class LLabel;
class LSampleRatePanel;

class LDriverStandardPropertiesPanel : public LHandlingControl<LDriverStandardPropertiesPanel, LPanel>,
                                       public IDriverStandardProperties
{
public:
    LDriverStandardPropertiesPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LDriverStandardPropertiesPanel() override;

    // Finds the parts (a missing one is logged and skipped), listens to the two panels and the
    // clock-source drop-down, hides the latency labels and shows the device detached. The panel
    // base's result; a failed registration raises "Failed Result".
    HRESULT Initialize() override;
    // The clock status the engine holds (external clock absent while it has none), and the
    // buffer hint shown.
    void PostInitialize() override;

    // A device value of one of the seven parameters: 0. Any other id raises "Logic Error".
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;

    // Whether the device is attached: the clock-source drop-down and the buffer-size panel are
    // usable only then, the sample-rate panel only then with the internal clock selected (not
    // while no source of the device is known), and the clock warnings show only then with an
    // external clock.
    void SetAttachedState(bool attached);
    // Selects the listed source (nothing for an index past the list or without a recorded
    // type), sending nothing; an external one locks the sample-rate panel to the device's rate.
    void SelectClockSource(int32_t index);
    // The drop-down's items from a list of [index, type code], sending nothing: 0; E_FAIL at
    // the first type the panel has no text for (the items before it are set).
    HRESULT SetClockSourceList(const Variant& list);
    // While the device is attached with an external clock selected, 0 shows
    // "labelClockExternalAbsent", 2 "labelClockRateMismatch", 1 neither; otherwise neither shows
    // (the status is kept for then). Any other status changes nothing.
    void SetClockStatus(int32_t status);
    // The device's input and output latency (0 while detached or unknown) and their sum.
    void UpdateLatencyLabels();

    const Array<uint32_t>& GetClockSourceTypes() const { return mClockTypes; }

private:
    int32_t OnBufferSizeChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    int32_t OnSampleRateChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    int32_t OnClockSourceSelectionChange(const RCPtr<LNotificationDistributor>& sender,
                                         const RCPtr<LNotification>& notification, int32_t extra);
    // Raises the runtime error of the first missing part; the parts before it are kept.
    void FindParts();
    // Registers the handler when the sender was found.
    void Listen(int32_t (LDriverStandardPropertiesPanel::*handler)(const RCPtr<LNotificationDistributor>&,
                                                                   const RCPtr<LNotification>&, int32_t),
                const RCPtr<LControl>& sender, const WCHAR* name);
    void SetRateList(const Variant& list);
    // The recorded type of the selected clock source; null while none is selected.
    const uint32_t* SelectedClockType() const;
    // Whether the selected clock source is an external one.
    bool ExternalClockSelected() const;
    // The warning of the kept clock status, where it applies (SetClockStatus).
    void ShowClockWarnings();
    // Sends the user's pick of the parameter at the offset up the module tree; a panel outside
    // the tree sends nothing.
    void SendChange(int32_t offset, const Variant& value);

    RCPtr<LComboBox> mClockSource;
    RCPtr<LBufferSizePanel> mBufferSize;
    RCPtr<LSampleRatePanel> mSampleRate;
    RCPtr<LLabel> mBufferInfo;
    RCPtr<LLabel> mClockExternalAbsent;
    RCPtr<LLabel> mClockRateMismatch;
    // Captions and values: input, output, round trip.
    RCPtr<LLabel> mLatencyCaptions[3];
    RCPtr<LLabel> mLatencies[3];
    int32_t mPendingBufferSize = 0;
    bool mChoicesReceived = false;
    // The clock source the device last reported (-1 before any): selected when it comes, or,
    // before the first list, when that list comes, and again with each later list.
    int32_t mDeviceClockIndex = -1;
    bool mClockListReceived = false;
    // Set while the panel changes the clock-source drop-down itself: its selection notices then
    // show the device's value and are no pick of the user's.
    bool mShowingClockSource = false;
    bool mAttached = false;
    int32_t mClockStatus = 0;
    // The type code of each listed clock source, in list order; 0 is the internal clock.
    Array<uint32_t> mClockTypes;
};
}
