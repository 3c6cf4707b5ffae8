#pragma once
// systemd's readiness protocol: plain datagrams to the socket NOTIFY_SOCKET names, when systemd
// started the program (a path, or "@" for an abstract name). Nothing is sent otherwise, and a
// failure to send changes nothing.
namespace Platform
{
void NotifyServiceManager(const char* state);
}
