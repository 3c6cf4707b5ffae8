/*
 * Shows the streaming state, the attached state and the installed version, and opens the support
 * page on a click. Initialize looks up the parts, creates the version and audio-status objects and
 * reads the version from the registry. Afterwards values arrive by two ways: streaming through
 * SetParamValueChild, by an id relative to the view's first id, and the attached state straight
 * from LMainControl. A support click starts an opener whose outcome OnIdle picks up;
 * mSupportOpening is non-null while one is being watched. Parts can be missing, so the methods
 * test them before use.
 */
#include "Panel/Panel/UI/DeviceView.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/Shell.h"
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/Common/ScreenParts.h"
#include "ZIZizuzorir/Application/ApplicationString.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/System/RegistryKey.h"

namespace VX
{
namespace
{
const char kOwner[] = "LDeviceView";
const WCHAR kSharedKey[] = u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
const WCHAR kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Lets a skin supply a part as either of two controls: the first name wins, the second is looked
// up only without it, and null comes back when neither exists.
RCPtr<LControl> EitherChild(const LControl& control, const WCHAR* name, const WCHAR* otherName)
{
    RCPtr<LControl> found = control.GetChildControl(StringW(name));
    return found ? found : control.GetChildControl(StringW(otherName));
}

// Only web addresses are opened: the skin's text must not start a program or open a file.
bool IsWebAddress(const StringW& text)
{
    StringW lower = text.ToLower();
    return lower.StartsWith(StringW(u"http://")) || lower.StartsWith(StringW(u"https://"));
}

// A value that is no string gives an empty text. ShowInstalledVersion relies on this for
// DisplayVersion, whose type it does not test.
StringW TextOf(const Variant& value)
{
    StringW text;
    if (value.GetType() == VariantType::String)
        text.AssignNarrow(value.GetStringPtr());
    return text;
}
}

LDeviceView::LDeviceView(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LDeviceView::~LDeviceView() = default;

// The result comes from ShowInstalledVersion alone; a failure of the base or a missing part does
// not show in it.
HRESULT LDeviceView::Initialize()
{
    if (LScrollView::Initialize() >= 0)
    {
        mNotificationHandler = new LNotificationHandler<LDeviceView>(this);
        try
        {
            FindParts();
        }
        catch (const std::runtime_error& error)
        {
            DebugOutput::Stream() << error.what() << std::endl;
        }
    }
    // Even without its parts the view owns the streaming values and shows the version.
    mVersions = LVersions::Create();
    mAudioStatus = LAudioStatus::Create();
    return ShowInstalledVersion();
}

// The order matters, because the first missing part raises and leaves those after it null. A skin
// without labelVersionNumber still shows its streaming and attached states, but gets no support
// click and no sample-rate caption.
void LDeviceView::FindParts()
{
    FindRequiredPart(*this, kOwner, "panelDriverStandardProperties", mDriverProperties);
    FindRequiredPart(*this, kOwner, "labelProductName", mProductName);
    if (!(mStreamingStatus = EitherChild(*this, u"labelStreamingStatus", u"buttonStreamingStatus")))
        RaiseMissingPart(kOwner, "StreamingStatus control");
    if (!(mAttachedState = EitherChild(*this, u"labelAttachedState", u"buttonHardwareAttachedState")))
        RaiseMissingPart(kOwner, "HardwareAttachedState control");
    FindRequiredPart(*this, kOwner, "labelVersionNumber", mVersionNumber);
    // The support button's error names LSupportPanel.
    FindRequiredPart(*this, "LSupportPanel", "buttonSupport", mSupport);

    VX_THROW_IF_FAILED(
        mNotificationHandler->RegisterHandler(&LDeviceView::OnSupportClick, 0, mSupport, u"NID_LEFT_CLICK", 0));
    mSupport->SetCursor(GetControlEnvironment().GetNamedCursor(UI_CURSOR_HAND));

    RCPtrArray<LControl> captions;
    // Exactly one match is required: two labels of this name raise the same error as none.
    if (FindDescendantsByName(StringW(u"labelSampleRate"), captions) != 1)
        RaiseMissingPart(kOwner, "labelSampleRate");
    mSampleRateLabel = *captions.GetAt(0);
}

// Works in two steps: ProductCode from the shared key names the subkey of Uninstall, whose
// DisplayVersion is the text shown. The result is that of the first step only, so an unreadable
// DisplayVersion leaves the label alone and does not turn the result into a failure.
HRESULT LDeviceView::ShowInstalledVersion()
{
    RCPtr<LRegistryKey> shared(new LRegistryKey(LRegistryKey::LocalMachine, StringW(kSharedKey), 0));
    Variant productCode;
    HRESULT result = shared->GetValue(StringW(u"ProductCode"), productCode);
    // A product code that is no text names no uninstall entry.
    if (result < 0 || productCode.GetType() != VariantType::String)
        return result;
    // The installer records the uninstall entry in the system's own (64-bit) view.
    StringW entry = StringW(kUninstallKey) + StringW(u"\\") + TextOf(productCode);
    // A 32-bit process on 64-bit Windows would otherwise have its reads under Software redirected
    // to the 32-bit view.
    RCPtr<LRegistryKey> uninstall(new LRegistryKey(LRegistryKey::LocalMachine, entry, LRegistryKey::IsWow64() ? 1 : 0));
    Variant version;
    if (uninstall->GetValue(StringW(u"DisplayVersion"), version) >= 0 && mVersionNumber)
        mVersionNumber->SetText(TextOf(version));
    return result;
}

RCPtr<IDriverStandardProperties> LDeviceView::GetDriverStandardProperties() const
{
    return RCPtr<IDriverStandardProperties>(mDriverProperties.Get());
}

int32_t LDeviceView::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    // Ids are absolute and the offsets relative to this view's first id: with a first id of 100,
    // id 103 is tested as offset 3.
    switch (descriptor.id - GetFirstParamID())
    {
    case IAudioStatus::kFirstOffset:
        SetStreaming(value.GetBool());
        return 0;
    // These values are not displayed here but need their cases, or they would reach the default
    // and raise a logic error.
    case IVersions::kFirstOffset:
    case IVersions::kFirstOffset + 1:
    case IAudioStatus::kFirstOffset + 1:
        return 0;
    default:
        VX_THROW_LOGIC_ERROR();
    }
}

void LDeviceView::SetStreaming(bool streaming)
{
    if (mStreamingStatus)
    {
        mStreamingStatus->SetText(
            GetApplicationString(streaming ? u"STREAMING_STATUS_STREAMING" : u"STREAMING_STATUS_NOT_STREAMING"));
        mStreamingStatus->SetValue(streaming ? 1.0 : 0.0);
    }
    // Tested apart from the status part, since FindParts looks this label up last and may have
    // stopped before it.
    if (mSampleRateLabel)
        mSampleRateLabel->SetText(
            GetApplicationString(streaming ? u"SAMPLE_RATE_LABEL_STREAMING" : u"SAMPLE_RATE_LABEL_NOT_STREAMING"));
}

// LMainControl calls this for the connection value and for the active-client claim alike, so the
// one applied last decides what is shown.
void LDeviceView::SetAttachedState(bool attached)
{
    if (mAttachedState)
    {
        mAttachedState->SetText(
            GetApplicationString(attached ? u"ATTACHED_STATE_ATTACHED" : u"ATTACHED_STATE_NOT_ATTACHED"));
        mAttachedState->SetValue(attached ? 1.0 : 0.0);
    }
    if (mDriverProperties)
        mDriverProperties->SetAttachedState(attached);
}

int32_t LDeviceView::OnSupportClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&, int32_t)
{
    if (!mSupport || sender.Get() != static_cast<LNotificationDistributor*>(mSupport.Get()))
        return 1;
    StringW address = GetApplicationString(u"URL_SUPPORT");
    // Where nothing opens web pages the user is given the address, to open it elsewhere. The
    // window goes on answering while the opener starts the browser or takes its time to fail: its
    // answer is looked at on the idle passes.
    if (IsWebAddress(address))
    {
        // One idle request while an opener is watched, the last one started.
        const bool watching = mSupportOpening != nullptr;
        // Kept in a member because the box may come later, from OnIdle, when the local address is
        // gone.
        mSupportAddress = address;
        // Null means that no opener was started. A second click replaces the opener being watched,
        // whose outcome is then no longer looked at.
        mSupportOpening = Platform::StartOpening(address.GetString());
        // Idle notification is switched only when watching starts or ends. A first click that
        // starts an opener enables it; a further click during the watch changes nothing if it
        // starts another, and disables it if it cannot.
        if (mSupportOpening && !watching)
            EnableIdleNotification();
        else if (!mSupportOpening && watching)
            DisableIdleNotification();
        if (!mSupportOpening)
            ShowSupportAddress();
    }
    else
        DebugOutput::Stream() << "LDeviceView: the support address is no web address: "
                              << address.ToNarrow().GetString() << std::endl;
    return 1;
}

void LDeviceView::OnIdle()
{
    LScrollView::OnIdle();
    if (!mSupportOpening || *mSupportOpening == Platform::OpenerState::Running)
        return;
    // Read before mSupportOpening is cleared, since the state is reached through that pointer. A
    // finished state other than Failed ends without a box.
    const bool failed = *mSupportOpening == Platform::OpenerState::Failed;
    // Done with before the box, whose loop runs idle passes of its own.
    mSupportOpening = nullptr;
    // Pairs with EnableIdleNotification in OnSupportClick; the next click finds mSupportOpening
    // null and enables it again.
    DisableIdleNotification();
    if (failed)
        ShowSupportAddress();
}

// Reached from OnSupportClick when no opener starts and from OnIdle when one fails; both rely on
// the click having set mSupportAddress.
void LDeviceView::ShowSupportAddress()
{
    GetControlEnvironment().MessageBox(StringW(u"No program to open web pages was found. The support page is at:\n") +
                                           mSupportAddress,
                                       StringW(u"Support"), MB_ICONINFORMATION);
}
}
