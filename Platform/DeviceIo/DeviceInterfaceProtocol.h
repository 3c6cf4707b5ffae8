#pragma once
// How a program reaches a device interface of the device host: CreateFileW on the interface
// path connects to the interface's socket (run/ks/NAME, a message socket), and the connection
// is the open handle. The host answers the open with an Opened message; each DeviceIoControl
// is then a Request answered by a Reply with the same sequence number. While the driver works
// on a request, the host may ask the program to resolve what the kernel would reach in the
// program itself: the event behind a handle (ResolveEvent) or the memory behind an address
// range (ResolveMemory); the program answers with Resolved and, when it found it, the eventfd
// or the memfd attached to the message (SCM_RIGHTS). A request the driver keeps pending is
// answered whenever it completes; replies may come in any order.
#include "Platform/Base/WinDef.h"

#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace Platform::DeviceIo
{
// The socket of an interface path: its lower-case form, hashed (64-bit FNV-1a), as 16 hex
// digits; the path itself is longer than a socket address allows.
std::string InterfaceSocketName(const std::string& path);
// run/ks
std::string InterfaceFolder();

enum MessageKind : uint32_t
{
    kOpened = 1,
    kRequest = 2,
    kReply = 3,
    kResolveEvent = 4,
    kResolveMemory = 5,
    kResolved = 6,
};

struct MessageHeader
{
    uint32_t Kind;
    uint32_t Sequence; // a request's number, or a resolve question's number
};

struct OpenedMessage
{
    MessageHeader Header;
    int32_t Status; // NTSTATUS of the filter's creation
    uint32_t Reserved;
};

// Followed by InputLength bytes of input and OutputLength bytes of output (the caller's data).
struct RequestMessage
{
    MessageHeader Header;
    uint32_t ControlCode;
    uint32_t InputLength;
    uint32_t OutputLength;
    uint32_t Reserved;
    uint64_t InputAddress; // where the caller's buffers are: events are told apart by them
    uint64_t OutputAddress;
};

// Followed by min(Information, OutputLength) bytes: the caller's output as the driver left it.
struct ReplyMessage
{
    MessageHeader Header;
    int32_t Status;
    uint32_t Reserved;
    uint64_t Information;
};

struct ResolveEventMessage
{
    MessageHeader Header;
    uint64_t Handle;
};

struct ResolveMemoryMessage
{
    MessageHeader Header;
    uint64_t Address;
    uint64_t Length;
};

// Carries the descriptor when Found is 1.
struct ResolvedMessage
{
    MessageHeader Header;
    uint32_t Found;
    uint32_t Writable;
    uint64_t Offset; // of the address within the memory
};

// A pin is opened through its filter's handle: a Request with this control code whose input is
// the KSPIN_CONNECT and its format. The Reply to a pin that opened carries one end of a new
// connection (SCM_RIGHTS): the pin's handle, which speaks this same protocol without an
// Opened message. Windows opens pins with a create request of their own; this is its stand-in.
constexpr uint32_t kOpenPinControl = 0x002FFFF3;

static_assert(sizeof(RequestMessage) == 40 && sizeof(ReplyMessage) == 24 && sizeof(ResolvedMessage) == 24);

constexpr uint32_t kMaxInput = 4096;
constexpr uint32_t kMaxOutput = 128 * 1024;
constexpr size_t kMaxMessage = sizeof(RequestMessage) + kMaxInput + kMaxOutput;

// Makes room for the largest message on a connected socket (best effort).
void SizeBuffers(int socket);
// Whether a send to a socket whose peer has not read what came before waits for room, or
// fails at once (errno EAGAIN), with nothing sent.
enum class SendWait
{
    ForRoom,
    Never,
};
// Sends one message, with `descriptor` attached when it is not -1. False (errno set) on
// failure; never raises SIGPIPE.
bool SendMessage(int socket, const void* data, size_t length, int descriptor = -1, SendWait wait = SendWait::ForRoom);
// Sends one message made of up to four parts back to back (empty ones are skipped), without
// copying them together first.
struct MessagePart
{
    const void* Data;
    size_t Length;
};
bool SendMessage(int socket, std::initializer_list<MessagePart> parts, SendWait wait = SendWait::ForRoom);
// Receives one message of at most `capacity` bytes, waiting up to timeoutMs (-1: for ever).
// Answers its length, 0 when the peer hung up, -1 on error or time-out (errno set; EMSGSIZE for
// a longer message). A descriptor that came with it lands in *descriptor (else -1); the caller
// closes it.
ssize_t ReceiveMessage(int socket, void* buffer, size_t capacity, int* descriptor, int timeoutMs = -1);
}
