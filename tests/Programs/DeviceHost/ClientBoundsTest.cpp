// What one member of the access group can make root's device host hold, one resource at a time:
// the member pushes it through one handle or all its handles until the host refuses, and holds
// what it got while root and another member are served and the host's descriptors, mappings,
// threads and memory stay under their caps; once the member is gone, the host holds nothing of
// it any more.
#include "Platform/Base/KsCommon.h"
#include "Platform/Core/Events.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Ks/KsEvent.h"
#include "Platform/Ks/KsHost.h"
#include "Platform/Ks/KsUserConnection.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Streaming/Midi/MidiOutQueue.h"
#include "tests/Programs/DeviceHost/ClientSupport.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include "Platform/Access/LocalSocketAddress.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
using namespace ClientSupport;
using namespace Platform::DeviceIo;
using TestSupport::HostFootprint;
namespace Dev = DevicePropertySet;
namespace Asio = StreamingPropertySet;

constexpr uint32_t kMidiRenderPin = 0;
constexpr uint32_t kMidiCapturePin = 4;
constexpr uint32_t kRenderPin = 0;

// Enables the device's changed event on `control` until the host refuses: how many it took.
int32_t EnableUntilRefused(RawInterfaceConnection& control, HANDLE event, size_t most, size_t* taken)
{
    KSEVENT enable = {Dev::Guid, Dev::ChangedEvent, KSEVENT_TYPE_ENABLE};
    KSEVENTDATA data = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
    for (size_t i = 0; i < most; ++i)
    {
        auto reply = control.Call(IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &data, sizeof data);
        if (!reply.Came || reply.Status != STATUS_SUCCESS)
            return reply.Came ? reply.Status : -1;
        ++*taken;
    }
    return STATUS_SUCCESS;
}

// A render pin of a stereo out filter handle of its own, paused, so that it keeps its frames.
struct PausedRenderPin
{
    explicit PausedRenderPin(const std::string& path) : Filter(path)
    {
        const KSDATAFORMAT_WAVEFORMATEX format = TestSupport::PcmFormat();
        Pin = TestSupport::OpenRawPin(Filter, kRenderPin, &format, sizeof format);
        Paused = Pin.Opened() && TestSupport::SetRawPinState(Pin, KSSTATE_PAUSE) == STATUS_SUCCESS;
    }
    RawInterfaceConnection Filter;
    RawInterfaceConnection Pin{-1};
    bool Paused = false;
};

// Frames of 16 bytes from one block of the member's memory on `pin` until the host refuses.
int32_t FramesUntilRefused(RawInterfaceConnection& pin, BYTE* memory, size_t most, size_t* taken)
{
    for (size_t i = 0; i < most; ++i)
    {
        KSSTREAM_HEADER header = TestSupport::FrameHeader(memory + (i % 256) * 16, 16);
        const int32_t status = QueueFrame(pin, /*write*/ true, &header);
        if (status != STATUS_PENDING)
            return status;
        ++*taken;
    }
    return STATUS_PENDING;
}

// A running MIDI render pin of a MIDI filter handle of its own.
struct RunningMidiRenderPin
{
    explicit RunningMidiRenderPin(const std::string& path) : Filter(path)
    {
        const KSDATAFORMAT format = TestSupport::MidiFormat();
        Pin = TestSupport::OpenRawPin(Filter, kMidiRenderPin, &format, sizeof format);
        Running = Pin.Opened();
        for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN})
            Running = Running && TestSupport::SetRawPinState(Pin, state) == STATUS_SUCCESS;
    }
    RawInterfaceConnection Filter;
    RawInterfaceConnection Pin{-1};
    bool Running = false;
};

// Notes in one MIDI event, due weeks from now: the messages a frame of them makes.
constexpr ULONG kNotesPerFrame = 2047;
constexpr ULONG kNoteFrameBytes = sizeof(KSMUSICFORMAT) + 1 + 2 * kNotesPerFrame;

void WriteFarNotes(BYTE* frame)
{
    const KSMUSICFORMAT head = {0x7FFFFFFF, 1 + 2 * kNotesPerFrame};
    std::memcpy(frame, &head, sizeof head);
    frame[sizeof head] = 0x90;
    for (ULONG i = 0; i < kNotesPerFrame; ++i)
    {
        frame[sizeof head + 1 + 2 * i] = 0x3C;
        frame[sizeof head + 2 + 2 * i] = 0x40;
    }
}

struct Row
{
    const char* What;
    std::function<std::string(const PedalHost&)> Push; // as the member
    size_t Taken;                                      // before the refusal
    int32_t Refusal = STATUS_INSUFFICIENT_RESOURCES;   // -1: the connection ends
};

class ClientBounds : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!CanActAsMember(&why))
            GTEST_SKIP() << why;
        ASSERT_FALSE(pedal.Instance.empty());
        baseline = pedal.Footprint();
    }

    // The host holds what a member can make it hold at most, and some for itself.
    void ExpectUnderCaps(const std::string& when)
    {
        const HostFootprint now = pedal.Footprint();
        constexpr size_t kConnections = kMostConnectionsPerAccount;
        // A connection's thread keeps its stack and a copy of the largest message, and a few
        // requests it reuses grow to the largest ones its program sent.
        constexpr size_t kConnectionKb = 5 * kMaxMessage / 1024 + 256;
        EXPECT_LE(now.Descriptors, baseline.Descriptors + kConnections + kAccountQuota.EventDescriptors + 16) << when;
        EXPECT_LE(now.Mappings, baseline.Mappings + kAccountQuota.LockedRanges + 2 * kConnections + 64) << when;
        EXPECT_LE(now.Threads, baseline.Threads + kConnections + 8) << when;
        EXPECT_LE(now.ResidentKb,
                  baseline.ResidentKb + kAccountQuota.RequestBytes / 1024 + kConnections * kConnectionKb + 32 * 1024)
            << when;
    }

    // Once the member is gone, the host gives back what it held for it (bounded: a loaded
    // machine may take a while to end its connections).
    void ExpectGivenBack(const std::string& when)
    {
        HostFootprint now;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        {
            now = pedal.Footprint();
            // The threads' stacks and allocator arenas stay for the next ones.
            if (now.Descriptors <= baseline.Descriptors + 4 &&
                now.Mappings <= baseline.Mappings + 2 * kMostConnectionsPerAccount + 160)
                return;
        }
        ADD_FAILURE() << when << ": the host still holds " << now.Descriptors << " descriptors and " << now.Mappings
                      << " mappings (" << baseline.Descriptors << " and " << baseline.Mappings << " before)";
    }

    PedalHost pedal{"CB1"};
    HostFootprint baseline;
};

// Every resource a member's programs can make the host hold, pushed by one member until
// refused with STATUS_INSUFFICIENT_RESOURCES.
TEST_F(ClientBounds, AMemberPushingAnyResourceIsRefusedAtItsBoundAndRootAndOthersAreStillServed)
{
    const Row rows[] = {
        {"connections of one account",
         [](const PedalHost& host) {
             std::vector<RawInterfaceConnection> held;
             for (size_t i = 0; i < 2 * kMostConnectionsPerAccount; ++i)
             {
                 RawInterfaceConnection connection(host.Path(PedalFilter::Control));
                 if (!connection.Opened())
                     return Taken(held.size(), connection.OpenedStatus());
                 held.push_back(std::move(connection));
             }
             return Taken(held.size(), 0);
         },
         kMostConnectionsPerAccount},
        {"pin handles count among them",
         [](const PedalHost& host) {
             std::deque<RawInterfaceConnection> held; // whose places stay as it grows
             const KSDATAFORMAT format = TestSupport::MidiFormat();
             for (size_t filters = 0; filters < kMostConnectionsPerAccount; ++filters)
             {
                 RawInterfaceConnection filter(host.Path(PedalFilter::Midi));
                 if (!filter.Opened())
                     return Taken(held.size(), filter.OpenedStatus());
                 held.push_back(std::move(filter));
                 RawInterfaceConnection& opened = held.back();
                 for (uint32_t pinId : {kMidiRenderPin, kMidiCapturePin})
                     for (int instance = 0; instance < 4; ++instance)
                     {
                         int32_t status;
                         RawInterfaceConnection pin =
                             TestSupport::OpenRawPin(opened, pinId, &format, sizeof format, &status);
                         if (!pin.Opened())
                             return Taken(held.size(), status);
                         held.push_back(std::move(pin));
                     }
             }
             return Taken(held.size(), 0);
         },
         kMostConnectionsPerAccount},
        {"events enabled on one handle",
         [](const PedalHost& host) {
             RawInterfaceConnection control(host.Path(PedalFilter::Control));
             HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
             size_t taken = 0;
             const int32_t status = EnableUntilRefused(control, event, 2 * kMostEventsPerHandle, &taken);
             return Taken(taken, status);
         },
         kMostEventsPerHandle},
        {"events enabled by one account",
         [](const PedalHost& host) {
             std::vector<RawInterfaceConnection> held;
             HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
             size_t taken = 0;
             for (size_t i = 0; i < kAccountQuota.EventDescriptors / kMostEventsPerHandle + 2; ++i)
             {
                 held.emplace_back(host.Path(PedalFilter::Control));
                 const int32_t status = EnableUntilRefused(held.back(), event, kMostEventsPerHandle, &taken);
                 if (status != STATUS_SUCCESS)
                     return Taken(taken, status);
             }
             return Taken(taken, 0);
         },
         kAccountQuota.EventDescriptors},
        {"frames pending on one handle",
         [](const PedalHost& host) {
             PausedRenderPin render(host.Path(PedalFilter::StereoOut));
             auto* memory = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
             if (!render.Paused || !memory)
                 return std::string("no paused render pin");
             size_t taken = 0;
             const int32_t status = FramesUntilRefused(render.Pin, memory, 2 * kMostQueuedFrames, &taken);
             return Taken(taken, status);
         },
         kMostQueuedFrames},
        {"MIDI messages written ahead of their time",
         [](const PedalHost& host) {
             RunningMidiRenderPin midi(host.Path(PedalFilter::Midi));
             auto* memory = static_cast<BYTE*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
             if (!midi.Running || !memory)
                 return std::string("no running MIDI render pin");
             WriteFarNotes(memory);
             // The frames whose notes the pedal's queue took complete; the next one fails.
             size_t taken = 0;
             for (; taken < 2 * MidiOutQueue::kMostQueuedMessages / kNotesPerFrame; ++taken)
             {
                 KSSTREAM_HEADER header = TestSupport::FrameHeader(memory, kNoteFrameBytes);
                 const int32_t status = QueueFrame(midi.Pin, /*write*/ true, &header);
                 if (status != STATUS_SUCCESS)
                     return Taken(taken, status);
             }
             return Taken(taken, 0);
         },
         MidiOutQueue::kMostQueuedMessages / kNotesPerFrame},
        {"ranges of memory locked for one account",
         [](const PedalHost& host) {
             std::vector<PausedRenderPin> pins;
             auto* memory = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
             size_t taken = 0;
             pins.reserve(kAccountQuota.LockedRanges / kMostQueuedFrames + 2);
             for (size_t i = 0; i < kAccountQuota.LockedRanges / kMostQueuedFrames + 2; ++i)
             {
                 pins.emplace_back(host.Path(PedalFilter::StereoOut));
                 if (!pins.back().Paused || !memory)
                     return std::string("no paused render pin");
                 size_t onThisPin = 0;
                 const int32_t status = FramesUntilRefused(pins.back().Pin, memory, kMostQueuedFrames, &onThisPin);
                 taken += onThisPin;
                 if (status != STATUS_PENDING)
                     return Taken(taken, status);
             }
             return Taken(taken, 0);
         },
         kAccountQuota.LockedRanges},
        {"bytes of requests held for one account",
         [](const PedalHost& host) {
             RawInterfaceConnection control(host.Path(PedalFilter::Control));
             KSPROPERTY wait = {Asio::Guid, Asio::StatusWait, KSPROPERTY_TYPE_GET};
             std::vector<uint8_t> room(kMaxOutput);
             size_t taken = 0;
             for (size_t i = 0; i < kAccountQuota.RequestBytes / kMaxOutput + 1; ++i)
             {
                 const int32_t status =
                     QueuePending(control, IOCTL_KS_PROPERTY, &wait, sizeof wait, room.data(), kMaxOutput);
                 if (status != STATUS_PENDING)
                     return Taken(taken, status);
                 ++taken;
             }
             return Taken(taken, 0);
         },
         kAccountQuota.RequestBytes / (sizeof(KSPROPERTY) + kMaxOutput + kRequestChargeBytes)},
        {"requests sent while a question is out",
         [](const PedalHost& host) {
             RawInterfaceConnection control(host.Path(PedalFilter::Control));
             KSEVENT enable = {Dev::Guid, Dev::ChangedEvent, KSEVENT_TYPE_ENABLE};
             HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
             KSEVENTDATA data = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
             KSPROPERTY rate = {Dev::Guid, Dev::SampleRate, KSPROPERTY_TYPE_GET};
             ULONG value = 0;
             // Up to the bound, everything waits for the answer and is then answered in turn.
             for (size_t queued : {kMostQueuedWhileAsking, kMostQueuedWhileAsking + 1})
             {
                 control.Send(IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &data, sizeof data);
                 RawInterfaceConnection::Message question;
                 if (!control.Receive(&question, 30000) || question.Kind != kResolveEvent)
                     return std::string("no question came");
                 for (size_t i = 0; i < queued; ++i)
                     control.Send(IOCTL_KS_PROPERTY, &rate, sizeof rate, &value, sizeof value);
                 if (queued > kMostQueuedWhileAsking)
                 {
                     // One more ends the connection: nothing more is answered.
                     std::vector<int32_t> answered = control.Drain(30000);
                     return control.Ended() && answered.empty() ? Taken(kMostQueuedWhileAsking, -1)
                                                                : std::string("served past the bound");
                 }
                 control.Answer(question);
                 std::vector<int32_t> answered = control.Drain(30000, queued + 1);
                 if (answered != std::vector<int32_t>(queued + 1, STATUS_SUCCESS))
                     return "answered " + std::to_string(answered.size()) + " of " + std::to_string(queued + 1);
             }
             return std::string("no bound");
         },
         kMostQueuedWhileAsking, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.What);
        {
            MemberProcess member([&] { return row.Push(pedal); });
            EXPECT_EQ(member.Said(), Taken(row.Taken, row.Refusal));
            ExpectUnderCaps(row.What);
            pedal.ExpectMemberServed(std::string("while a member holds ") + row.What);
            pedal.ExpectRootServed(std::string("while a member holds ") + row.What);
        }
        ExpectGivenBack(row.What);
    }
}
}

namespace
{
using namespace ClientSupport;

// The processor time the process has spent, in clock ticks.
long long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14)
            user = std::stoll(field);
        else if (i == 15)
            system = std::stoll(field);
    return user + system;
}

// Programs that connect while the host has no descriptor to spare wait in the socket's queue:
// the host neither spins on them nor ends, and serves them once it has descriptors again.
TEST(ClientDescriptors, ProgramsConnectingWhileTheHostHasNoDescriptorsWaitAndAreServedLater)
{
    // A sanitizer's own checks in the host open descriptors (to probe memory before reading it)
    // and end the host when they cannot.
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizers need descriptors of the host's";
    PedalHost pedal("CD1");
    ASSERT_FALSE(pedal.Instance.empty());
    const pid_t host = pedal.Host.Pid();
    rlimit before;
    ASSERT_EQ(prlimit(host, RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = pedal.Footprint().Descriptors + 4;
    ASSERT_EQ(prlimit(host, RLIMIT_NOFILE, &tight, nullptr), 0);

    const std::string path = pedal.Path(PedalFilter::Control);
    std::vector<int> sockets;
    for (int i = 0; i < 12; ++i)
    {
        int socket = Platform::ConnectLocalSocket(Platform::DeviceIo::InterfaceFolder(),
                                                  Platform::DeviceIo::InterfaceSocketName(path));
        ASSERT_GE(socket, 0);
        sockets.push_back(socket);
    }
    // Some are served, the rest wait; meanwhile the host takes next to no processor time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long ticks = CpuTicks(host);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long long spent = CpuTicks(host) - ticks;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "the host spun while short of descriptors";

    ASSERT_EQ(prlimit(host, RLIMIT_NOFILE, &before, nullptr), 0);
    for (int socket : sockets)
    {
        Platform::DeviceIo::OpenedMessage opened{};
        int descriptor;
        EXPECT_EQ(Platform::DeviceIo::ReceiveMessage(socket, &opened, sizeof opened, &descriptor, 30000),
                  static_cast<ssize_t>(sizeof opened))
            << "a waiting program was never served";
        EXPECT_EQ(opened.Status, STATUS_SUCCESS);
        close(socket);
    }
    pedal.ExpectRootServed("once the host has descriptors again");
}
}
