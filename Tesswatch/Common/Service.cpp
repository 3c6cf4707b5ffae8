/*
 * Connects one Service object to the service manager: it installs and removes the service's
 * record, runs the service and writes to the event log. Run hands ServiceMain to the dispatcher;
 * ServiceMain registers the control handler, calls OnStart, reports running and then waits in a
 * message loop. A stop control reaches HandlerEx through the static handler and posts WM_QUIT to
 * that loop, which lets ServiceMain report the service stopped. The static callbacks carry no
 * object and find it through theService, so the object has to outlive the run.
 */
#include "Tesswatch/Common/Service.h"

#include "Platform/Core/Threads.h"
#include "Platform/Processes/CommandLine.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Service/ConsoleMessageBox.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/FormatMessage.h"
#include "Platform/Text/PrintFormat.h"

#include <atomic>
#include <cstdarg>
#include <stdexcept>
#include <vector>

namespace
{
// The service object of the process; the control handler and the service main function reach
// it only through here.
std::atomic<Service*> theService{nullptr};

// The longest description the manager keeps.
constexpr int kDescriptionLimit = 259;

// Formats without a fixed limit: the buffer grows until the whole text fits.
VX::StringW FormatText(const WCHAR* format, va_list arguments)
{
    if (!format)
        return {};
    std::vector<WCHAR> buffer(256);
    for (;;)
    {
        // Formatting uses up a va_list, so each try works on a fresh copy and `arguments` stays
        // usable for the next.
        va_list copy;
        va_copy(copy, arguments);
        // _TRUNCATE keeps what fits and returns a negative number when the text was cut, the same
        // sign as for a failure.
        int written = _vsnwprintf_s(buffer.data(), buffer.size(), _TRUNCATE, format, copy);
        va_end(copy);
        if (written >= 0)
            return VX::StringW(buffer.data(), written);
        // An invalid format formats nothing; only a cut text is worth a larger buffer.
        if (buffer[0] == 0 || buffer.size() >= (1u << 20))
            return VX::StringW(buffer.data());
        // The buffer goes from 256 to 512 and so on up to 1,048,576 characters; a text still too
        // long there is returned cut.
        buffer.resize(buffer.size() * 2);
    }
}

VX::StringW ProgramPath()
{
    std::vector<WCHAR> path(4096);
    for (;;)
    {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // GetModuleFileNameW returns the buffer's size when it had to cut the path, so a length
        // that close to the end is not trusted and the call is repeated with twice the room.
        if (length < path.size() - 1)
            return VX::StringW(path.data(), static_cast<int32_t>(length));
        path.resize(path.size() * 2);
    }
}

void ShowMessage(const WCHAR* text, const VX::StringW& caption)
{
    MessageBoxW(nullptr, text, caption.GetString(), MB_OK);
}

// "Couldn't stop service: " with the error's code and its system text.
VX::StringW StopFailureText(DWORD error)
{
    LPWSTR message = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `message`,
    // hence the cast; LocalFree releases it and accepts the null left when no text was found.
    // IGNORE_INSERTS keeps placeholders such as %1 in system texts from being looked up among
    // arguments that are not passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    VX::StringW text = VX::StringW::Format(u"Couldn't stop service, Error: 0x%08lX - %s",
                                           static_cast<unsigned long>(error), message ? message : u"");
    LocalFree(message);
    // System messages end with a line break, which the trim takes off.
    return text.Trim();
}
}

VX::StringW CutEventText(const VX::StringW& text)
{
    size_t kept = Platform::EventTextLength(text.GetString(), static_cast<size_t>(text.GetLength()));
    return VX::StringW(text.GetString(), static_cast<int>(kept));
}

Service::Service()
    : mStatus{
          SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE, 0, 0, 0, 0}
{
    Service* none = nullptr;
    // Only null is exchanged for this object, so a second Service throws while the first is alive
    // and the first stays registered.
    if (!theService.compare_exchange_strong(none, this))
        throw std::logic_error("singleton already created?!?");
}

Service::~Service()
{
    Service* self = this;
    // Clears the pointer only if it still names this object; after that another Service can be
    // created.
    theService.compare_exchange_strong(self, nullptr);
}

bool Service::IsInstalled()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    // Any failure to open the service counts as not installed, and so does a manager that cannot
    // be opened above. Callers that must tell these apart open the manager themselves first, as
    // Uninstall does.
    SC_HANDLE service = OpenServiceW(manager, GetServiceName().GetString(), SERVICE_QUERY_CONFIG);
    bool installed = service != nullptr;
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return installed;
}

DWORD Service::Install()
{
    // Installing again is a success that leaves the existing record as it is.
    if (IsInstalled())
        return 0;
    VX::StringW name = GetServiceName();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
    {
        ShowMessage(u"Couldn't open service manager", name);
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    // The manager reads this as a command line; without the quotes a path with spaces could be
    // split at the first one.
    VX::StringW quoted = VX::StringW(u"\"") + ProgramPath() + VX::StringW(u"\"");
    SC_HANDLE service = CreateServiceW(manager, name.GetString(), GetDisplayName().GetString(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       quoted.GetString(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service)
    {
        CloseServiceHandle(manager);
        ShowMessage(u"Couldn't create service", name);
        return ERROR_INVALID_HANDLE;
    }
    VX::StringW description(GetDescription().GetString(), kDescriptionLimit);
    SERVICE_DESCRIPTIONW info{const_cast<LPWSTR>(description.GetString())};
    // The result is not looked at: a description that was not taken does not fail the
    // installation.
    ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &info);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}

DWORD Service::Uninstall()
{
    // A manager that cannot be opened tells nothing of whether the service is installed: that
    // fails as the install fails, rather than passing for "not installed".
    VX::StringW name = GetServiceName();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
    {
        ShowMessage(u"Couldn't open service manager", name);
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    if (!IsInstalled())
    {
        CloseServiceHandle(manager);
        return 0;
    }
    SC_HANDLE service = OpenServiceW(manager, name.GetString(), DELETE | SERVICE_STOP);
    if (!service)
    {
        CloseServiceHandle(manager);
        ShowMessage(u"Couldn't open service", name);
        return ERROR_INVALID_HANDLE;
    }
    // A stop that did not reach a running instance leaves it running on: the record stays, so
    // that the uninstallation can be run again once the cause is mended. None running is no
    // failure.
    SERVICE_STATUS status;
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status))
    {
        // Read before the handles are closed, since those calls may replace the thread's last
        // error.
        DWORD error = GetLastError();
        if (error != ERROR_SERVICE_NOT_ACTIVE)
        {
            CloseServiceHandle(service);
            CloseServiceHandle(manager);
            ShowMessage(StopFailureText(error).GetString(), name);
            return error;
        }
    }
    // This only marks the record for deletion; the manager removes it once the service has stopped
    // and the last open handle to it is closed.
    BOOL deleted = DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!deleted)
    {
        ShowMessage(u"Service could not be deleted", name);
        return ERROR_INVALID_HANDLE;
    }
    return 0;
}

void Service::Run()
{
    VX::StringW name(GetServiceName().GetString(), kDescriptionLimit);
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(name.GetString()), &Service::ServiceMain}, {nullptr, nullptr}};
    // On success this blocks until the service has stopped, while ServiceMain runs on a thread of
    // its own. `name` and the table therefore live on this frame for the whole run.
    if (!StartServiceCtrlDispatcherW(table))
    {
        DWORD error = GetLastError();
        VX::StringW text = VX::StringW::Format(u"Error: 0x%08lX", error);
        ShowMessage(text.GetString(), GetServiceName());
        // Whoever started the program learns that the service did not run.
        mStatus.dwWin32ExitCode = error;
    }
}

BOOL Service::SetStatus(DWORD state)
{
    // The whole structure is sent, so exit code, check point and wait hint have to be set before
    // the call.
    mStatus.dwCurrentState = state;
    return SetServiceStatus(mStatusHandle, &mStatus);
}

SERVICE_STATUS Service::GetStatus() const
{
    return mStatus;
}

// Called on the service thread before SERVICE_RUNNING is reported, so the service stays in the
// starting state until it returns.
void Service::OnStart() {}

void Service::OnStop() {}

DWORD Service::HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    // Other controls, session changes included, do nothing here and are answered with NO_ERROR.
    if (control == SERVICE_CONTROL_STOP)
    {
        OnStop();
        SetStatus(SERVICE_STOP_PENDING);
        // WM_QUIT makes GetMessageW return 0 in ServiceMain, which ends its loop; the final
        // SERVICE_STOPPED is reported there, not here.
        PostThreadMessageW(mServiceThreadId, WM_QUIT, 0, 0);
    }
    return NO_ERROR;
}

void Service::LogEvent(WORD type, const WCHAR* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The text is formatted whole and only then cut to what an event can hold.
    VX::StringW text = CutEventText(FormatText(format, arguments));
    va_end(arguments);
    HANDLE source = RegisterEventSourceW(nullptr, GetServiceName().GetString());
    // Without an event source the message is dropped silently; logging never fails its caller.
    if (!source)
        return;
    LPCWSTR strings[] = {text.GetString()};
    ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

void Service::LogLastError(const WCHAR* text)
{
    // Taken first, because any later system call may overwrite it.
    DWORD error = GetLastError();
    LPWSTR message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    LogEvent(EVENTLOG_INFORMATION_TYPE, u"%s, Error: 0x%08X - %s", text ? text : u"", error, message ? message : u"");
    LocalFree(message);
}

void Service::ServiceMain(DWORD argumentCount, LPWSTR* arguments)
{
    Service* service = theService.load();
    if (!service)
        return;
    // The handle returned here is what SetStatus reports through, so registration comes before the
    // first status.
    service->mStatusHandle =
        RegisterServiceCtrlHandlerExW(service->GetServiceName().GetString(), &Service::ServiceControlHandler, nullptr);
    if (!service->mStatusHandle)
    {
        service->LogEvent(EVENTLOG_ERROR_TYPE, u"Handler not installed");
        return;
    }
    service->mStatus.dwWin32ExitCode = 0;
    service->mStatus.dwCheckPoint = 0;
    service->mStatus.dwWaitHint = 0;
    service->SetStatus(SERVICE_START_PENDING);

    service->mStatus.dwWin32ExitCode = 0;
    service->mStatus.dwCheckPoint = 0;
    service->mStatus.dwWaitHint = 0;
    // The queue exists before the thread's id is known to the handler, so that a stop posted
    // while the service starts waits in it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    service->mServiceThreadId = GetCurrentThreadId();
    service->OnStart();

    service->LogEvent(EVENTLOG_INFORMATION_TYPE, u"Service started");
    service->SetStatus(SERVICE_RUNNING);

    // The comparison with 0 ends the loop on WM_QUIT, which gives 0, and also on an error, which
    // gives -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);

    service->SetStatus(SERVICE_STOPPED);
    service->LogEvent(EVENTLOG_INFORMATION_TYPE, u"Service stopped");
}

DWORD Service::ServiceControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    // A control that arrives when no Service object is registered is ignored.
    if (Service* service = theService.load())
        service->HandlerEx(control, eventType, eventData, context);
    return NO_ERROR;
}
