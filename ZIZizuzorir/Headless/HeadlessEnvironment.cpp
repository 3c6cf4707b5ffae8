/*
 * Stands in for the application's environment so that controls can be made and drawn without a
 * desktop. The constructor installs the object globally, Start registers the control types and
 * takes the skin's hot keys and font, and the layout window is opened and closed separately.
 */
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"

#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/DebugStream.h"

namespace VX
{
namespace
{
// The font a desktop would give: fixed, so that a drawing is the same on every machine.
struct FixedFont
{
    StringW family = u"DejaVu Sans";
    float size = 9;
    int32_t style = 0;
};
}

LHeadlessEnvironment::LHeadlessEnvironment(const RCPtr<LControlFactory>& controlFactory)
    : mControlFactory(controlFactory)
{
    SetControlEnvironment(this);
}

LHeadlessEnvironment::~LHeadlessEnvironment()
{
    CloseLayoutWindow();
    // Leaves the installed environment alone if another one has taken this one's place.
    if (&GetControlEnvironment() == this)
        SetControlEnvironment(nullptr);
}

HRESULT LHeadlessEnvironment::Start()
{
    try
    {
        // Thrown inside the try, so a missing factory is logged and returned as E_FAIL like a
        // failed registration.
        if (!mControlFactory)
            VX_THROW_LOGIC_ERROR("no control factory");
        StringArrayT classNames;
        RegisterControlTypes(*mControlFactory, FrameworkControlTypes(), classNames);
    }
    catch (const std::exception& error)
    {
        DebugOutput::Stream() << "Headless environment: start-up failed: " << error.what() << std::endl;
        return E_FAIL;
    }
    TakeSkinSettings();
    return S_OK;
}

void LHeadlessEnvironment::TakeSkinSettings()
{
    // Needs a factory and the application's notification center. A new manager is made on each
    // call, so bindings from an earlier skin do not linger.
    mHotKeyManager = new LGlobalHotKeyManager(GetApplicationNotificationCenter()->GetPostingReceiver());
    mHotKeyManager->hotKeyMap.LoadFromStringTable(mControlFactory->GetSkinStringTable(), StringW(u"GHK"));
    // Without a current skin the fixed font stays as it is.
    FixedFont font;
    mControlFactory->GetSkinFont(font.family, font.size, font.style);
    mDefaultFont = LFont::GetFont(font.family, font.size, font.style);
}

const RCPtr<LRootWindow>& LHeadlessEnvironment::OpenLayoutWindow(const RCPtr<LRenderer>& renderer)
{
    CloseLayoutWindow();
    mLayoutWindow = new LRootWindow(renderer, nullptr);
    return mLayoutWindow;
}

void LHeadlessEnvironment::CloseLayoutWindow()
{
    if (!mLayoutWindow)
        return;
    // The window is emptied and told to drop its internal references before the pointer goes;
    // clearing the pointer alone would skip both steps.
    mLayoutWindow->SetRootControl(nullptr);
    mLayoutWindow->ReleaseInternalReferences();
    mLayoutWindow = nullptr;
}

HRESULT LHeadlessEnvironment::GetSystemFont(StringW& family, float& size, int32_t& style)
{
    const FixedFont font;
    family = font.family;
    size = font.size;
    style = font.style;
    return S_OK;
}

RCPtr<LFont> LHeadlessEnvironment::GetDefaultFont()
{
    if (mDefaultFont)
        return mDefaultFont;
    // Reached before the skin settings are taken; the result is not stored, so a later
    // TakeSkinSettings still decides the default.
    FixedFont font;
    return LFont::GetFont(font.family, font.size, font.style);
}
}
