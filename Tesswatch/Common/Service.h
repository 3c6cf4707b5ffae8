#pragma once
// Service: the service machinery of a program that the service control manager runs: the one
// service object of the process, its installation and removal, the hand-over to the control
// dispatcher, the service main function with its message loop, the stop request, and texts for
// the event log. It knows nothing about devices; the derived class supplies the names and the
// reactions to start, stop and the other control requests.
#include "Platform/Core/ThreadMessages.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/WinSvc.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

class Service
{
public:
    // Throws std::logic_error "singleton already created?!?" while another service object
    // exists in the process.
    Service();
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    virtual VX::StringW GetServiceName() const = 0;
    virtual VX::StringW GetDisplayName() const = 0;
    virtual VX::StringW GetDescription() const = 0;

    // Whether the manager holds a record of the service.
    virtual bool IsInstalled();
    // Records the service (this program, started automatically, as the system's account): 0,
    // also when it was recorded already; 1063 when the manager cannot be opened, 6 when the
    // record cannot be made.
    virtual DWORD Install();
    // Stops a running instance (without waiting for it) and removes the record: 0, also when
    // there was none; 1063 or 6 as for Install. A stop that does not reach a running instance
    // (refused, or its control socket not the service's) is shown with its reason and answered
    // with its error, and the record stays.
    virtual DWORD Uninstall();
    // Hands this thread to the control dispatcher until the service has stopped.
    virtual void Run();
    // Stores the state in the record and reports the record to the manager.
    virtual BOOL SetStatus(DWORD state);
    virtual SERVICE_STATUS GetStatus() const;
    // On the service thread, before the service reports that it runs.
    virtual void OnStart();
    // On the dispatcher thread, when the stop request arrives.
    virtual void OnStop();
    // On the dispatcher thread, one request at a time. The base handles stop; derived classes
    // call it after their own handling.
    virtual DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);
    // One event-log entry of the given type (EVENTLOG_ERROR_TYPE or EVENTLOG_INFORMATION_TYPE)
    // with the formatted text, cut to 255 characters. A text composed before must be passed
    // as the argument of "%s", never as the format.
    virtual void LogEvent(WORD type, const WCHAR* format, ...);
    // Reports, as information, the text followed by ", Error: 0x%08X - %s" with the last
    // error and its system text.
    void LogLastError(const WCHAR* text);

    // Handed to the operating system: the service main function and the control handler.
    static void ServiceMain(DWORD argumentCount, LPWSTR* arguments);
    static DWORD ServiceControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

protected:
    SERVICE_STATUS_HANDLE mStatusHandle = nullptr;
    SERVICE_STATUS mStatus;
    DWORD mServiceThreadId = 0;
};

// `text` cut to the longest text one event-log entry holds, never between the two halves of a
// surrogate pair.
VX::StringW CutEventText(const VX::StringW& text);
