#pragma once
// The console session as the service sees it where logind is not asked (the tests turn it
// off): the decimal id that root wrote in run/service/session of the machine root.

namespace TestSupport
{
// Writes `id` as the active session, or removes the file (no session) for nullptr. The folder
// and the file are made root's (the caller's) and writable by nobody else, as the service
// believes only such a file.
void SetConsoleSession(const char* id);
}
