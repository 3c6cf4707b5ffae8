// Fuzzing the device host's socket protocol as programs speak it: the host's side runs in the
// fuzzer's process (the driver loaded, a simulated pedal plugged, the clock stepped) and serves
// one connection per input to one of the pedal's interfaces, exactly as it serves a program's
// socket; the fuzzer plays the program. The input:
//   byte 0     the interface, by its place among those that arrived; bit 7: the program is a
//              member of the access group (its account's quota is charged), else root
//   then actions, each a byte and what it reads:
//     0  a request on the filter's handle or a pin's (byte: which), its code (byte: from a
//        table, or the next word), input and output lengths (words, up to past the largest),
//        the input's and output's bytes; with bit 0 of the next byte the output starts with a
//        stream header (three words: extent, used, offset) into this program's memory
//     1  the oldest question of the filter's handle or (bit 7) a pin's answered (the byte's
//        other bits: right, not found, another number, too short, twice, a pipe, an eventfd,
//        unsealed memory, an offset past the memory)
//     2  the oldest question never answered (likewise)
//     3  the clock moved (word: up to 2 s)
//     4  a pin's handle closed (byte: which)
//     5  a message of the input's bytes (word: length) with any kind
// Afterwards every handle is closed and read until the host hangs up, every question answered
// "not found": the host must end every connection, whatever it was sent.
#include "Platform/Base/KsCommon.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/EventExport.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Kernel/Clock.h"
#include "Platform/Ks/KsUserConnection.h"
#include "tests/support/FuzzInput.h"
#include "tests/support/Ks/FuzzedPedalHost.h"

#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Platform::DeviceIo;

constexpr uid_t kMember = 61000;
constexpr size_t kMemoryBytes = 64 * 1024;
const uint32_t kCodes[] = {IOCTL_KS_PROPERTY,    IOCTL_KS_ENABLE_EVENT, IOCTL_KS_DISABLE_EVENT, IOCTL_KS_WRITE_STREAM,
                           IOCTL_KS_READ_STREAM, IOCTL_KS_RESET_STATE,  kOpenPinControl};

struct Host : TestSupport::FuzzedPedalHost
{
    Host() : FuzzedPedalHost("FZ2")
    {
        Memory = static_cast<BYTE*>(VirtualAlloc(nullptr, kMemoryBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    BYTE* Memory;
};

// The program's side of one handle.
struct Handle
{
    explicit Handle(int socket) : Socket(socket) {}
    int Socket;
    uint32_t Sequence = 1;
    std::deque<std::vector<uint8_t>> Questions; // not yet answered
};

int Memfd(size_t size, bool seal)
{
    int fd = memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 && seal)
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
    return fd;
}

// Answers a question as `how` says.
void Answer(Host& host, Handle& handle, const std::vector<uint8_t>& question, uint8_t how)
{
    MessageHeader asked;
    std::memcpy(&asked, question.data(), sizeof asked);
    ResolvedMessage answer{{kResolved, asked.Sequence}, 0, 1, 0};
    int descriptor = -1;
    switch (how % 9)
    {
    case 0: // right, as the client library answers
        if (asked.Kind == kResolveEvent)
            descriptor = Platform::DuplicateEventDescriptor(host.Event);
        else if (question.size() >= sizeof(ResolveMemoryMessage))
        {
            ResolveMemoryMessage memory;
            std::memcpy(&memory, question.data(), sizeof memory);
            Platform::SharedMemoryRange range;
            if (Platform::FindSharedMemory(memory.Address, memory.Length, &range))
            {
                descriptor = range.Descriptor;
                answer.Offset = range.Offset;
            }
        }
        answer.Found = descriptor >= 0;
        break;
    case 1: // not found
        break;
    case 2: // another question's number
        answer.Header.Sequence += 1;
        answer.Found = 1;
        descriptor = Memfd(kMemoryBytes, true);
        break;
    case 3: // too short
        SendMessage(handle.Socket, &answer, sizeof(MessageHeader));
        return;
    case 4: // twice
        descriptor = Memfd(kMemoryBytes, true);
        answer.Found = 1;
        SendMessage(handle.Socket, &answer, sizeof answer, descriptor);
        break;
    case 5: // a pipe
    {
        int ends[2];
        if (pipe(ends) == 0)
        {
            close(ends[1]);
            descriptor = ends[0];
        }
        answer.Found = 1;
        break;
    }
    case 6: // an eventfd for memory, or memory for an event
        descriptor = asked.Kind == kResolveMemory ? eventfd(0, EFD_CLOEXEC) : Memfd(4096, true);
        answer.Found = 1;
        break;
    case 7: // memory that could shrink under the host
        descriptor = Memfd(kMemoryBytes, false);
        answer.Found = 1;
        break;
    default: // an offset past the memory
        descriptor = Memfd(4096, true);
        answer.Found = 1;
        answer.Offset = ~0ull - 16;
        break;
    }
    SendMessage(handle.Socket, &answer, sizeof answer, descriptor);
    if (descriptor >= 0)
        close(descriptor);
}

// Reads what the host sent (for at most `waitMs`): questions are kept, pins' handles opened.
// False once the host hung up.
bool Read(Handle& handle, std::vector<Handle>& pins, int waitMs)
{
    std::vector<uint8_t> buffer(kMaxMessage);
    for (;;)
    {
        int descriptor;
        ssize_t length = ReceiveMessage(handle.Socket, buffer.data(), buffer.size(), &descriptor, waitMs);
        if (length == 0 || (length < 0 && errno != ETIMEDOUT))
            return false;
        if (length < 0)
            return true;
        MessageHeader header{};
        if (static_cast<size_t>(length) >= sizeof header)
            std::memcpy(&header, buffer.data(), sizeof header);
        if (header.Kind == kResolveEvent || header.Kind == kResolveMemory)
            handle.Questions.emplace_back(buffer.begin(), buffer.begin() + length);
        if (descriptor >= 0 && header.Kind == kReply && pins.size() < 8)
            pins.emplace_back(descriptor);
        else if (descriptor >= 0)
            close(descriptor);
        waitMs = 0;
    }
}

// Closes the program's side and reads until the host hangs up, answering "not found".
void CloseAndDrain(Host& host, Handle& handle, std::vector<Handle>& pins)
{
    shutdown(handle.Socket, SHUT_WR);
    while (Read(handle, pins, 100))
        while (!handle.Questions.empty())
        {
            Answer(host, handle, handle.Questions.front(), 1);
            handle.Questions.pop_front();
        }
    close(handle.Socket);
    handle.Socket = -1;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host host;
    TestSupport::FuzzInput in(data, size);
    const uint8_t first = in.Byte();
    const std::string& path = host.Interfaces[(first & 0x7F) % host.Interfaces.size()];
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    SizeBuffers(ends[0]);
    SizeBuffers(ends[1]);
    if (!KsStartUserConnection(ends[0], path, first & 0x80 ? kMember : 0))
    {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    Handle filter(ends[1]);
    std::vector<Handle> pins;
    pins.reserve(8);                       // Read adds at most 8: references stay
    bool open = Read(filter, pins, 30000); // the Opened message
    std::vector<uint8_t> bytes;
    for (int actions = 0; open && !in.Empty() && actions < 64; ++actions)
    {
        const uint8_t action = in.Byte() % 6;
        Handle* target = &filter;
        if (action == 0 || action == 4)
        {
            const uint8_t which = in.Byte();
            if (which & 0x80 && !pins.empty())
                target = &pins[which % pins.size()];
        }
        switch (action)
        {
        case 0:
        {
            const uint8_t pick = in.Byte();
            const uint32_t code = pick < 0xF0 ? kCodes[pick % std::size(kCodes)] : in.Word();
            const uint32_t inputLength = in.Word() % (kMaxInput + 2);
            const uint32_t outputLength = in.Word() % (kMaxOutput + 2);
            RequestMessage request{{kRequest, target->Sequence++}, code, inputLength, outputLength, 0, 0, 0};
            bytes.clear();
            in.Bytes(bytes, size_t{inputLength} + outputLength);
            bytes.resize(size_t{inputLength} + outputLength);
            if ((in.Byte() & 1) && outputLength >= sizeof(KSSTREAM_HEADER))
            {
                // A stream header into this program's memory, at the input's place and length.
                KSSTREAM_HEADER header = {};
                header.Size = sizeof header;
                header.FrameExtent = in.Word() % (kMemoryBytes + 2);
                header.DataUsed = in.Word() % (header.FrameExtent + 2);
                header.Data = host.Memory + in.Word() % (kMemoryBytes + 1);
                std::memcpy(bytes.data() + inputLength, &header, sizeof header);
            }
            request.InputAddress = reinterpret_cast<uint64_t>(bytes.data());
            request.OutputAddress = reinterpret_cast<uint64_t>(bytes.data() + inputLength);
            SendMessage(target->Socket, {{&request, sizeof request}, {bytes.data(), bytes.size()}}, SendWait::Never);
            break;
        }
        case 1:
        case 2:
        {
            const uint8_t how = in.Byte();
            Handle& asked = pins.empty() || !(how & 0x80) ? filter : pins[(how & 0x7F) % pins.size()];
            if (!asked.Questions.empty())
            {
                if (action == 1)
                    Answer(host, asked, asked.Questions.front(), how & 0x7F);
                asked.Questions.pop_front();
            }
            break;
        }
        case 3:
            KernelClockAdvance(static_cast<LONGLONG>(in.Word() % 2000) * 10000);
            break;
        case 4:
            if (target != &filter)
                CloseAndDrain(host, *target, pins);
            break;
        default:
        {
            const uint32_t length = in.Word() % (kMaxMessage + 2);
            bytes.clear();
            in.Bytes(bytes, length);
            SendMessage(target->Socket, bytes.data(), bytes.size(), -1, SendWait::Never);
            break;
        }
        }
        open = Read(filter, pins, 1);
        for (size_t i = 0; i < pins.size(); ++i)
            if (pins[i].Socket >= 0)
                Read(pins[i], pins, 0);
    }
    for (size_t i = 0; i < pins.size(); ++i)
        if (pins[i].Socket >= 0)
            CloseAndDrain(host, pins[i], pins);
    CloseAndDrain(host, filter, pins);
    return 0;
}
