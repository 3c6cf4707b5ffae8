#pragma once
// Internal to the kernel-streaming substitute: the host's side of a program's connection to a
// device interface socket (DeviceInterfaceProtocol.h). The connection is the program's handle:
// its thread opens the filter (or serves a pin opened through one), serves the program's
// requests one after the other in the program's context (resolving its handles and memory by
// asking it), and closes the handle when the program hangs up.
//
// What a program can make the host hold is bounded, per handle and per account other than
// root (root's programs are the machine's own), so that one member of the access group cannot
// take the pedal from root or from the others:
#include "Platform/Kernel/Quota.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// Handles (filter and pin connections together) one account may hold at once: each costs the
// host a thread for as long as its program likes.
constexpr size_t kMostConnectionsPerAccount = 64;
// What the kernel keeps of one account's programs at once (Quota.h): event descriptors, locked
// ranges of their memory (a mapping each, of the machine's limited number), and the bytes of
// their requests the host keeps (pending, or waiting for a question's answer). A pin holds at
// most kMostQueuedFrames frames, a handle kMostEventsPerHandle enabled events, whoever's.
constexpr KernelQuotaLimits kAccountQuota = {256, 1024, 16u << 20};
// What a request the host keeps is charged beyond its input and output: its own bookkeeping.
constexpr size_t kRequestChargeBytes = 256;
// Requests a program may send while the host waits for its answer to a question: they wait
// until it is answered; one more ends the connection.
constexpr size_t kMostQueuedWhileAsking = 32;
// How long the host waits for the answer to a question, on the kernel's clock: then the
// request that asked fails.
constexpr unsigned kAnswerLimitMs = 10000;

// Takes over `socket`, already checked to come from the trust domain (of the account
// `account`), and serves it on a thread of its own: false, the socket left to the caller, when
// that account (not root) holds kMostConnectionsPerAccount already or no thread can be had.
bool KsStartUserConnection(int socket, const std::string& path, uid_t account);
// Serves a pin's handle, opened through a filter's connection of `account`, on `socket` (one
// end of a pair whose other end goes to the program); takes over the pin, closing it when the
// program hangs up. False, socket and pin left to the caller, as for KsStartUserConnection.
struct KsUserPin;
bool KsStartPinConnection(int socket, KsUserPin* pin, uid_t account);
// Hangs up every connection and waits for their threads.
void KsStopUserConnections();
