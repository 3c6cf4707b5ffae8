// The USB control layer of a started pedal: stream requests and the queue they wait in above
// PASSIVE_LEVEL, rate writes, raw class requests, suspend and resume, and the safety value
// persisted in the registry store.
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"
#include "tests/support/TestRoot.h"

#include <cstring>

namespace
{
const std::u16string kSafetyKey = kServiceKey + u"\\010203042B1A0000C4000000DECAFBAD";
const std::u16string kSafetyName = u"0.20.0.1.0.0.0.0.0"; // PCI 0:20.0, root hub port 1
const std::u16string kOldSafetyName = u"USB\\VID_1A2B&PID_00C4.0.20.0.1.0.0.0.0.0";

// The REG_DWORD `name` of `key`; false when there is none.
bool ReadDword(const std::u16string& key, const std::u16string& name, ULONG* value)
{
    UNICODE_STRING keyName = {static_cast<USHORT>(key.size() * 2), static_cast<USHORT>(key.size() * 2),
                              const_cast<WCHAR*>(key.data())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE handle;
    if (!NT_SUCCESS(ZwOpenKey(&handle, KEY_READ, &attributes)))
        return false;
    UNICODE_STRING valueName = {static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2),
                                const_cast<WCHAR*>(name.data())};
    UCHAR buffer[64];
    ULONG length;
    NTSTATUS status = ZwQueryValueKey(handle, &valueName, KeyValuePartialInformation, buffer, sizeof buffer, &length);
    ZwClose(handle);
    auto* information = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    if (!NT_SUCCESS(status) || information->Type != REG_DWORD || information->DataLength != 4)
        return false;
    std::memcpy(value, information->Data, 4);
    return true;
}

class UsbControlTest : public PedalDeviceTest
{
protected:
    // The values the driver keeps in the registry are the case's own.
    TestSupport::CaseMachineRoot root;

    LONG Request(ULONG mode, bool force = false)
    {
        LONG result = 0;
        RunWhileAdvancing([&] { result = control->RequestStreamState(mode, force); });
        return result;
    }
};

// A stop within 100 ms of a start is refused and the streams go on; a forced stop always
// stops (and keeps the mark that restarts them when the device opens again).
TEST_F(UsbControlTest, StopSoonAfterAStartIsRefusedUnlessForced)
{
    PlugAndStart();
    ASSERT_EQ(audio->SetEnabled(true), STATUS_SUCCESS); // the engine wants the streams
    KernelRunUntilIdle();
    UsbTransport* transport = control->GetTransport();
    ASSERT_TRUE(transport->StreamsRunning());
    EXPECT_EQ(control->RequestStreamState(StreamStart, /*force*/ false), StreamRequestNothingToDo);
    Advance(50);
    EXPECT_EQ(Request(StreamStop), StreamRequestTooSoon);
    EXPECT_TRUE(transport->StreamsRunning());
    EXPECT_EQ(Request(StreamStop, /*force*/ true), StreamRequestDone);
    EXPECT_FALSE(transport->StreamsRunning());
    EXPECT_TRUE(control->IsStreaming()) << "a forced stop is the device's";
    EXPECT_EQ(Request(StreamRestart), StreamRequestDone);
    EXPECT_TRUE(transport->StreamsRunning());
    Advance(200);
    EXPECT_EQ(Request(StreamStop), StreamRequestDone);
    EXPECT_FALSE(control->IsStreaming());
    EXPECT_EQ(Request(StreamStop), StreamRequestNothingToDo);
}

// Above PASSIVE_LEVEL a request is queued once: the same request while it waits answers that
// it is queued already.
TEST_F(UsbControlTest, RequestsAbovePassiveAreQueuedOnce)
{
    PlugAndStart();
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    // A MIDI open goes first: it waits on the clock for its input pipe to settle, so the queue
    // is not drained while the requests below are made.
    control->RequestMidi(0);
    EXPECT_EQ(control->RequestStreamState(StreamRestart, /*force*/ false), StreamRequestQueued);
    EXPECT_EQ(control->RequestStreamState(StreamRestart, /*force*/ false), StreamRequestAlreadyQueued);
    EXPECT_EQ(control->RequestStreamState(StreamStart, /*force*/ false), StreamRequestQueued);
    EXPECT_EQ(control->RequestStreamState(StreamStart, /*force*/ false), StreamRequestFailed) << "a start is queued";
    KeLowerIrql(old);
    Advance(20);
    KernelRunUntilIdle();
    EXPECT_TRUE(control->GetTransport()->StreamsRunning()) << "the queued start ran";
    EXPECT_EQ(control->RequestStreamState(StreamStart, /*force*/ false), StreamRequestNothingToDo);
}

// The rate the device runs is not written again, unless the device was opened since.
TEST_F(UsbControlTest, TheRateIsWrittenOnlyWhenItChangesOrAfterAnOpen)
{
    PlugAndStart();
    pedal->SetSampleRate(48000); // behind the driver's back
    EXPECT_EQ(control->SetSampleRate(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().SampleRate, 48000u) << "44100 Hz was written already";
    EXPECT_EQ(control->SetSampleRate(2, 0), STATUS_UNSUCCESSFUL) << "not the layout in force";
    control->Stop(StopNormal);
    ASSERT_EQ(control->Open(), STATUS_SUCCESS);
    EXPECT_EQ(control->SetSampleRate(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().SampleRate, 44100u);
}

TEST_F(UsbControlTest, DeviceRequestsCarryTheirBlockToTheDevice)
{
    PlugAndStart();
    // GET CUR of the clock source's valid flag: bRequest 1, wValue 0x0200, wIndex 0x2900.
    UCHAR property[96] = {};
    auto setSelector = [&](ULONG selector) { std::memcpy(property + 24, &selector, 4); };
    const UCHAR block[12] = {1, 0, 0x00, 0x02, 0x00, 0x29, 0, 0, 1, 0, 0, 0};
    std::memcpy(property + 28, block, sizeof block);
    UCHAR data[128] = {};
    setSelector(4096);
    EXPECT_EQ(audio->DeviceRequestGet(property, data, sizeof data), STATUS_SUCCESS);
    EXPECT_EQ(data[0], 1);
    for (ULONG selector : {4095u, 4097u})
    {
        setSelector(selector);
        EXPECT_EQ(audio->DeviceRequestGet(property, data, sizeof data), STATUS_UNSUCCESSFUL) << selector;
    }
    setSelector(4096);
    EXPECT_EQ(audio->DeviceRequestGet(nullptr, data, sizeof data), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(audio->DeviceRequestSet(property, nullptr, sizeof data), STATUS_INVALID_PARAMETER);
    // A block asking for more than the caller's data holds never reaches the bus.
    const ULONG tooLong = 129;
    std::memcpy(property + 28 + 8, &tooLong, 4);
    EXPECT_EQ(audio->DeviceRequestGet(property, data, sizeof data), STATUS_BUFFER_TOO_SMALL);
}

// Also right after a start, when an ordinary stop would be refused as too soon.
TEST_F(UsbControlTest, SuspendStopsTheStreamsAndResumeStartsThemAgain)
{
    PlugAndStart();
    ASSERT_EQ(audio->SetEnabled(true), STATUS_SUCCESS);
    UsbTransport* transport = control->GetTransport();
    for (ULONG runFor : {0u, 200u})
    {
        SCOPED_TRACE(runFor);
        KernelRunUntilIdle();
        ASSERT_TRUE(transport->StreamsRunning());
        Advance(runFor);
        RunWhileAdvancing([this] { EXPECT_EQ(control->Suspend(), STATUS_SUCCESS); });
        EXPECT_FALSE(transport->StreamsRunning());
        EXPECT_EQ(control->RequestStreamState(StreamStart, /*force*/ false), StreamRequestDone)
            << "remembered for the resume";
        EXPECT_FALSE(transport->StreamsRunning());
        EXPECT_EQ(control->Resume(), STATUS_SUCCESS);
        EXPECT_TRUE(transport->StreamsRunning());
    }
}

// An unforced stop writes the safety value under the device's key, named after its USB port;
// the next start of the device reads it back (and sizes the engine's ring for it).
TEST_F(UsbControlTest, SafetyValueIsPersistedAndReloaded)
{
    PlugAndStart();
    EXPECT_EQ(audio->GetSafetyValue(), 3u) << "nothing stored yet";
    audio->SetSafetyValue(6);
    ASSERT_EQ(audio->SetEnabled(true), STATUS_SUCCESS);
    Advance(200);
    ASSERT_EQ(audio->SetEnabled(false), STATUS_SUCCESS);
    Advance(50);
    ASSERT_FALSE(control->IsStreaming());
    ULONG stored = 0;
    ASSERT_TRUE(ReadDword(kSafetyKey, kSafetyName, &stored));
    EXPECT_EQ(stored, 6u);

    StopAndRemove();
    PlugAndStart();
    EXPECT_EQ(audio->GetSafetyValue(), 6u);
    EXPECT_EQ(audio->GetUsbDevice()->GetAudioEngine()->RingCapacity(), 3u * 512 + 96000 * 6 / 1000);
}

// A value an older driver left in the service key is read and moved to its new place.
TEST_F(UsbControlTest, SafetyValueOfAnOlderDriverMovesToItsPlace)
{
    ULONG old = 5;
    ASSERT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, kServiceKey.c_str(), kOldSafetyName.c_str(), REG_DWORD, &old,
                                    sizeof old),
              STATUS_SUCCESS);
    PlugAndStart();
    EXPECT_EQ(audio->GetSafetyValue(), 5u);
    ULONG stored = 0;
    EXPECT_TRUE(ReadDword(kSafetyKey, kSafetyName, &stored));
    EXPECT_EQ(stored, 5u);
    EXPECT_FALSE(ReadDword(kServiceKey, kOldSafetyName, &stored)) << "the old value is gone";
}
}
