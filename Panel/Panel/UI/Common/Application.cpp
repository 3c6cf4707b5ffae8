/*
 * Sets up the panel's process: it takes options from the command line, opens the settings files on
 * demand, picks the renderer and the skin, and creates the engine once the base's start-up has
 * succeeded. The settings handles are kept in the object, the renderer type in a variable of this
 * file. The command-line option and ReadRendererType meet only in the stored setting, so the
 * option counts for this run only if it is parsed before the first read.
 */
#include "Panel/Panel/UI/Common/Application.h"

#include "Panel/Panel/UI/Common/DeviceScreenTypes.h"
#include "Panel/Panel/UI/Common/MainControl.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/DeviceContext.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Application/ProgramFolders.h"
#include "ZIZizuzorir/Application/ProgramOptions.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <string_view>

namespace
{
// The renderer type of this process: -1 until read.
int32_t rendererType = -1;

// Part of the settings folders' path: with another id the panel would look elsewhere and not find
// the settings already stored.
const WCHAR kDriverClassId[] = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
const WCHAR kRendererTypeKey[] = u"RendererType";
}

LApplication::LApplication(const VX::RCPtr<VX::LControlFactory>& controlFactory,
                           const VX::RCPtr<VX::LStringTable>& frameworkStringTable, const VX::StringW& commandLine)
    : LApplicationBase(controlFactory, frameworkStringTable, commandLine)
{
}

// Drops only this object's reference: a caller that still holds a pointer from GetRunningEngine
// keeps the engine alive.
LApplication::~LApplication()
{
    mEngine = nullptr;
}

int32_t LApplication::ParseCommandLine(const VX::StringW& commandLine)
{
    // The choice is written to the settings, so it outlasts this run and later starts need no
    // option.
    if (VX::HasRendererGdiOption(commandLine))
        SetRendererType(VX::kRendererGdiPlus);
    return 0;
}

int32_t LApplication::ProcessCommandLine(const VX::StringW& commandLine)
{
    if (!VX::HasEditSkinOption(commandLine))
        return 0;
    // The editor edits the description of a skin source tree and exports into it: without one
    // it has nothing to save to (and the program's resources hold no editor skin).
    if (!GetControlFactory() || GetControlFactory()->GetSkinSourceRoot().IsEmpty())
    {
        DebugOutput::Stream() << "-EDIT_SKIN: no skin editor without a skin source folder (-SKIN_SOURCE=<folder>)"
                              << std::endl;
        return 0;
    }
    // Delivered by the first idle pass of the loop, once the main window is there.
    VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_OPEN_APP_EDITOR_REQ", nullptr));
    return 0;
}

HCURSOR LApplication::GetNamedCursor(const WCHAR* name)
{
    // By the names' texts: a constant's text may lie at another address in each unit that uses it.
    auto is = [name](const WCHAR* constant) { return name && std::u16string_view(name) == constant; };
    if (is(VX::UI_CURSOR_DROP_MOVE))
        return LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102));
    if (is(VX::UI_CURSOR_DROP_COPY))
        return LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(103));
    // Answered here so that the base is not asked for these names.
    for (const WCHAR* none : {VX::UI_CURSOR_SPLIT_V, VX::UI_CURSOR_SPLIT_H, VX::UI_CURSOR_ROTATE, VX::UI_CURSOR_MAG,
                              VX::UI_CURSOR_MAG_PLUS, VX::UI_CURSOR_MAG_MINUS})
        if (is(none))
            return nullptr;
    // A null name comes here too: the comparison tests for null first, because a string view must
    // not be built from it.
    return LApplicationBase::GetNamedCursor(name);
}

void LApplication::GetFolder(VX::StringW& path, int32_t folderID)
{
    if (folderID != 2 && folderID != 3)
    {
        LApplicationBase::GetFolder(path, folderID);
        return;
    }
    VX::StringW company;
    GetCompanyName(company);
    path = VX::GetProgramFolder(folderID, company, kDriverClassId);
}

// The handle is one of the two members, passed by reference, so a successful open is kept for
// later calls. A failure leaves it null, and the next call tries again.
VX::IniFileHandle LApplication::OpenSettings(VX::IniFileHandle& handle, int32_t pathId, const WCHAR* fileName)
{
    if (handle)
        return handle;
    VX::StringW folder;
    GetFolder(folder, pathId);
    // No folder of the program's own to keep them in: no settings file at all.
    if (folder.IsEmpty())
        return handle;
    VX::StringW section;
    GetVersionFolderName(section);
    VX::StringW product;
    GetVersionString(product);
    // Opened into a local, so that a failed open cannot leave anything in the kept handle.
    VX::IniFileHandle opened = nullptr;
    if (GetSettings()->OpenFile(folder + VX::StringW(u"/") + VX::StringW(fileName), section, product, opened) >= 0)
        handle = opened;
    return handle;
}

VX::IniFileHandle LApplication::GetSettingsFile(int32_t selector)
{
    // Selectors and folder ids differ: 0 opens in folder 2, and 1 in folder 3.
    switch (selector)
    {
    case 0:
        return OpenSettings(mAppSettings, 2, u"AppSettings.ini");
    case 1:
        return OpenSettings(mUserSettings, 3, u"UserSettings.ini");
    default:
        return nullptr;
    }
}

int32_t LApplication::ReadRendererType()
{
    if (rendererType == -1)
    {
        // GDI+ is both the starting value and the default passed to the read.
        int32_t stored = VX::kRendererGdiPlus;
        GetSettings()->GetInt(GetSettingsFile(0), kRendererTypeKey, VX::kRendererGdiPlus, stored);
        // The setting stays as it is: it is shared by every user of the machine, who may start
        // the panel on a display that has what it asks for.
        rendererType = VX::SupportedRendererType(stored);
        // Compared with the stored value to tell a replaced type from an accepted one; only an
        // accepted OpenGL still has to be checked against the display.
        if (rendererType != stored)
            DebugOutput::Stream() << "RendererType " << stored << " names no renderer that draws here: the panel draws "
                                  << "with GDI+" << std::endl;
        else if (rendererType == VX::kRendererOpenGL && !VX::LGLRenderer::IsAvailable())
        {
            DebugOutput::Stream() << "OpenGL is not available on this display: the panel draws with GDI+" << std::endl;
            // Changes the value for this process only: with 0 stored and no OpenGL here, this
            // returns 1 while the setting stays 0.
            rendererType = VX::kRendererGdiPlus;
        }
    }
    return rendererType;
}

// Leaves the type already read alone: a process that has called ReadRendererType keeps its
// renderer.
bool LApplication::SetRendererType(int32_t type)
{
    return GetSettings()->SetInt(GetSettingsFile(0), kRendererTypeKey, type) >= 0;
}

HRESULT LApplication::RunApplicationStartup()
{
    HRESULT result = LApplicationBase::RunApplicationStartup();
    if (result >= 0)
    {
        VX::StringArrayT classNames;
        VX::RegisterControlTypes(*GetControlFactory(), DeviceScreenTypes(), classNames);
        // Kept in the member before it is initialised, so GetRunningEngine already finds it while
        // Initialize runs.
        mEngine = CreateEngine();
        mEngine->Initialize(0);
    }
    if (GetControlFactory() && GetControlFactory()->GetSkinCount() > 1)
    {
        HDC screen = GetDC(nullptr);
        // Without a screen context, 96 dots per inch is assumed, which selects skin 0.
        int32_t dotsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        SetSkin(SkinForResolution(dotsPerInch));
    }
    return result;
}

int32_t LApplication::SkinForResolution(int32_t dotsPerInch)
{
    // 96 and 144 give 0; 160 and 192 give 1.
    return dotsPerInch >= 160 ? 1 : 0;
}

VX::RCPtr<LRootModuleEngine> LApplication::CreateEngine()
{
    return VX::RCPtr<LRootModuleEngine>(new LRootModuleEngine);
}

// Returns a counted pointer, so the engine stays valid for the caller even if the application
// object goes first.
VX::RCPtr<LRootModuleEngine> LApplication::GetRunningEngine()
{
    auto* application = dynamic_cast<LApplication*>(VX::LFrameworkApp::GetInstance());
    return application ? application->mEngine : nullptr;
}

bool LApplication::CanClose()
{
    // The window may be missing, so it is tested before its root control is asked for; with no
    // main control to object, closing is allowed.
    VX::RCPtr<VX::LRootWindow> main = GetRootWindow(0);
    auto* mainControl = main ? dynamic_cast<VX::LMainControl*>(main->GetRootControl().Get()) : nullptr;
    return mainControl ? mainControl->CanClose() : true;
}
