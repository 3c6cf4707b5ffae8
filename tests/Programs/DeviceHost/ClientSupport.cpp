/*
 * Runs clients against the device host and checks that it goes on serving. A client is either a
 * raw connection in this process or a forked child acting as a member, which reports its result as
 * one line through a pipe. QueuePending tells a held request from an answered one, and QueueFrame
 * puts stream frames through it. PedalHost starts the host, plugs the pedal and steps the device's
 * clock; its root check queues frames and steps until they complete, and its member check runs in
 * a MemberProcess.
 */
#include "tests/Programs/DeviceHost/ClientSupport.h"

#include "Platform/Base/KsCommon.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/MemberAccount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ClientSupport
{
using namespace Platform::DeviceIo;
namespace Dev = DevicePropertySet;

namespace
{
// A request code no handle knows: answered at once, after whatever came before it.
constexpr uint32_t kNoSuchRequest = 0;
}

// If the pipe fails, both fields stay -1: the destructor then does nothing, and Said polls a
// negative descriptor, which poll ignores, so it returns "(none)" after its limit.
MemberProcess::MemberProcess(const std::function<std::string()>& act, int nth)
{
    int line[2];
    if (pipe(line) != 0)
        return;
    mPid = fork();
    if (mPid == 0)
    {
        close(line[0]);
        std::string said = TestSupport::BecomeMember(nth) ? act() : "(could not become a member)";
        said += "\n";
        // _exit skips the exit handlers and stdio buffers the child inherited from the test.
        if (write(line[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
            _exit(1);
        // The child must not return from here, or it would run the rest of the test as a second
        // copy.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies without a line gives end of file, so
    // Said returns at once rather than after its limit.
    close(line[1]);
    mLine = line[0];
}

MemberProcess::~MemberProcess()
{
    // The check also guards kill: a pid of -1 would signal every process this one may signal.
    if (mPid > 0)
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mLine >= 0)
        close(mLine);
}

// Reads a byte at a time up to the newline. The limit starts anew for each byte, and an empty line
// also comes back as "(none)".
std::string MemberProcess::Said(int limitMs)
{
    std::string said;
    char c;
    pollfd entry{mLine, POLLIN, 0};
    while (poll(&entry, 1, limitMs) == 1 && read(mLine, &c, 1) == 1 && c != '\n')
        said += c;
    return said.empty() ? "(none)" : said;
}

// Writes the reason only when it returns false. The machine root's mode is changed last, once the
// other two conditions hold.
bool CanActAsMember(std::string* why)
{
    gid_t group;
    if (geteuid() != 0)
        *why = "needs root to act as a member";
    else if (!TestSupport::AccessGroupOfTest(&group))
        *why = "the access group does not exist here";
    else if (chmod(Platform::MachineRoot().c_str(), 0755) != 0)
        *why = "the machine root cannot be opened to members";
    else
        return true;
    return false;
}

int32_t QueuePending(RawInterfaceConnection& connection, uint32_t code, const void* input, uint32_t inputLength,
                     const void* output, uint32_t outputLength, int limitMs)
{
    const uint32_t sequence = connection.Send(code, input, inputLength, output, outputLength);
    // The host serves a handle's requests in turn: once the one after it is answered, the
    // request is either answered too or held.
    const uint32_t after = connection.Send(kNoSuchRequest, nullptr, 0, nullptr, 0);
    // Stays pending unless the request's own reply comes before the marker's. If the two are
    // numbered 7 and 8, a reply to 8 alone means 7 is held; a reply to 7 first gives its status.
    int32_t answered = STATUS_PENDING;
    RawInterfaceConnection::Message message;
    while (connection.Receive(&message, limitMs))
    {
        // A received descriptor belongs to this process, so it is closed here, or long tables of
        // requests would use them up.
        if (message.Descriptor >= 0)
            close(message.Descriptor);
        if (message.Kind == kResolveEvent || message.Kind == kResolveMemory)
        {
            connection.Answer(message);
            continue;
        }
        if (message.Kind != kReply || message.Bytes.size() < sizeof(ReplyMessage))
            continue;
        ReplyMessage reply;
        std::memcpy(&reply, message.Bytes.data(), sizeof reply);
        // Replies to requests queued earlier on this handle match neither number and are dropped.
        if (message.Sequence == sequence)
            answered = reply.Status;
        else if (message.Sequence == after)
            return answered;
    }
    // Without the marker's reply the result is -1, even if the request itself was answered.
    return -1;
}

int32_t QueueFrame(RawInterfaceConnection& pin, bool write, KSSTREAM_HEADER* header)
{
    // The header travels as the output buffer for writes as well as reads; there is no input.
    return QueuePending(pin, write ? IOCTL_KS_WRITE_STREAM : IOCTL_KS_READ_STREAM, nullptr, 0, header, sizeof *header);
}

std::string Taken(size_t taken, int32_t refusal)
{
    // The longest text is 6 + 20 + 10 + 8 = 44 characters and a terminator, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "taken=%zu status=0x%08x", taken, static_cast<unsigned>(refusal));
    return text;
}

PedalHost::PedalHost(const std::string& serial, const std::string& options)
    : Host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"})
{
    // A constructor cannot use ASSERT, so a failed plug shows as an empty Instance, which a
    // fixture can check.
    EXPECT_EQ(Host.FirstLine(), "ready");
    Instance = Host.Plug("1a2b 00c4 " + serial + " " + options);
    EXPECT_FALSE(Instance.empty());
}

void PedalHost::ExpectRootServed(const std::string& when)
{
    SCOPED_TRACE("root served " + when);
    TestSupport::KsFilterClient control;
    const std::string path = Path(PedalFilter::Control);
    ASSERT_EQ(control.Open(std::u16string(path.begin(), path.end())), ERROR_SUCCESS);
    ULONG rate = 0;
    ASSERT_EQ(control.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);

    RawInterfaceConnection filter(Path(PedalFilter::StereoIn));
    ASSERT_TRUE(filter.Opened());
    const KSDATAFORMAT_WAVEFORMATEX format = TestSupport::PcmFormat(rate);
    RawInterfaceConnection pin = TestSupport::OpenRawPin(filter, 1, &format, sizeof format);
    ASSERT_TRUE(pin.Opened());
    // A capture pin's run waits for the pedal, in the device's time.
    KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    KSSTATE run = KSSTATE_RUN;
    // Sent without waiting, because the answer may need the clock to move and only StepUntil moves
    // it.
    const uint32_t running = pin.Send(IOCTL_KS_PROPERTY, &property, sizeof property, &run, sizeof run);
    ASSERT_TRUE(StepUntil(pin, [&](const RawInterfaceConnection::Message& message) {
        return message.Kind == kReply && message.Sequence == running;
    })) << "the capture pin's run was not answered in 5 s of device time";

    constexpr ULONG kFrameBytes = 48 * 4; // a millisecond at 48 kHz
    auto* memory = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr);
    // Two frames of 48 * 4 = 192 bytes lie side by side, taking 384 of the 4096 bytes.
    KSSTREAM_HEADER headers[2] = {TestSupport::FrameHeader(memory, kFrameBytes),
                                  TestSupport::FrameHeader(memory + kFrameBytes, kFrameBytes)};
    for (KSSTREAM_HEADER& header : headers)
        ASSERT_EQ(QueueFrame(pin, /*write*/ false, &header), STATUS_PENDING);
    int completed = 0;
    StepUntil(pin, [&](const RawInterfaceConnection::Message& message) {
        // A completed frame's reply carries its stream header after the ReplyMessage; anything
        // shorter is passed over.
        if (message.Kind != kReply || message.Bytes.size() < sizeof(ReplyMessage) + sizeof(KSSTREAM_HEADER))
            return false;
        ReplyMessage reply;
        KSSTREAM_HEADER done;
        std::memcpy(&reply, message.Bytes.data(), sizeof reply);
        std::memcpy(&done, message.Bytes.data() + sizeof reply, sizeof done);
        EXPECT_EQ(reply.Status, STATUS_SUCCESS);
        EXPECT_EQ(done.DataUsed, kFrameBytes);
        return ++completed == 2;
    });
    EXPECT_EQ(completed, 2) << "the capture frames did not come in 5 s of device time";
    VirtualFree(memory, 0, MEM_RELEASE);
}

bool PedalHost::StepUntil(RawInterfaceConnection& pin,
                          const std::function<bool(const RawInterfaceConnection::Message&)>& done)
{
    RawInterfaceConnection::Message message;
    for (int step = 0; step < 5000; ++step)
    {
        if (Host.Step(kMillisecond) < 0)
            return false;
        // Takes everything that has arrived before the next step, ending after a quiet millisecond
        // of real time.
        while (pin.Receive(&message, 1))
            if (done(message))
                return true;
    }
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;)
        while (pin.Receive(&message, 100))
            if (done(message))
                return true;
    return false;
}

void PedalHost::ExpectMemberServed(const std::string& when)
{
    const std::string path = Path(PedalFilter::Control);
    // The child only returns text, since a test failure recorded there would never reach the
    // parent. Account 1 keeps it apart from a member made with the default 0.
    MemberProcess member(
        [&] {
            RawInterfaceConnection control(path);
            if (!control.Opened())
                return "open " + Taken(0, control.OpenedStatus());
            KSPROPERTY property = {Dev::Guid, Dev::SampleRate, KSPROPERTY_TYPE_GET};
            ULONG rate = 0;
            auto reply = control.Call(IOCTL_KS_PROPERTY, &property, sizeof property, &rate, sizeof rate);
            return reply.Came && reply.Status == 0 ? std::string("served") : "rate " + Taken(0, reply.Status);
        },
        /*nth*/ 1);
    EXPECT_EQ(member.Said(), "served") << "another member " << when;
}
}
