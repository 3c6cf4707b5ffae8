#pragma once
// Internal to the kernel-streaming substitute: the host's side of a program's connection to a
// device interface socket (DeviceInterfaceProtocol.h). The connection is the program's handle:
// its thread opens the filter (or serves a pin opened through one), serves the program's requests one after the other in the
// program's context (resolving its handles and memory by asking it), and closes the handle
// when the program hangs up.
#include <cstddef>
#include <string>
#include <sys/types.h>

// The device interfaces' connections one account other than root may hold at once: each costs
// the host a thread for as long as its program likes, so that a member who connects again and
// again without a word would otherwise take the host's memory and threads from everyone.
constexpr size_t kMostConnectionsPerAccount = 64;
// Takes over `socket`, already checked to come from the trust domain (of the account
// `account`), and serves it on a thread of its own: false, the socket left to the caller, when
// that account (not root) holds kMostConnectionsPerAccount already.
bool KsStartUserConnection(int socket, const std::string& path, uid_t account);
// Serves a pin's handle, opened through a filter's connection, on `socket` (one end of a pair
// whose other end goes to the program); takes over the pin, closing it when the program hangs up.
struct KsUserPin;
void KsStartPinConnection(int socket, KsUserPin* pin);
// Hangs up every connection and waits for their threads.
void KsStopUserConnections();
