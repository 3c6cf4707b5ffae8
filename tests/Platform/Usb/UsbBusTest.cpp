// The USB bus substitute with the simulated pedal: configuration, isochronous scheduling on the
// bus frame clock, bulk MIDI, cancellation and the injected faults.
#include "Simulator/PedalSignal.h"
#include "tests/Platform/Usb/UsbTestSupport.h"

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

namespace
{
// Adds a table of pipes, keyed by endpoint address, to the plugged-in pedal of the base fixture.
// Configure fills the table, and the other helpers look their handles and packet sizes up in it,
// so it must run before them: operator[] gives an absent endpoint a zeroed entry instead of
// failing.
class UsbBusTest : public PedalBusTest
{
protected:
    // Configures the pedal and selects the streaming settings; fills the pipes by endpoint.
    void Configure(const PedalIdentity& identity = {})
    {
        Plug(identity);
        auto configuration = SelectConfiguration();
        auto* info = &configuration->Urb()->UrbSelectConfiguration.Interface;
        // The interface records lie one after another in the URB and vary in size with their pipe
        // count, so the walk advances by each record's own Length, not by sizeof.
        for (int i = 0; i < Pedal::kInterfaceCount; ++i)
        {
            for (ULONG p = 0; p < info->NumberOfPipes; ++p)
                pipes[info->Pipes[p].EndpointAddress] = info->Pipes[p];
            info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<UCHAR*>(info) + info->Length);
        }
        // Selecting setting 1 gives the streaming interfaces new pipes, which replace entries with
        // the same address left by the configuration.
        for (UCHAR interface : {Pedal::kPlaybackInterface, Pedal::kCaptureInterface})
            for (const USBD_PIPE_INFORMATION& pipe : SelectInterface(interface, 1))
                pipes[pipe.EndpointAddress] = pipe;
    }

    // Builds and sends one bulk transfer without waiting for it. The direction comes from the
    // endpoint's top bit: for 0x84 the buffer is `room` bytes and `bytes` is not used, for 0x03
    // the buffer is a copy of `bytes` and `room` is not used. The request may still be pending on
    // return, and its URB and buffer are part of it, so the caller holds on to it.
    std::unique_ptr<UrbRequest> Bulk(UCHAR endpoint, std::vector<UCHAR> bytes, ULONG room = 0)
    {
        bool in = endpoint & USB_ENDPOINT_DIRECTION_MASK;
        auto request = std::make_unique<UrbRequest>(sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), in ? room : bytes.size());
        if (!in)
            std::copy(bytes.begin(), bytes.end(), request->Data());
        UsbBuildInterruptOrBulkTransferRequest(request->Urb(), sizeof(URB_BULK_OR_INTERRUPT_TRANSFER),
                                               pipes[endpoint].PipeHandle, request->Data(), request->DataBytes(),
                                               in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0);
        request->Send(device);
        return request;
    }

    // Sends a request that concerns the pipe itself, such as an abort or a reset, and returns its
    // final status. It carries no data, only the pipe's handle.
    NTSTATUS PipeRequest(USHORT function, UCHAR endpoint)
    {
        UrbRequest call(sizeof(URB_PIPE_REQUEST));
        call.Urb()->UrbHeader.Function = function;
        call.Urb()->UrbPipeRequest.PipeHandle = pipes[endpoint].PipeHandle;
        return call.Call(device);
    }

    ULONG CapturePacketBytes() { return pipes[Pedal::kCaptureEndpoint].MaximumPacketSize; }

    std::map<UCHAR, USBD_PIPE_INFORMATION> pipes;
};

TEST_F(UsbBusTest, ConfigurationAndSettingsGiveThePipesOfTheDescriptors)
{
    Configure();
    // The count is checked before the lookups below, since operator[] would add a missing endpoint
    // and hide the gap.
    ASSERT_EQ(pipes.size(), 4u);
    EXPECT_EQ(pipes[0x01].PipeType, UsbdPipeTypeIsochronous);
    EXPECT_EQ(pipes[0x82].PipeType, UsbdPipeTypeIsochronous);
    EXPECT_EQ(pipes[0x82].MaximumPacketSize, PedalAudioPacketBytes(true));
    EXPECT_EQ(pipes[0x03].PipeType, UsbdPipeTypeBulk);
    EXPECT_EQ(pipes[0x84].MaximumPacketSize, 512);
    PedalStatus status = pedal->Status();
    EXPECT_EQ(status.Configuration, 1);
    // Only the two streaming interfaces, entries 1 and 2, have been moved to setting 1.
    EXPECT_EQ(std::vector<UCHAR>(status.AlternateSetting, status.AlternateSetting + 4),
              (std::vector<UCHAR>{0, 1, 1, 0}));

    // Selecting a setting again replaces its pipes: the old handle is refused.
    USBD_PIPE_INFORMATION old = pipes[0x82];
    SelectInterface(Pedal::kCaptureInterface, 0);
    // The transfer is otherwise well formed, with 8 packets in a frame still to come, so it is the
    // handle that gets it refused.
    auto stale = IsochTransfer(old, 8, CapturePacketBytes(), bus->CurrentFrame() + 2);
    stale->Send(device);
    KernelRunUntilIdle();
    ASSERT_TRUE(stale->Done());
    EXPECT_EQ(stale->Urb()->UrbHeader.Status, USBD_STATUS_INVALID_PIPE_HANDLE);
    SelectInterface(Pedal::kCaptureInterface, 2, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(pedal->Status().AlternateSetting[2], 0) << "a setting the interface lacks changes nothing";

    // A request without a configuration descriptor takes the device back to the unconfigured
    // state, which the pedal reports as configuration 0.
    UrbRequest deconfigure(SELECT_CONFIGURATION_REQUEST_SIZE_NONE);
    deconfigure.Urb()->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    EXPECT_EQ(deconfigure.Call(device), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().Configuration, 0);
}

TEST_F(UsbBusTest, IsochronousTransfersRunInTheirFramesAndCompleteOnTheBusThread)
{
    Configure();
    // Without deviation the pedal delivers exactly six sample frames per packet, which the exact
    // lengths below depend on.
    pedal->SetClockDeviation(0);
    // At 8 packets per bus frame, 16 packets fill two frames. With the clock at N they run in N+2
    // and N+3, so the transfer is still busy after three steps and done after the fourth.
    ULONG start = bus->CurrentFrame() + 2;
    auto capture = IsochTransfer(pipes[0x82], 16, CapturePacketBytes(), start);
    ASSERT_EQ(capture->Send(device), STATUS_PENDING);
    Frames(3);
    EXPECT_FALSE(capture->Done()) << "its second frame has not ended";
    Frames(1);
    ASSERT_TRUE(capture->Done());
    EXPECT_EQ(capture->Status(), STATUS_SUCCESS);
    EXPECT_EQ(capture->CompletionIrql(), DISPATCH_LEVEL);
    EXPECT_NE(capture->CompletionThread(), std::this_thread::get_id());

    // 48 kHz at high speed: six frames in every microframe, the counter running on unbroken.
    URB_ISOCH_TRANSFER& done = capture->Urb()->UrbIsochronousTransfer;
    EXPECT_EQ(done.ErrorCount, 0u);
    // After completion this field holds the bytes received, not the size of the buffer.
    EXPECT_EQ(done.TransferBufferLength, 16u * 6 * Pedal::kFrameBytes);
    // The first sample gives the position in the pedal's signal, so the test need not know when
    // the signal began.
    ULONG first = PedalSignal::IndexOf(0, SampleAt(capture->Data()));
    for (ULONG packet = 0; packet < 16; ++packet)
    {
        ASSERT_EQ(done.IsoPacket[packet].Length, 6 * Pedal::kFrameBytes) << packet;
        for (ULONG frame = 0; frame < 6; ++frame)
        {
            // Each packet starts at its own Offset; packets shorter than the pipe's maximum leave
            // gaps, so the data cannot be read as one run. The second channel follows four bytes
            // after the first.
            const UCHAR* bytes = capture->Data() + done.IsoPacket[packet].Offset + frame * Pedal::kFrameBytes;
            EXPECT_EQ(SampleAt(bytes), PedalSignal::Sample(0, first + packet * 6 + frame));
            EXPECT_EQ(SampleAt(bytes + 4), PedalSignal::Sample(1, first + packet * 6 + frame));
        }
    }

    // As soon as possible continues right after what the pipe has scheduled.
    auto next = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), 0, /*asap*/ true);
    auto after = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), 0, /*asap*/ true);
    next->Send(device);
    after->Send(device);
    // The clock has not moved since the transfers were sent. The bus writes the frame it chose
    // into each URB: the first takes the next frame, the second the one after it.
    ULONG now = bus->CurrentFrame();
    EXPECT_EQ(next->Urb()->UrbIsochronousTransfer.StartFrame, now + 1);
    EXPECT_EQ(after->Urb()->UrbIsochronousTransfer.StartFrame, now + 2);
    Frames(3);
    EXPECT_TRUE(next->Done() && after->Done());
    // One bus frame of 8 packets with 6 sample frames each puts the second transfer 48 samples
    // further on.
    EXPECT_EQ(PedalSignal::IndexOf(0, SampleAt(after->Data())), PedalSignal::IndexOf(0, SampleAt(next->Data())) + 48);
}

TEST_F(UsbBusTest, StartFramesInThePastNowOrTooFarAheadAreRefused)
{
    Configure();
    struct Case
    {
        LONG Ahead; // frames after the one in progress
        USBD_STATUS Expected;
    };
    // The frame in progress, 0, is already too late and 1 is the earliest accepted, while 2000
    // lies beyond how far ahead the bus schedules. The -1 works on the unsigned frame number
    // because the addition wraps to one less.
    for (Case c : {Case{-1, USBD_STATUS_BAD_START_FRAME}, Case{0, USBD_STATUS_BAD_START_FRAME},
                   Case{2000, USBD_STATUS_BAD_START_FRAME}, Case{1, USBD_STATUS_SUCCESS}})
    {
        auto transfer = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + c.Ahead);
        transfer->Send(device);
        // Two steps are enough for the accepted case, which runs in the next frame and ends with
        // it.
        Frames(2);
        ASSERT_TRUE(transfer->Done()) << c.Ahead;
        EXPECT_EQ(transfer->Urb()->UrbHeader.Status, c.Expected) << c.Ahead;
        EXPECT_EQ(transfer->CompletionIrql(), DISPATCH_LEVEL);
    }
    ULONG now = bus->CurrentFrame();
    // The first transfer occupies now+2 and now+3, so the second collides with its last frame. The
    // third asks for a free frame, which leaves its packet count, 5, as the reason for refusal.
    auto first = IsochTransfer(pipes[0x82], 16, CapturePacketBytes(), now + 2);
    auto overlapping = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), now + 3);
    auto uneven = IsochTransfer(pipes[0x82], 5, CapturePacketBytes(), now + 5);
    first->Send(device);
    overlapping->Send(device);
    uneven->Send(device);
    KernelRunUntilIdle();
    EXPECT_EQ(overlapping->Urb()->UrbHeader.Status, USBD_STATUS_BAD_START_FRAME) << "the frame is taken";
    EXPECT_EQ(uneven->Urb()->UrbHeader.Status, USBD_STATUS_INVALID_PARAMETER) << "high speed needs 8 per frame";
    // The first transfer is still waiting for its frame, so it is cancelled and brought to its end
    // before the request goes out of scope.
    first->Cancel();
    KernelRunUntilIdle();
    EXPECT_EQ(first->Status(), STATUS_CANCELLED);
}

TEST_F(UsbBusTest, CancelledAndAbortedTransfersEndAsCancelledOnTheBusThread)
{
    Configure();
    auto waiting = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 5);
    auto read = Bulk(0x84, {}, 512);
    waiting->Send(device);
    // The transfer begins five frames ahead, so after one step it is cancelled while still queued,
    // before any packet has run.
    Frames(1);
    waiting->Cancel();
    KernelRunUntilIdle();
    ASSERT_TRUE(waiting->Done());
    EXPECT_EQ(waiting->Status(), STATUS_CANCELLED);
    EXPECT_EQ(waiting->Urb()->UrbHeader.Status, USBD_STATUS_CANCELED);
    EXPECT_EQ(waiting->CompletionIrql(), DISPATCH_LEVEL);

    EXPECT_FALSE(read->Done()) << "a read waits while the pedal has nothing to say";
    // Nothing runs the kernel between this call and the next check, so the read must already have
    // ended when the abort returns.
    EXPECT_EQ(PipeRequest(URB_FUNCTION_ABORT_PIPE, 0x84), STATUS_SUCCESS);
    ASSERT_TRUE(read->Done()) << "an abort returns what the pipe held before it completes";
    EXPECT_EQ(read->Status(), STATUS_CANCELLED);
    EXPECT_EQ(PipeRequest(URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL, 0x82), STATUS_SUCCESS);
}

TEST_F(UsbBusTest, PlaybackIsHeardOnTheCaptureSideThroughTheLoop)
{
    Configure();
    pedal->SetClockDeviation(0);
    pedal->SetLoopback(true);
    std::vector<int32_t> heard;
    // The tap gets interleaved samples and a count of sample frames, so the number of values is
    // the count times the channels.
    pedal->SetPlaybackTap([&heard](const int32_t* samples, ULONG frames) {
        heard.insert(heard.end(), samples, samples + frames * Pedal::kChannels);
    });
    // 20 ms of a ramp out, 6 frames per microframe, captured in the same frames.
    ULONG start = bus->CurrentFrame() + 2;
    // Playback packets hold exactly the six sample frames that 48 kHz needs per microframe;
    // capture packets get the pipe's maximum as room.
    ULONG packetBytes = 6 * Pedal::kFrameBytes;
    auto playback = IsochTransfer(pipes[0x01], 160, packetBytes, start);
    auto capture = IsochTransfer(pipes[0x82], 160, CapturePacketBytes(), start);
    for (ULONG i = 0; i < 160 * 6 * 2; ++i)
    {
        // Each value is its position plus one, shifted up by 8 bits. No value repeats and none is
        // zero, so a lost, repeated or silent sample shows.
        int32_t sample = static_cast<int32_t>((i + 1) << 8);
        std::memcpy(playback->Data() + i * 4, &sample, 4);
    }
    playback->Send(device);
    capture->Send(device);
    // The 160 packets take 20 frames and start two frames ahead, so they end at step 22; one more
    // is to spare.
    Frames(23);
    ASSERT_TRUE(playback->Done() && capture->Done());

    // The pedal plays once a millisecond is buffered and never runs dry after.
    ASSERT_GE(heard.size(), 2u * 900);
    // What was heard must begin with the first sample sent and follow the ramp without a gap. Of
    // the 960 sample frames sent, up to 60 may still be unheard.
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], static_cast<int32_t>((i + 1) << 8)) << i;
    EXPECT_EQ(pedal->Status().Audio.Underruns, 0u);
    std::vector<int32_t> captured;
    URB_ISOCH_TRANSFER& in = capture->Urb()->UrbIsochronousTransfer;
    for (ULONG packet = 0; packet < 160; ++packet)
        for (ULONG byte = 0; byte < in.IsoPacket[packet].Length; byte += 4)
            captured.push_back(SampleAt(capture->Data() + in.IsoPacket[packet].Offset + byte));
    // The capture starts before the pedal plays, so the search skips whatever precedes the first
    // played sample. The comparison then reads as many values from heard as remain in captured, so
    // heard must not be the shorter of the two.
    auto firstHeard = std::find(captured.begin(), captured.end(), heard[0]);
    ASSERT_NE(firstHeard, captured.end());
    EXPECT_TRUE(std::equal(firstHeard, captured.end(), heard.begin())) << "the loop returns what was played";
}

// The controller fetches an OUT packet from host memory at its frame: what a processor wrote
// into a buffer in flight before then is what the device plays. The writer is ordered with
// nothing, as a driver's late write on another processor is not.
TEST_F(UsbBusTest, APlaybackBufferRewrittenWhileInFlightIsPlayedAsItIsAtItsFrames)
{
    Configure();
    pedal->SetClockDeviation(0);
    std::vector<int32_t> heard;
    pedal->SetPlaybackTap([&heard](const int32_t* samples, ULONG frames) {
        heard.insert(heard.end(), samples, samples + frames * Pedal::kChannels);
    });
    constexpr ULONG packets = 32;
    constexpr ULONG packetBytes = 6 * Pedal::kFrameBytes;
    constexpr ULONG samples = packets * packetBytes / 4;
    auto playback = IsochTransfer(pipes[0x01], packets, packetBytes, bus->CurrentFrame() + 2);
    // The sign tells the two writes apart: positive samples come from the first, negative ones
    // from the rewrite.
    auto write = [&playback](int32_t sign) {
        for (ULONG i = 0; i < samples; ++i)
        {
            const int32_t sample = sign * static_cast<int32_t>((i + 1) << 8);
            std::memcpy(playback->Data() + i * 4, &sample, 4);
        }
    };
    write(1);
    playback->Send(device);
    // Relaxed order passes on the flag's value but does not order the sample writes with the
    // reading of the flag. A stronger order, or joining the thread before the frames run, would
    // bring in the ordering this test leaves out.
    std::atomic<bool> rewritten{false};
    std::thread processor([&] {
        write(-1);
        rewritten.store(true, std::memory_order_relaxed);
    });
    // The clock is stepped only after this loop, so the rewrite is finished before the first
    // packet's frame comes.
    while (!rewritten.load(std::memory_order_relaxed))
        std::this_thread::yield();
    // The 32 packets take four frames and start two ahead, so they end at step 6 of the 7.
    Frames(packets / 8 + 3);
    processor.join();
    ASSERT_TRUE(playback->Done());

    ASSERT_FALSE(heard.empty());
    // A single positive value would mean that a packet was taken from the buffer before its frame.
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], -static_cast<int32_t>((i + 1) << 8)) << i;
}

TEST_F(UsbBusTest, AClockOffNominalShowsInThePacketSizes)
{
    Configure();
    pedal->SetSampleRate(44100);
    // The deviation is in parts per million: 44100 * 1.001 = 44144.1.
    pedal->SetClockDeviation(1000); // 44144.1 Hz
    ULONG start = bus->CurrentFrame() + 2;
    std::vector<std::unique_ptr<UrbRequest>> transfers;
    // This makes 63 transfers of 128 packets, 16 frames each, laid end to end. All are queued
    // before the clock moves, the last starting 994 frames ahead, which the bus still accepts.
    for (ULONG ms = 0; ms < 1008; ms += 16)
    {
        transfers.push_back(IsochTransfer(pipes[0x82], 128, CapturePacketBytes(), start + ms));
        transfers.back()->Send(device);
    }
    Frames(1010);
    ULONG total = 0;
    std::map<ULONG, ULONG> sizes;
    for (auto& capture : transfers)
    {
        ASSERT_TRUE(capture->Done());
        for (ULONG i = 0; i < 128; ++i)
        {
            ULONG frames = capture->Urb()->UrbIsochronousTransfer.IsoPacket[i].Length / Pedal::kFrameBytes;
            ++sizes[frames];
            total += frames;
        }
    }
    // 44144.1 sample frames a second over 8000 microframes is about 5.52 per packet, so the pedal
    // must mix two packet sizes, the smaller being 5.
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.begin()->first, 5u);
    // The expected total is about 44497; the nominal rate would give about 44453, far outside the
    // tolerance of 1.
    EXPECT_NEAR(total, 44144.1 * 1008 / 1000, 1.0) << "1008 ms of the pedal's own clock";
}

TEST_F(UsbBusTest, InjectedPacketFaultsShowInThePacketsTheHostGets)
{
    Configure();
    pedal->SetClockDeviation(0);
    // The faults are used up in order by the packets that follow: the two drops take packets 0 and
    // 1, the resize takes packet 2 and adds three sample frames to its six, and packet 3 is normal
    // again.
    pedal->DropPackets(0x82, 2);
    pedal->ResizePackets(0x82, 1, 3);
    auto first = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 2);
    first->Send(device);
    Frames(3);
    ASSERT_TRUE(first->Done());
    URB_ISOCH_TRANSFER& done = first->Urb()->UrbIsochronousTransfer;
    EXPECT_EQ(done.ErrorCount, 2u);
    EXPECT_EQ(first->Urb()->UrbHeader.Status, USBD_STATUS_SUCCESS) << "some packets failed, not all";
    EXPECT_EQ(done.IsoPacket[0].Status, USBD_STATUS_XACT_ERROR);
    EXPECT_EQ(done.IsoPacket[1].Length, 0u);
    EXPECT_EQ(done.IsoPacket[2].Length, 9 * Pedal::kFrameBytes) << "three frames more";
    EXPECT_EQ(done.IsoPacket[3].Length, 6 * Pedal::kFrameBytes);
    EXPECT_EQ(pedal->Status().DroppedPackets, 2u);

    // With all eight packets dropped no packet succeeds, and then the transfer as a whole reports
    // failure.
    pedal->DropPackets(0x82, 8);
    auto lost = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 1);
    lost->Send(device);
    Frames(2);
    EXPECT_EQ(lost->Urb()->UrbHeader.Status, USBD_STATUS_ISOCH_REQUEST_FAILED);
}

TEST_F(UsbBusTest, DelayedCompletionsComeLateAndForeverOnlyWhenCancelled)
{
    Configure();
    // The transfer runs in frame N+1 and ends at N+2; four frames of delay move its completion to
    // N+6, hence pending after five steps and done after six.
    pedal->DelayCompletions(0x82, 4);
    auto late = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 1);
    late->Send(device);
    Frames(5);
    EXPECT_FALSE(late->Done());
    Frames(1);
    EXPECT_TRUE(late->Done());

    // The longest delay short of forever holds a completion while the frame count lasts, never
    // wrapping round to a frame already past.
    pedal->DelayCompletions(0x82, kUsbDelayForever - 1);
    auto longLate = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 1);
    longLate->Send(device);
    Frames(20);
    EXPECT_FALSE(longLate->Done());
    EXPECT_EQ(PipeRequest(URB_FUNCTION_ABORT_PIPE, 0x82), STATUS_SUCCESS);
    EXPECT_EQ(longLate->Status(), STATUS_CANCELLED);
    pedal->DelayCompletions(0x82, 0);

    // Endpoint 0 is the control pipe. Its delay holds the descriptor request below for three
    // frames but does not touch the frame number query, which never reaches the pedal.
    pedal->DelayCompletions(0, 3);
    UrbRequest frameNumber(sizeof(URB_GET_CURRENT_FRAME_NUMBER));
    frameNumber.Urb()->UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
    EXPECT_EQ(frameNumber.Call(device), STATUS_SUCCESS) << "the bus answers that itself";
    EXPECT_EQ(frameNumber.Urb()->UrbGetCurrentFrameNumber.FrameNumber, bus->CurrentFrame());
    // 18 bytes is the length of a USB device descriptor.
    UrbRequest descriptor(sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), 18);
    UsbBuildGetDescriptorRequest(descriptor.Urb(), sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE,
                                 0, 0, descriptor.Data(), 18);
    descriptor.Send(device);
    Frames(2);
    EXPECT_FALSE(descriptor.Done());
    Frames(1);
    EXPECT_TRUE(descriptor.Done());

    // The delay holds back only the completion, not the data. Without the abort below this request
    // would stay pending to the end of the test.
    pedal->DelayCompletions(0x03, kUsbDelayForever);
    auto hanging = Bulk(0x03, {0x09, 0x90, 0x40, 0x7F});
    Frames(100);
    EXPECT_FALSE(hanging->Done());
    EXPECT_EQ(pedal->TakeMidiReceived().size(), 4u) << "the pedal has the data; only the answer hangs";
    EXPECT_EQ(PipeRequest(URB_FUNCTION_ABORT_PIPE, 0x03), STATUS_SUCCESS);
    EXPECT_EQ(hanging->Status(), STATUS_CANCELLED);
}

// A pipe's completions keep their order: when the device stops holding them back, the
// transfers after a held one wait for it, as on a host controller.
TEST_F(UsbBusTest, CompletionsOfAPipeNeverOvertakeOneHeldBack)
{
    Configure();
    pedal->DelayCompletions(0x82, 3);
    // The held transfer ends at N+2 and is due at N+5. The next one runs in N+3 and is finished at
    // N+4 with no delay of its own, yet it must wait until the held one has completed.
    auto held = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 1);
    held->Send(device);
    Frames(2);
    pedal->DelayCompletions(0x82, 0);
    auto next = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 1);
    next->Send(device);
    Frames(2);
    EXPECT_FALSE(next->Done()) << "done by the pedal, but behind the held one";
    EXPECT_FALSE(held->Done());
    Frames(2);
    EXPECT_TRUE(held->Done());
    EXPECT_TRUE(next->Done());
}

TEST_F(UsbBusTest, ShortDescriptorAnswersAreShort)
{
    Plug();
    // Only one answer is shortened: the first request gets 9 of the 18 bytes, the second all of
    // them. Both succeed, so the returned length is the only sign of a short answer.
    pedal->ShortenDescriptorAnswers(1);
    for (ULONG expected : {9u, 18u})
    {
        UrbRequest call(sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), 18);
        UsbBuildGetDescriptorRequest(call.Urb(), sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0,
                                     0, call.Data(), 18);
        EXPECT_EQ(call.Call(device), STATUS_SUCCESS);
        EXPECT_EQ(call.Urb()->UrbControlDescriptorRequest.TransferBufferLength, expected);
    }
}

TEST_F(UsbBusTest, UnpluggedPedalEndsWhatWasPendingAndRefusesWhatFollows)
{
    Configure();
    // Both requests are open when the pedal goes: the capture waits for its frame and the read for
    // data. They end without the clock being stepped.
    auto capture = IsochTransfer(pipes[0x82], 8, CapturePacketBytes(), bus->CurrentFrame() + 3);
    auto read = Bulk(0x84, {}, 512);
    capture->Send(device);
    pedal->Unplug();
    KernelRunUntilIdle();
    for (UrbRequest* request : {capture.get(), read.get()})
    {
        ASSERT_TRUE(request->Done());
        EXPECT_EQ(request->Status(), STATUS_NO_SUCH_DEVICE);
        EXPECT_EQ(request->Urb()->UrbHeader.Status, USBD_STATUS_DEVICE_GONE);
    }
    // This request is sent after the unplugging and must complete with an error rather than stay
    // pending.
    auto later = Bulk(0x03, {0x09, 0x90, 0x40, 0x7F});
    KernelRunUntilIdle();
    EXPECT_EQ(later->Urb()->UrbHeader.Status, USBD_STATUS_DEVICE_GONE);
    EXPECT_FALSE(pedal->Status().Connected);
}

TEST_F(UsbBusTest, MidiGoesToThePedalAndComesBackByEchoOrInjection)
{
    Configure();
    // This read stays pending through the first send and is completed by the echo further down.
    auto read = Bulk(0x84, {}, 512);
    auto sent = Bulk(0x03, {0x09, 0x90, 0x40, 0x7F, 0x08, 0x80, 0x40, 0x00});
    KernelRunUntilIdle();
    EXPECT_TRUE(sent->Done());
    EXPECT_FALSE(read->Done()) << "no echo asked for";
    EXPECT_EQ(pedal->TakeMidiReceived(), (std::vector<UCHAR>{0x09, 0x90, 0x40, 0x7F, 0x08, 0x80, 0x40, 0x00}));

    pedal->SetMidiEcho(true);
    auto echoed = Bulk(0x03, {0x0B, 0xB0, 0x07, 0x64});
    KernelRunUntilIdle();
    ASSERT_TRUE(read->Done());
    // The read offered 512 bytes and ends with the 4 that came, as Bulk allows short transfers on
    // IN endpoints.
    EXPECT_EQ(read->Urb()->UrbBulkOrInterruptTransfer.TransferBufferLength, 4u);
    EXPECT_EQ(std::vector<UCHAR>(read->Data(), read->Data() + 4), (std::vector<UCHAR>{0x0B, 0xB0, 0x07, 0x64}));

    auto next = Bulk(0x84, {}, 512);
    const UCHAR injected[] = {0x0C, 0xC0, 0x05, 0x00};
    // Injected data completes a waiting read without the host having sent anything.
    pedal->InjectMidi(injected, 4);
    KernelRunUntilIdle();
    ASSERT_TRUE(next->Done());
    EXPECT_EQ(std::vector<UCHAR>(next->Data(), next->Data() + 4), std::vector<UCHAR>(injected, injected + 4));
}

TEST_F(UsbBusTest, BusInterfaceAndTopologyAddress)
{
    PedalIdentity fullSpeed;
    fullSpeed.HighSpeed = false;
    for (bool highSpeed : {true, false})
    {
        Plug(highSpeed ? PedalIdentity{} : fullSpeed);
        USB_BUS_INTERFACE_USBDI_V1 busInterface{};
        PIRP irp = IoAllocateIrp(2, FALSE);
        // A driver that does not handle a PnP request leaves its status alone, so success below
        // shows that the bus answered.
        irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_PNP;
        next->MinorFunction = IRP_MN_QUERY_INTERFACE;
        next->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
        next->Parameters.QueryInterface.Size = sizeof busInterface;
        next->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
        next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&busInterface);
        EXPECT_EQ(IoCallDriver(device, irp), STATUS_SUCCESS);
        // An IRP from IoAllocateIrp belongs to its creator, who has to free it, unlike the one
        // built further down.
        IoFreeIrp(irp);
        EXPECT_EQ(busInterface.IsDeviceHighSpeed(busInterface.BusContext), highSpeed ? TRUE : FALSE);
        Frames(7);
        ULONG frame = 0;
        EXPECT_EQ(busInterface.QueryBusTime(busInterface.BusContext, &frame), STATUS_SUCCESS);
        // Both rounds expect the same count, so each Plug has to start the clock again at
        // kFirstFrame.
        EXPECT_EQ(frame, UsbBus::kFirstFrame + 7);
    }

    USB_TOPOLOGY_ADDRESS address{};
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK status{};
    // The I/O manager frees an IRP built this way once it completes, so it must not be freed or
    // read here afterwards; the result arrives in the status block.
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_GET_TOPOLOGY_ADDRESS, device, nullptr, 0, nullptr, 0,
                                             TRUE, &done, &status);
    // This request passes its output address in the stack location's first argument, not in a
    // buffer.
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = &address;
    IoCallDriver(device, irp);
    // The status block is filled in before the event is signalled, so the result is read only
    // after this wait.
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(status.Status, STATUS_SUCCESS);
    EXPECT_EQ(address.RootHubPortNumber, 1);
    EXPECT_NE(address.PciDeviceNumber, 0u);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "the built request freed itself";
}
}
