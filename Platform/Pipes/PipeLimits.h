#pragma once
// What one account's clients may hold of a pipe server, per pipe name, so that an account that
// opens again and again holds up only itself. Root's clients are not counted: the bounds are
// there to keep root's programs served.
#include <cstddef>

namespace Platform
{
// Opens that have connected but not yet said what they want (their intent byte): beyond these,
// the account's next ones are dropped (the client reads that as busy).
constexpr size_t kMaxPendingPipeOpensPerAccount = 64;
// Clients waiting for an instance to listen (WaitNamedPipeW): beyond these, answered busy.
constexpr size_t kMaxPipeWaitersPerAccount = 64;
// Opens handed to the server's instances whose connection has not ended: beyond these, the
// account's next open is answered busy, and its waiters are told of a listening instance only
// once one of its connections has ended.
constexpr size_t kMaxPipeConnectionsPerAccount = 16;
}
