#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"
#include "Panel/Panel/UI/Common/Application.h"
#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "Panel/Panel/UI/Common/ScreenParts.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <cstring>

namespace VX
{
namespace
{
const char kOwner[] = "LDriverStandardPropertiesPanel";

enum Offset : int32_t
{
    kBufferSize = 0,
    kBufferSizeChoices = 1,
    kSampleRate = 2,
    kSampleRateList = 3,
    kClockSource = 4,
    kClockSourceList = 5,
    kClockStatus = 6,
};

// The device parameter of the input and output latencies: 8 bytes, two signed 32-bit counts.
constexpr int32_t kLatenciesId = -244;

// The string id of a clock-source type code (four characters, the first in the high byte; 0
// the internal clock); null for a type the panel has no text for.
const WCHAR* ClockSourceStringId(uint32_t type)
{
    switch (type)
    {
    case 0:
        return u"CLOCK_SOURCE_INTERNAL";
    case 0x73706466: // spdf
    case 0x7370646F: // spdo
        return u"CLOCK_SOURCE_SPDIF";
    case 0x76697274: // virt
        return u"CLOCK_SOURCE_WORDCLOCK";
    case 0x6164746F: // adto
    case 0x61647439: // adt9
        return u"CLOCK_SOURCE_ADAT";
    case 0x61736275: // asbu
        return u"CLOCK_SOURCE_AES";
    default:
        return nullptr;
    }
}

// The number of items of the drop-down's list; 0 without one.
int32_t ItemCount(const RCPtr<LComboBox>& comboBox)
{
    return comboBox && comboBox->GetListBox() ? comboBox->GetListBox()->GetItemCount() : 0;
}

void Show(const RCPtr<LLabel>& label, bool visible)
{
    if (label)
        label->SetVisible(visible);
}

// Whether the value is the engine's stand-in for the parameter at the offset, which it holds
// until the device's own value is read.
bool IsEnginesStandIn(int32_t offset, const Variant& value)
{
    Variant standIn;
    LDriverStandardProperties::GetStandIn(offset, standIn);
    return value == standIn;
}
}

LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LDriverStandardPropertiesPanel::~LDriverStandardPropertiesPanel() = default;

HRESULT LDriverStandardPropertiesPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LDriverStandardPropertiesPanel>(this);
    try
    {
        FindParts();
    }
    catch (const std::runtime_error& error)
    {
        DebugOutput::Stream() << error.what() << std::endl;
    }
    Listen(&LDriverStandardPropertiesPanel::OnBufferSizeChange, mBufferSize, u"NID_BUFFER_SIZE_CHANGE");
    Listen(&LDriverStandardPropertiesPanel::OnSampleRateChange, mSampleRate, u"NID_SAMPLE_RATE_CHANGE");
    Listen(&LDriverStandardPropertiesPanel::OnClockSourceSelectionChange, mClockSource, u"NID_SELECTION_CHANGE");
    for (uint32_t i = 0; i < 3; ++i)
    {
        Show(mLatencyCaptions[i], false);
        Show(mLatencies[i], false);
    }
    // Detached until the device is reported attached: where no device is found (none plugged
    // and recorded) no state comes at all, and a setting picked meanwhile could reach nothing.
    SetAttachedState(false);
    return result;
}

void LDriverStandardPropertiesPanel::FindParts()
{
    FindRequiredPart(*this, kOwner, "comboBoxClockSource", mClockSource);
    FindRequiredPart(*this, kOwner, "panelBufferSize", mBufferSize);
    FindRequiredPart(*this, kOwner, "panelSampleRate", mSampleRate);
    const std::pair<RCPtr<LLabel>*, const char*> labels[] = {
        {&mBufferInfo, "labelBufferInfo"},
        {&mClockExternalAbsent, "labelClockExternalAbsent"},
        {&mClockRateMismatch, "labelClockRateMismatch"},
        {&mLatencyCaptions[0], "labelInputLatencyLabel"},
        {&mLatencies[0], "labelInputLatency"},
        {&mLatencyCaptions[1], "labelOutputLatencyLabel"},
        {&mLatencies[1], "labelOutputLatency"},
        {&mLatencyCaptions[2], "labelRoundTripLatencyLabel"},
        {&mLatencies[2], "labelRoundTripLatency"},
    };
    for (const auto& [slot, name] : labels)
        FindRequiredPart(*this, kOwner, name, *slot);
}

void LDriverStandardPropertiesPanel::Listen(
    int32_t (LDriverStandardPropertiesPanel::*handler)(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>&, int32_t),
    const RCPtr<LControl>& sender, const WCHAR* name)
{
    if (sender)
        VX_THROW_IF_FAILED(mNotificationHandler->RegisterHandler(handler, 0, sender, name, 0));
}

void LDriverStandardPropertiesPanel::PostInitialize()
{
    int32_t status = 0;
    if (RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine())
    {
        ParamDescriptor clockStatus;
        clockStatus.id = engine->GetFirstParamID() + kFirstOffset + kClockStatus;
        Variant value;
        engine->GetParamValues(clockStatus, value);
        status = value.GetInt32();
    }
    SetClockStatus(status);
    Show(mBufferInfo, true);
}

int32_t LDriverStandardPropertiesPanel::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value,
                                                           bool)
{
    switch (descriptor.id - GetFirstParamID())
    {
    case kBufferSize:
        if (!mChoicesReceived)
            mPendingBufferSize = value.GetInt32();
        else if (mBufferSize)
            mBufferSize->SetBufferSize(static_cast<uint32_t>(value.GetInt32()));
        if (mSampleRate && mSampleRate->GetSampleRate() != 0.0)
            UpdateLatencyLabels();
        break;
    case kBufferSizeChoices:
        // The stand-in choices say nothing of the device: the size waits for the device's own.
        if (!mBufferSize || IsEnginesStandIn(kBufferSizeChoices, value) || mBufferSize->SetRange(value) < 0)
            break;
        if (!mChoicesReceived && mPendingBufferSize > 0)
            mBufferSize->SetBufferSize(static_cast<uint32_t>(mPendingBufferSize));
        mChoicesReceived = true;
        break;
    case kSampleRate:
    {
        double rate = value.GetDouble();
        if (mSampleRate)
            mSampleRate->SetSampleRate(rate);
        UpdateLatencyLabels();
        RCPtr<LHolder<double>> holder = LHolder<double>::Create();
        holder->Value() = rate;
        Distribute(LNotification::Create(u"NID_SAMPLE_RATE_CHANGED", holder));
        break;
    }
    case kSampleRateList:
        // The stand-in list says nothing of the device: its rates shown so far stay.
        if (!IsEnginesStandIn(kSampleRateList, value))
            SetRateList(value);
        break;
    case kClockSource:
        mDeviceClockIndex = value.GetInt32();
        if (mClockListReceived)
            SelectClockSource(mDeviceClockIndex);
        break;
    case kClockSourceList:
        // The stand-in says nothing of the device: its sources shown so far stay.
        if (IsEnginesStandIn(kClockSourceList, value) || SetClockSourceList(value) < 0)
            break;
        // Each list shows the source the device last reported, not whatever the screen shows
        // (a pick the device never took); a later list can also give it another type, whose
        // effects are taken again.
        if (mDeviceClockIndex >= 0 && mDeviceClockIndex < ItemCount(mClockSource))
            SelectClockSource(mDeviceClockIndex);
        mClockListReceived = true;
        break;
    case kClockStatus:
        SetClockStatus(value.GetInt32());
        break;
    default:
        VX_THROW_LOGIC_ERROR();
    }
    return 0;
}

void LDriverStandardPropertiesPanel::SetRateList(const Variant& list)
{
    uint32_t items = list.GetArraySize();
    if (items <= 2)
        return;
    uint32_t count = items - 2;
    Array<double> rates;
    Variant item;
    for (uint32_t i = 0; i < count; ++i)
    {
        list.GetArrayElement(i + 2, item);
        rates.Add(item.GetDouble());
    }
    list.GetArrayElement(0, item);
    int32_t selected = item.GetInt32();
    list.GetArrayElement(1, item);
    int32_t fixed = item.GetInt32();
    // A fixed index within the list pins the rate; -1 (or any other) leaves the choice free.
    bool pinned = static_cast<uint32_t>(fixed) < count;
    if (mSampleRate)
        mSampleRate->SetRateList(rates, static_cast<uint32_t>(pinned ? fixed : selected), !pinned);
}

HRESULT LDriverStandardPropertiesPanel::SetClockSourceList(const Variant& list)
{
    // Fewer items than before can clear the drop-down's selection.
    UpdatingScope showing(mShowingClockSource);
    uint32_t count = list.GetType() == VariantType::List ? list.GetArraySize() : 0;
    if (mClockSource)
        mClockSource->SetItemCount(static_cast<int32_t>(count));
    mClockTypes.SetCount(0);
    Variant item, type;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each entry is [index, type] as the server writes it. An entry that is no list, or
        // has no type code, stops the list as an unknown type does.
        if (list.GetArrayElement(i, item) < 0 || item.GetType() != VariantType::List ||
            item.GetArrayElement(1, type) < 0)
            return E_FAIL;
        uint32_t code = static_cast<uint32_t>(type.GetInt32());
        const WCHAR* id = ClockSourceStringId(code);
        if (!id)
            return E_FAIL;
        if (mClockSource)
        {
            StringW text;
            if (mStringTable)
                mStringTable->GetString(id, text);
            mClockSource->SetItemText(static_cast<int32_t>(i), text);
        }
        mClockTypes.Add(code);
    }
    return S_OK;
}

void LDriverStandardPropertiesPanel::SelectClockSource(int32_t index)
{
    // A list that stopped at an unknown type holds items without a recorded type: those select
    // nothing.
    if (index < 0 || index >= ItemCount(mClockSource) || static_cast<uint32_t>(index) >= mClockTypes.GetCount())
        return;
    {
        UpdatingScope showing(mShowingClockSource);
        mClockSource->SetSelectedIndex(index);
    }
    bool external = *mClockTypes.GetAt(static_cast<uint32_t>(index)) != 0;
    if (mSampleRate)
    {
        mSampleRate->SetExternalClock(external);
        mSampleRate->SetEnabled(!external && mAttached);
    }
    ShowClockWarnings();
}

const uint32_t* LDriverStandardPropertiesPanel::SelectedClockType() const
{
    int32_t selected = mClockSource ? mClockSource->GetSelectedIndex() : -1;
    return selected >= 0 && static_cast<uint32_t>(selected) < mClockTypes.GetCount()
               ? mClockTypes.GetAt(static_cast<uint32_t>(selected))
               : nullptr;
}

bool LDriverStandardPropertiesPanel::ExternalClockSelected() const
{
    const uint32_t* type = SelectedClockType();
    return type && *type != 0;
}

void LDriverStandardPropertiesPanel::SetAttachedState(bool attached)
{
    mAttached = attached;
    // The rate is the device's to choose only on its internal clock; while the panel knows
    // none of the device's sources it cannot tell, and the rate waits.
    if (mSampleRate)
    {
        const uint32_t* type = SelectedClockType();
        mSampleRate->SetEnabled(attached && type && *type == 0);
    }
    if (mClockSource)
        mClockSource->SetEnabled(attached);
    // A size picked while detached could not reach the device.
    if (mBufferSize)
        mBufferSize->SetEnabled(attached);
    ShowClockWarnings();
    UpdateLatencyLabels();
}

void LDriverStandardPropertiesPanel::SetClockStatus(int32_t status)
{
    if (status < 0 || status > 2)
        return;
    mClockStatus = status;
    ShowClockWarnings();
}

void LDriverStandardPropertiesPanel::ShowClockWarnings()
{
    // The status speaks of the external clock: with the internal one, or no device, it says
    // nothing the user can act on.
    bool applies = mAttached && ExternalClockSelected();
    Show(mClockExternalAbsent, applies && mClockStatus == 0);
    Show(mClockRateMismatch, applies && mClockStatus == 2);
}

void LDriverStandardPropertiesPanel::UpdateLatencyLabels()
{
    int32_t latencies[2] = {};
    RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine();
    if (mAttached && engine)
    {
        ParamDescriptor descriptor;
        descriptor.id = kLatenciesId;
        Variant value;
        uint32_t size = 0;
        if (engine->GetParamValues(descriptor, value) >= 0 && value.GetType() == VariantType::Bytes &&
            value.GetSize() == sizeof(latencies))
            std::memcpy(latencies, value.GetData(size), sizeof(latencies));
    }
    // Summed in 64 bits: two large counts overflow 32.
    const int64_t shown[3] = {latencies[0], latencies[1], int64_t{latencies[0]} + latencies[1]};
    for (uint32_t i = 0; i < 3; ++i)
        if (mLatencies[i])
            mLatencies[i]->SetText(StringW::FromDouble(static_cast<double>(shown[i]), 0));
}

void LDriverStandardPropertiesPanel::SendChange(int32_t offset, const Variant& value)
{
    ParamDescriptor descriptor;
    descriptor.id = GetFirstParamID() + offset;
    RequestParamValue(descriptor, value);
}

int32_t LDriverStandardPropertiesPanel::OnBufferSizeChange(const RCPtr<LNotificationDistributor>&,
                                                           const RCPtr<LNotification>& notification, int32_t)
{
    if (auto* size = dynamic_cast<LHolder<long>*>(notification->GetParameter().Get()))
    {
        Variant value;
        value.SetInt32(static_cast<int32_t>(size->Value()));
        SendChange(kBufferSize, value);
    }
    return 1;
}

int32_t LDriverStandardPropertiesPanel::OnSampleRateChange(const RCPtr<LNotificationDistributor>&,
                                                           const RCPtr<LNotification>& notification, int32_t)
{
    if (auto* rate = dynamic_cast<LHolder<double>*>(notification->GetParameter().Get()))
    {
        Variant value;
        value.SetDouble(rate->Value());
        SendChange(kSampleRate, value);
    }
    return 1;
}

int32_t LDriverStandardPropertiesPanel::OnClockSourceSelectionChange(const RCPtr<LNotificationDistributor>&,
                                                                     const RCPtr<LNotification>&, int32_t)
{
    const int32_t index = mClockSource ? mClockSource->GetSelectedIndex() : -1;
    if (!mShowingClockSource && index >= 0)
    {
        Variant value;
        value.SetInt32(index);
        SendChange(kClockSource, value);
    }
    return 1;
}
}
