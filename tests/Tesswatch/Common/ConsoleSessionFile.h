#pragma once
// The console session as the service sees it where logind is not asked (the tests turn it
// off): the decimal id in run/session of the machine root.

namespace TestSupport
{
// Writes `id` as the active session, or removes the file (no session) for nullptr.
void SetConsoleSession(const char* id);
}
