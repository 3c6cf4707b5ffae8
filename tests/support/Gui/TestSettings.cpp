#include "tests/support/Gui/TestSettings.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace TestSupport::Gui
{
VX::IniFileHandle TestSettings::Find(int32_t selector)
{
    Document* document = selector == 1 ? &user : selector == 0 ? &application : nullptr;
    return document && document->open ? document : nullptr;
}

int32_t TestSettings::GetInt(VX::IniFileHandle handle, const VX::StringW& key, int32_t defaultValue, int32_t& value)
{
    auto* document = static_cast<Document*>(handle);
    if ((document != &user && document != &application) || !document->open)
        return -3;
    auto found = document->integers.find(key.GetString());
    value = found != document->integers.end() ? found->second : defaultValue;
    return 0;
}
}
