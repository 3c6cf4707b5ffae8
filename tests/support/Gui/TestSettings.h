#pragma once
// The settings documents of GUI tests: the application's and the user's document of the real
// settings manager, each in a folder of its own in the test's machine root, under the section
// "1_0_0".
#include "ZIZizuzorir/Application/Settings/LIniFileManager.h"

namespace TestSupport::Gui
{
class TestSettings
{
public:
    TestSettings();

    // The document of an application's selector (1 the user's, 0 the application's) while it
    // is open; null otherwise.
    VX::IniFileHandle Find(int32_t selector) const;
    // Writes an integer into that document.
    void SetInt(int32_t selector, const VX::StringW& key, int32_t value);
    // Closes that document without writing it: the application has none from then on.
    void Close(int32_t selector);

    const VX::RCPtr<VX::LIniFileManager> manager = new VX::LIniFileManager;

private:
    VX::IniFileHandle mApplication = nullptr;
    VX::IniFileHandle mUser = nullptr;
};
}
