/*
 * Looks up a text by its id in the current skin's string table, reached from the application
 * through its control factory; a null along that way skips the lookup.
 */
#include "ZIZizuzorir/Application/ApplicationString.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"

namespace VX
{
StringW GetApplicationString(const WCHAR* id)
{
    StringW text;
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    RCPtr<LControlFactory> factory = application ? application->GetControlFactory() : nullptr;
    if (RCPtr<LStringTable> table = factory ? factory->GetSkinStringTable() : nullptr)
        table->GetString(id, text);
    return text;
}
}
