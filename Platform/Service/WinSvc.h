#pragma once
// The service control manager, over this machine's facilities: the manager's database is the
// registry store (HKEY_LOCAL_MACHINE "System\CurrentControlSet\Services\NAME"), with a systemd
// unit beside each record when TOLVAR_UNIT_DIR names a unit folder; a service runs in the
// foreground, its dispatcher taking control requests from SIGTERM and SIGINT (stop) and from
// its control socket under the run folder (root only); its states go to NOTIFY_SOCKET when
// systemd started it.
#include "Platform/Core/Handles.h"

#include <string>

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

struct SERVICE_STATUS
{
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;
static_assert(sizeof(SERVICE_STATUS) == 28);

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argumentCount, LPWSTR* arguments);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

struct SERVICE_TABLE_ENTRYW
{
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

struct SERVICE_DESCRIPTIONW
{
    LPWSTR lpDescription;
};

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;
constexpr DWORD SERVICE_ACCEPT_PARAMCHANGE = 0x8;
constexpr DWORD SERVICE_ACCEPT_NETBINDCHANGE = 0x10;
constexpr DWORD SERVICE_ACCEPT_HARDWAREPROFILECHANGE = 0x20;
constexpr DWORD SERVICE_ACCEPT_POWEREVENT = 0x40;
constexpr DWORD SERVICE_ACCEPT_SESSIONCHANGE = 0x80;
constexpr DWORD SERVICE_ACCEPT_PRESHUTDOWN = 0x100;
constexpr DWORD SERVICE_ACCEPT_TIMECHANGE = 0x200;
constexpr DWORD SERVICE_ACCEPT_TRIGGEREVENT = 0x400;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 6;
constexpr DWORD SERVICE_CONTROL_NETBINDADD = 7;
constexpr DWORD SERVICE_CONTROL_NETBINDDISABLE = 10;
constexpr DWORD SERVICE_CONTROL_DEVICEEVENT = 11;
constexpr DWORD SERVICE_CONTROL_HARDWAREPROFILECHANGE = 12;
constexpr DWORD SERVICE_CONTROL_POWEREVENT = 13;
constexpr DWORD SERVICE_CONTROL_SESSIONCHANGE = 14;
constexpr DWORD SERVICE_CONTROL_PRESHUTDOWN = 15;
constexpr DWORD SERVICE_CONTROL_TIMECHANGE = 16;
constexpr DWORD SERVICE_CONTROL_TRIGGEREVENT = 32;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD DELETE = 0x00010000;

constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

// The manager's database. Opening it for changes (SC_MANAGER_CREATE_SERVICE, or any access
// that holds it) answers root only (ERROR_ACCESS_DENIED), as the original's manager answers
// administrators only; a store that cannot be opened fails with the store's error. Machine
// and database names must be null. Any thread.
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// Records the service: ImagePath (the program's command line, its path quoted), DisplayName,
// Start, Type, ErrorControl and ObjectName ("LocalSystem" for a null account, root here). A
// name is 1 to 256 characters without '/' or '\' (ERROR_INVALID_NAME); a recorded one fails
// with ERROR_SERVICE_EXISTS. Load-order groups, tags, dependencies and passwords are not kept.
// With TOLVAR_UNIT_DIR set, also writes the systemd unit "<escaped name>.service" there,
// which runs the program as root with this machine root, restarting it on failure.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password);
// ERROR_SERVICE_DOES_NOT_EXIST when no record of the name exists.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// Removes the record and the unit. A running instance goes on until it is stopped.
BOOL DeleteService(SC_HANDLE service);
// SERVICE_CONFIG_DESCRIPTION only: the record's Description (null or empty removes it).
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// Sends the control to the running instance through its control socket and waits for its
// answer (the status after the control was handled). ERROR_SERVICE_NOT_ACTIVE when none runs,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL when one runs whose socket cannot be reached (a member of the
// access group moved a private machine root's run folder aside; see InstanceOutOfReach.h);
// the instance's refusals as it gives them (ERROR_INVALID_SERVICE_CONTROL,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL, ERROR_ACCESS_DENIED for a caller other than root).
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);

// Runs the service of the table's first entry in this process and returns when its service
// main function has returned. The calling thread becomes the dispatcher: it takes the control
// requests and calls the handler with them one at a time; the service main function runs on a
// second thread. FALSE with ERROR_SERVICE_ALREADY_RUNNING while an instance of the name runs
// (in any process), or with the error of what could not be set up.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
// From the service main function, under the dispatched name (else ERROR_SERVICE_DOES_NOT_EXIST).
// Requests reach the handler only while the service reports SERVICE_RUNNING or SERVICE_PAUSED
// and only as its controls-accepted mask lets them through (interrogate, device events and
// codes 128 to 255 always do); a stop from a signal that arrives while the service starts waits
// until it runs. Device events of its subscriptions (Dbt.h) and console session changes
// (WtsApi32.h, with SERVICE_ACCEPT_SESSIONCHANGE) reach it from the moment it is registered,
// also while the service starts, until it reports a stop.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler, LPVOID context);
// Keeps the record that interrogation answers; SERVICE_RUNNING sends "READY=1" and
// SERVICE_STOP_PENDING "STOPPING=1" to NOTIFY_SOCKET when that is set.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

namespace Platform
{
// A control request with an event type and data (at most 4096 bytes), as ControlService sends
// a bare one: the instance's answer (ERROR_SUCCESS or its refusal), with the status after the
// request when it was taken.
DWORD SendServiceControl(const std::u16string& serviceName, DWORD control, DWORD eventType, const void* data,
                         DWORD dataSize, SERVICE_STATUS* status);
// The systemd unit name of a service ("Tolvar\x20X.service"), escaped as systemd-escape does.
std::string ServiceUnitName(const std::u16string& serviceName);
}
