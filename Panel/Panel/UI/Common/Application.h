#pragma once
// The control panel's application object: its two settings documents (the machine's
// "AppSettings.ini" and the user's "UserSettings.ini"), the renderer it draws with and the
// option that chooses it, the option that opens the skin editor, its root control, the device
// parameter engine its screens talk to, the skin for the screen's resolution, its own drag
// cursors, and whether it may close.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "ZIZizuzorir/Application/ApplicationBase.h"

class LApplication : public VX::LApplicationBase
{
public:
    LApplication(const VX::RCPtr<VX::LControlFactory>& controlFactory,
                 const VX::RCPtr<VX::LStringTable>& frameworkStringTable, const VX::StringW& commandLine);
    // Lets go of the engine first.
    ~LApplication() override;

    // "renderer_gdi" after "-" or "/", in any case, stores GDI+ as the renderer: 0.
    int32_t ParseCommandLine(const VX::StringW& commandLine) override;
    // "-EDIT_SKIN" posts the request that opens the skin editor, when the program runs on a skin
    // source folder (else the debug output says why not): 0. Only at start-up: the command line
    // of a second start changes nothing (OnSecondInstance).
    int32_t ProcessCommandLine(const VX::StringW& commandLine) override;
    void GetVersionFolderName(VX::StringW& name) override { name = u"1_0_0"; }
    void GetRootControlName(VX::StringW& name) override { name = u"mainControl"; }
    // The drop cursors of the program's own (102 move, 103 copy); no cursor for the split,
    // rotate and magnifier names; the system cursors for the others (the arrow for null).
    HCURSOR GetNamedCursor(const WCHAR* name) override;
    // Path ids 2 and 3: the machine's and the user's application data, under the maker's name
    // and the driver's class id (both made); the others as the host gives them.
    void GetFolder(VX::StringW& path, int32_t folderID) override;
    // 0 the application settings, 1 the user settings, each opened on first use (section
    // "1_0_0"); null for any other selector, and while a document cannot be opened.
    VX::IniFileHandle GetSettingsFile(int32_t selector) override;
    // "RendererType" of the application settings, read once per process: GDI+ (1) by default,
    // for a type the program cannot draw with, and for OpenGL (0) on a display without it
    // (said on the debug output).
    int32_t ReadRendererType() override;
    // Stores the renderer type in the application settings (for the next read's process):
    // whether the settings took it.
    bool SetRendererType(int32_t type);
    // The framework's start-up, then the device screens' control types registered and the
    // parameter engine created and initialised; whatever the result, the skin for the screen's
    // resolution when the description has more than one.
    HRESULT RunApplicationStartup() override;
    // The main control's answer when the main window's root control is one; else true.
    bool CanClose() override;

    // The skin for a screen of that many dots per inch: 1 (the large one) from 160 on, else 0.
    static int32_t SkinForResolution(int32_t dotsPerInch);

    // The engine of the process's application object; null when that is no LApplication or
    // its start-up has not made one.
    static VX::RCPtr<LRootModuleEngine> GetRunningEngine();

protected:
    // The engine the start-up makes (a test gives one of its own).
    virtual VX::RCPtr<LRootModuleEngine> CreateEngine();

private:
    VX::IniFileHandle OpenSettings(VX::IniFileHandle& handle, int32_t pathId, const WCHAR* fileName);

    VX::RCPtr<LRootModuleEngine> mEngine;
    VX::IniFileHandle mAppSettings = nullptr;
    VX::IniFileHandle mUserSettings = nullptr;
};
