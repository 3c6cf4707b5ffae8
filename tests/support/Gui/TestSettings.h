#pragma once
// A stand-in for the settings documents in GUI tests, until they exist: the user's and the
// application's document as maps of integers, each present or not.
#include "ZIZizuzorir/Application/IniFileManager.h"

#include <map>
#include <string>

namespace TestSupport::Gui
{
class TestSettings : public VX::IIniFileManager
{
public:
    struct Document
    {
        bool open = true;
        std::map<std::u16string, int32_t> integers;
    };

    // The document of an application's selector (1 the user's, 0 the application's) while it
    // is open; null otherwise.
    VX::IniFileHandle Find(int32_t selector);

    int32_t GetInt(VX::IniFileHandle document, const VX::StringW& key, int32_t defaultValue, int32_t& value) override;

    Document user;
    Document application;
};
}
