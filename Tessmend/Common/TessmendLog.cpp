/*
 * Writes one event per call, registering the source and giving it up again each time, so no handle
 * outlives a call. LogLastError composes its text from the system's message and sends it through
 * LogEvent.
 */
#include "Tessmend/Common/TessmendLog.h"

#include "Platform/Core/WinError.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/FormatMessage.h"
#include "Platform/Processes/CommandLine.h" // LocalFree

void LogEvent(WORD type, const VX::StringW& text)
{
    HANDLE source = RegisterEventSourceW(nullptr, u"Tessmend");
    if (!source)
        return;
    size_t kept = Platform::EventTextLength(text.GetString(), static_cast<size_t>(text.GetLength()));
    VX::StringW entry(text.GetString(), static_cast<int32_t>(kept));
    LPCWSTR strings[] = {entry.GetString()};
    ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

void LogLastError()
{
    // Read before anything else, because the calls below can change it.
    DWORD error = GetLastError();
    LPWSTR message = nullptr;
    // The system allocates the text and stores its address in `message`, which stays null on
    // failure. Inserts are ignored because no arguments are supplied for them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    LogEvent(EVENTLOG_ERROR_TYPE, VX::StringW::Format(u"Error: 0x%08X - %s", error, message ? message : u""));
    LocalFree(message);
}
