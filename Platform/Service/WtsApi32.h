#pragma once
// The console session: where systemd-logind runs, the active session of seat0; elsewhere
// (tests, containers, and wherever TOLVAR_LOGIND is "off") the decimal id that root wrote in the
// file run/service/session of the machine root, believed only when nobody else could have
// written it (ConsoleSessions.h): a member of the access group must not be able to make the
// root service see a session and start programs for it. A change reaches a service whose controls-accepted mask
// holds SERVICE_ACCEPT_SESSIONCHANGE as SERVICE_CONTROL_SESSIONCHANGE with a
// WTSSESSION_NOTIFICATION: WTS_SESSION_LOGON for a new active session, WTS_SESSION_LOGOFF for
// the end of the last one. No program of the system shows anything in a session.
#include "Platform/Base/WinDef.h"

constexpr DWORD WTS_CONSOLE_CONNECT = 1;
constexpr DWORD WTS_CONSOLE_DISCONNECT = 2;
constexpr DWORD WTS_REMOTE_CONNECT = 3;
constexpr DWORD WTS_REMOTE_DISCONNECT = 4;
constexpr DWORD WTS_SESSION_LOGON = 5;
constexpr DWORD WTS_SESSION_LOGOFF = 6;
constexpr DWORD WTS_SESSION_LOCK = 7;
constexpr DWORD WTS_SESSION_UNLOCK = 8;
constexpr DWORD WTS_SESSION_REMOTE_CONTROL = 9;

// No active console session.
constexpr DWORD kNoConsoleSession = 0xFFFFFFFF;

struct WTSSESSION_NOTIFICATION
{
    DWORD cbSize;
    DWORD dwSessionId;
};

// The active console session's id, or 0xFFFFFFFF when none is active. A logind session named
// by a decimal number from 1 to 0x7FFFFFFF is that number; any other name ("c1") gets a number
// of its own from 0x80000000 up, kept while the process runs, so that no name maps to 0, to
// 0xFFFFFFFF or to another name's number. The file's id is taken as written; absent, empty,
// unreadable, or where others than root could have written it: none.
DWORD WTSGetActiveConsoleSessionId();
