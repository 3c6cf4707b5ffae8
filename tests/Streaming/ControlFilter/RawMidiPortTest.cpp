// Raw access to MIDI ports through the control filter, on a started pedal whose MIDI comes
// straight back (echo), on the stepped clock. This device's own layouts offer no port to raw
// clients, so the test applies a layout of its own whose ports are flagged for them: writes
// leave through the output pump to the pedal, what the pedal sends waits in the input port
// for reads, and reads lock at most 4096 bytes of the program's buffer, which must be its own
// memory.
#include "Platform/Core/Events.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/Waits.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"
#include "Streaming/Midi/MidiOutQueue.h"
#include "tests/Streaming/ControlFilter/InProcessControlHandle.h"

#include <cstring>
#include <vector>

namespace
{
namespace Aux = AuxStreamingPropertySet;
using Bytes = std::vector<UCHAR>;

const PCWSTR kInNames[] = {u"Raw In"};
const PCWSTR kOutNames[] = {u"Raw Out"};
const ULONG kRawIds[] = {kFlaggedMidiPortId | 1};
constexpr ULONG kReadBound = 4096;

// A block of this process's memory the driver may lock, as VirtualAlloc gives it.
class ProgramMemory
{
public:
    explicit ProgramMemory(size_t bytes)
        : mBytes(static_cast<UCHAR*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
    {
    }
    ~ProgramMemory()
    {
        if (mBytes)
            VirtualFree(mBytes, 0, MEM_RELEASE);
    }
    ProgramMemory(const ProgramMemory&) = delete;
    ProgramMemory& operator=(const ProgramMemory&) = delete;
    UCHAR* Bytes() const { return mBytes; }

private:
    UCHAR* mBytes;
};

Bytes SysEx(size_t length)
{
    Bytes bytes{0xF0};
    for (size_t i = 1; i + 1 < length; ++i)
        bytes.push_back(static_cast<UCHAR>((i * 7) & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

class RawMidiPorts : public PedalDeviceTest
{
protected:
    void Unplug() override { StopAndRemove(); }

    void SetUp() override
    {
        PedalDeviceTest::SetUp();
        PlugAndStart([](SimulatedPedal& p) { p.SetMidiEcho(true); });
        const MidiLayout raw = {7, 1, kInNames, kRawIds, 1, kOutNames, kRawIds, nullptr};
        ASSERT_GE(audio->ApplyMidiLayout(raw), 0);
        handle = std::make_unique<InProcessControlHandle>(ControlFilterFactory(device));
        ASSERT_EQ(handle->OpenStatus(), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        handle.reset();
        PedalDeviceTest::TearDown();
    }

    // Opening or writing may open the device's MIDI, which waits on the clock for its input
    // pipe to settle: such requests run while the clock moves.
    NTSTATUS SetPort(ULONG id, ULONG port)
    {
        NTSTATUS status = STATUS_PENDING;
        RunWhileAdvancing([&] { status = handle->Set(Aux::Guid, id, port); });
        return status;
    }

    // MidiRead of port 0 into `buffer`; the answer, pending or not.
    std::shared_ptr<KsTest::Answer> Read(void* buffer, ULONG length)
    {
        MidiReadProperty property = {{Aux::Guid, Aux::MidiRead, KSPROPERTY_TYPE_GET}, 0, 0, buffer, length, 0};
        MidiReadData record{};
        return KsTest::Submit(handle->File(), IOCTL_KS_PROPERTY, &property, sizeof property, &record, sizeof record);
    }
    static MidiReadData Record(const KsTest::Answer& answer)
    {
        MidiReadData record{};
        if (answer.Output.size() >= sizeof record)
            std::memcpy(&record, answer.Output.data(), sizeof record);
        return record;
    }
    NTSTATUS Write(const void* buffer, ULONG length)
    {
        NTSTATUS status = STATUS_PENDING;
        RunWhileAdvancing([&] {
            status = handle->Set(Aux::Guid, Aux::MidiWrite, MidiWriteData{0, 0, const_cast<void*>(buffer), length, 0});
        });
        return status;
    }

    std::unique_ptr<InProcessControlHandle> handle;
};

TEST_F(RawMidiPorts, ALayoutWithFlaggedPortsOffersThemByNumber)
{
    EXPECT_EQ(handle->GetU32(Aux::Guid, Aux::MidiOutPortCount), 1u);
    EXPECT_EQ(handle->GetU32(Aux::Guid, Aux::MidiInPortCount), 1u);
    MidiPortInfoData info{};
    ASSERT_EQ(handle->GetIndexed(Aux::Guid, Aux::MidiOutPortInfo, 0, &info), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(info.Name), u"Raw Out");
    EXPECT_EQ(static_cast<ULONG>(info.PortId), kRawIds[0]);
    EXPECT_EQ(handle->GetIndexed(Aux::Guid, Aux::MidiInPortInfo, 1, &info), STATUS_UNSUCCESSFUL);

    EXPECT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_SUCCESS);
    EXPECT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_UNSUCCESSFUL) << "open already";
    EXPECT_EQ(SetPort(Aux::MidiOutPortOpen, 1), STATUS_UNSUCCESSFUL) << "no such port";
    EXPECT_EQ(SetPort(Aux::MidiOutPortOpen, 0), STATUS_SUCCESS);
    EXPECT_EQ(handle->GetU32(Aux::Guid, Aux::MidiInPortsOpenMask), 1u);
    EXPECT_EQ(handle->GetU32(Aux::Guid, Aux::MidiOutPortsOpenMask), 1u);
    EXPECT_EQ(handle->Set(Aux::Guid, Aux::MidiPortsCloseAll, ULONG{0}), STATUS_SUCCESS);
    EXPECT_EQ(
        handle->GetU32(Aux::Guid, Aux::MidiInPortsOpenMask) | handle->GetU32(Aux::Guid, Aux::MidiOutPortsOpenMask), 0u);
}

// 300 bytes of system-exclusive data go out through a write and come back through reads,
// piece by piece, in order; the written buffer is handed back (its first byte inverted) once
// the pump has sent it, and the notify event says so.
TEST_F(RawMidiPorts, ASysExOfThreeHundredBytesGoesOutAndComesBack)
{
    ASSERT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_SUCCESS);
    ASSERT_EQ(SetPort(Aux::MidiOutPortOpen, 0), STATUS_SUCCESS);
    HANDLE notify = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(handle->Set(Aux::Guid, Aux::MidiNotifyEventRegister, EventRegistrationData{notify}), STATUS_SUCCESS);

    const Bytes sysEx = SysEx(300);
    ProgramMemory out(sysEx.size());
    std::memcpy(out.Bytes(), sysEx.data(), sysEx.size());
    ASSERT_EQ(Write(out.Bytes(), static_cast<ULONG>(sysEx.size())), STATUS_SUCCESS);
    EXPECT_EQ(out.Bytes()[0], 0xF0) << "held while the port sends from it";
    Advance(100);
    EXPECT_EQ(out.Bytes()[0], static_cast<UCHAR>(~0xF0)) << "handed back once sent";
    EXPECT_EQ(WaitForSingleObject(notify, 0), WAIT_OBJECT_0);
    EXPECT_EQ(handle->GetU32(Aux::Guid, Aux::MidiInPortsPendingMask), 1u) << "the echo waits for a read";

    ProgramMemory in(kReadBound);
    Bytes received;
    for (int reads = 0; reads < 400 && (received.empty() || received.back() != 0xF7); ++reads)
    {
        auto answer = Read(in.Bytes(), kReadBound);
        ASSERT_EQ(answer->Status, STATUS_SUCCESS);
        const MidiReadData record = Record(*answer);
        EXPECT_EQ(record.Kind, MidiReadSysExPiece);
        received.insert(received.end(), in.Bytes(), in.Bytes() + record.ByteCount);
    }
    EXPECT_EQ(received, sysEx);
    EXPECT_EQ(handle->Set(Aux::Guid, Aux::MidiNotifyEventUnregister, ULONG{0}), STATUS_SUCCESS);
    CloseHandle(notify);
}

// A read with nothing waiting stays pending until the next event, which it receives; a second
// read meanwhile is refused; closing the port ends a pending read without data.
TEST_F(RawMidiPorts, AReadWaitsForTheNextEvent)
{
    ASSERT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_SUCCESS);
    ProgramMemory in(kReadBound);
    auto pending = Read(in.Bytes(), 64);
    ASSERT_EQ(pending->Status, STATUS_PENDING);
    EXPECT_EQ(Read(in.Bytes(), 64)->Status, STATUS_UNSUCCESSFUL) << "one read at a time";
    const UCHAR noteOn[4] = {0x09, 0x90, 0x3C, 0x40};
    pedal->InjectMidi(noteOn, sizeof noteOn);
    Advance(10);
    ASSERT_EQ(pending->Completions, 1);
    EXPECT_EQ(pending->Status, STATUS_SUCCESS);
    const MidiReadData record = Record(*pending);
    EXPECT_EQ(record.Kind, MidiReadShortMessage);
    ASSERT_EQ(record.ByteCount, 3u);
    EXPECT_EQ(Bytes(in.Bytes(), in.Bytes() + 3), (Bytes{0x90, 0x3C, 0x40}));

    pending = Read(in.Bytes(), 64);
    ASSERT_EQ(pending->Status, STATUS_PENDING);
    ASSERT_EQ(SetPort(Aux::MidiInPortClose, 0), STATUS_SUCCESS);
    EXPECT_EQ(pending->Completions, 1);
    EXPECT_EQ(pending->Status, STATUS_SUCCESS);
    EXPECT_EQ(pending->Information, 0u) << "no data";
}

// Buffers are locked with the program's access checks: memory that is not the program's is
// refused, and of a read buffer only the first 4096 bytes are taken, so a length beyond what
// the program owns is harmless there.
TEST_F(RawMidiPorts, BuffersMustBeTheProgramsAndReadsTakeAtMost4096Bytes)
{
    ASSERT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_SUCCESS);
    ASSERT_EQ(SetPort(Aux::MidiOutPortOpen, 0), STATUS_SUCCESS);
    UCHAR notTheProgramsMemory[64] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(Read(notTheProgramsMemory, sizeof notTheProgramsMemory)->Status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Write(notTheProgramsMemory, 3), STATUS_UNSUCCESSFUL);
    ProgramMemory in(kReadBound);
    EXPECT_EQ(Read(in.Bytes(), 0)->Status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Read(nullptr, 16)->Status, STATUS_UNSUCCESSFUL);

    const UCHAR noteOn[4] = {0x09, 0x90, 0x3C, 0x40};
    pedal->InjectMidi(noteOn, sizeof noteOn);
    Advance(10);
    auto answer = Read(in.Bytes(), 4 * kReadBound);
    ASSERT_EQ(answer->Status, STATUS_SUCCESS) << "only the first 4096 bytes are locked";
    EXPECT_EQ(Record(*answer).ByteCount, 3u);
}
}

namespace
{
// A write of more messages than the port's queue may hold is refused as a failure, not taken
// silently: nothing of it goes out, its buffer is handed back, and the next write goes out.
TEST_F(RawMidiPorts, AWriteOfMoreMessagesThanTheQueueHoldsFailsAndTheNextGoesOut)
{
    ASSERT_EQ(SetPort(Aux::MidiInPortOpen, 0), STATUS_SUCCESS);
    ASSERT_EQ(SetPort(Aux::MidiOutPortOpen, 0), STATUS_SUCCESS);
    // A note-on, then notes in running status: one message per two bytes.
    const ULONG notes = MidiOutQueue::kMostQueuedMessages + 1;
    ProgramMemory tooMany(1 + 2 * notes);
    tooMany.Bytes()[0] = 0x90;
    for (ULONG i = 0; i < notes; ++i)
    {
        tooMany.Bytes()[1 + 2 * i] = 0x3C;
        tooMany.Bytes()[2 + 2 * i] = 0x40;
    }
    EXPECT_EQ(Write(tooMany.Bytes(), 1 + 2 * notes), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(tooMany.Bytes()[0], static_cast<UCHAR>(~0x90)) << "handed back";

    ProgramMemory one(3);
    const UCHAR noteOff[3] = {0x80, 0x3D, 0x00};
    std::memcpy(one.Bytes(), noteOff, sizeof noteOff);
    ASSERT_EQ(Write(one.Bytes(), sizeof noteOff), STATUS_SUCCESS);
    Advance(100);
    ProgramMemory in(kReadBound);
    auto answer = Read(in.Bytes(), 64);
    ASSERT_EQ(answer->Status, STATUS_SUCCESS) << "the next write came back";
    EXPECT_EQ(Bytes(in.Bytes(), in.Bytes() + Record(*answer).ByteCount), Bytes(noteOff, noteOff + 3))
        << "and nothing of the refused one before it";
}
}
