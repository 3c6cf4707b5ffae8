/*
 * Turns a command line into one of two courses. An empty one hands the thread to the service's Run
 * and returns the exit code left in its status; any other is cut into tokens that install or
 * uninstall in turn. One service object, owned here until the return, serves either course.
 */
#include "Tesswatch/Common/ServiceProgram.h"

#include "Platform/Service/ConsoleMessageBox.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

#include <memory>

int ProcessServiceCommands(Service& service, const VX::StringW& commandLine)
{
    // Every blank separates: two in a row give an empty token, which is refused like any
    // other unknown one.
    int result = 0;
    int32_t start = 0;
    const WCHAR* text = commandLine.GetString();
    int32_t length = commandLine.GetLength();
    // Goes one step past the last character, so the end closes the last token as a blank would:
    // "/install /uninstall" (19 characters) is cut at 8 and at 19.
    for (int32_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != u' ')
            continue;
        VX::StringW token = VX::StringW(text + start, i - start).Trim();
        // Both switch styles are taken: "-install" becomes "/install" before the comparison.
        token.ReplaceChars(u"-", u'/');
        if (token == u"/install")
            result = static_cast<int>(service.Install());
        else if (token == u"/uninstall")
            result = static_cast<int>(service.Uninstall());
        else
            result = kExitBadArgument;
        start = i + 1;
    }
    return result;
}

int ServiceProgramMain(const WCHAR* commandLine, Service* (*create)(), const char16_t* singletonName)
{
    std::unique_ptr<Service> service;
    try
    {
        service.reset(create());
    }
    catch (...)
    {
        VX::StringW text = VX::StringW(u"Failed to create ") + VX::StringW(singletonName) + VX::StringW(u" singleton!");
        MessageBoxW(nullptr, text.GetString(), u"Error", MB_OK);
        return kExitServiceObjectFailed;
    }
    if (!service)
        return kExitNoServiceObject;
    if (!commandLine || !*commandLine)
    {
        service->Run();
        return static_cast<int>(service->GetStatus().dwWin32ExitCode);
    }
    return ProcessServiceCommands(*service, VX::StringW(commandLine));
}
