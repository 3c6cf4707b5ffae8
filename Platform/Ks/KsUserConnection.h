#pragma once
// Internal to the kernel-streaming substitute: the host's side of a program's connection to a
// device interface socket (DeviceInterfaceProtocol.h). The connection is the program's handle:
// its thread opens the filter (or serves a pin opened through one), serves the program's requests one after the other in the
// program's context (resolving its handles and memory by asking it), and closes the handle
// when the program hangs up.
#include <string>

// Takes over `socket`, already checked to come from the trust domain, and serves it on a
// thread of its own.
void KsStartUserConnection(int socket, const std::string& path);
// Serves a pin's handle, opened through a filter's connection, on `socket` (one end of a pair
// whose other end goes to the program); takes over the pin, closing it when the program hangs up.
struct KsUserPin;
void KsStartPinConnection(int socket, KsUserPin* pin);
// Hangs up every connection and waits for their threads.
void KsStopUserConnections();
