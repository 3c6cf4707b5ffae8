/*
 * Opens an application and a user document for each object and finds them by selector for writing
 * and closing.
 */
#include "tests/support/Gui/TestSettings.h"

#include "tests/support/TestRoot.h"

#include <filesystem>

namespace TestSupport::Gui
{
TestSettings::TestSettings()
{
    // Every application object of the process starts with empty documents.
    static int made = 0;
    // The first object uses "/settings/1" under the machine root, the second "/settings/2".
    std::string folder = MachineRoot() + "/settings/" + std::to_string(++made);
    std::filesystem::create_directories(folder);
    VX::StringW wideFolder;
    wideFolder.AssignNarrow(folder.c_str());
    manager->OpenFile(wideFolder + VX::StringW(u"/AppSettings.ini"), u"1_0_0", u"Tolvar X Test", mApplication);
    manager->OpenFile(wideFolder + VX::StringW(u"/UserSettings.ini"), u"1_0_0", u"Tolvar X Test", mUser);
}

VX::IniFileHandle TestSettings::Find(int32_t selector) const
{
    return selector == 1 ? mUser : selector == 0 ? mApplication : nullptr;
}

void TestSettings::SetInt(int32_t selector, const VX::StringW& key, int32_t value)
{
    manager->SetInt(Find(selector), key, value);
}

void TestSettings::Close(int32_t selector)
{
    // The member is set to null after the close, so that Find gives no document rather than a
    // closed handle.
    manager->CloseFile(Find(selector), false);
    (selector == 1 ? mUser : mApplication) = nullptr;
}
}
