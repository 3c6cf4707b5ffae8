#pragma once
// Names and the opening handshake of the named-pipe substitute (NamedPipes.h), shared by its
// server and client sides.
//
// Opening: the client connects to the name's socket and sends one intent byte; the server's
// acceptor answers with one byte and, for an open that it accepts, hands the connection to a
// listening instance. Only after that answer does either side send pipe messages.
//
// An accepted open is answered with the byte and the connection's token (8 bytes), which the
// client's next open of a pipe of the same server process, on the same thread, sends after its
// intent byte. A server instance paired with an earlier connection (PairPipeInstance) is handed
// only an open of that connection's client: the same process and credentials, with its token.
#include "Platform/Base/WinDef.h"

#include <cstdint>
#include <string>

namespace Platform
{
enum PipeHandshake : char
{
    kPipeIntentOpen = 'C', // CreateFileW: give me a listening instance
    kPipeIntentWait = 'W', // WaitNamedPipeW: tell me when one listens
    kPipeAccepted = 'A',   // opened, or (for a waiter) an instance listens now
    kPipeBusy = 'B',       // no instance listens
    kPipeRefused = 'D',    // the peer is outside the trust domain
};

// The token an accepted open is answered with, after the answer byte.
using PipeToken = uint64_t;
constexpr size_t kPipeTokenSize = sizeof(PipeToken);

// How long a client waits for the acceptor's answer: a bound for a loaded machine, not a pace.
constexpr DWORD kPipeHandshakeLimitMs = 10000;

// The socket's file name for "\\.\pipe\NAME": NAME in UTF-8 with ASCII letters in lower case.
// False with the last error set (ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE).
bool PipeSocketName(LPCWSTR pipeName, std::string* socketName);
// <run>/pipe, where the sockets live.
std::string PipeFolder();
}
