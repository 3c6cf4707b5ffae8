#pragma once
// A program's connection to a device interface of the device host spoken message by message,
// for tests that do what the client library never does: requests of any shape, sent without
// waiting for their answers; the host's questions answered right, wrongly, late or never; a
// socket that is not read. The host's messages are read one at a time.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsMedia.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
class RawInterfaceConnection
{
public:
    // Connects to the socket behind an interface path (as CreateFileW takes it) and reads the
    // host's Opened message.
    explicit RawInterfaceConnection(const std::string& path);
    // A pin's handle (the descriptor the reply to its opening carried), taken over.
    explicit RawInterfaceConnection(int socket);
    ~RawInterfaceConnection();
    RawInterfaceConnection(RawInterfaceConnection&& other) noexcept;
    RawInterfaceConnection& operator=(RawInterfaceConnection&& other) noexcept;
    RawInterfaceConnection(const RawInterfaceConnection&) = delete;
    RawInterfaceConnection& operator=(const RawInterfaceConnection&) = delete;

    // Whether the host took the connection: it answered the open with STATUS_SUCCESS (a pin's
    // handle: it is there).
    bool Opened() const { return mSocket >= 0 && mOpened == 0; }
    // The Opened message's status; -1 when none came.
    int32_t OpenedStatus() const { return mOpened; }
    int Socket() const { return mSocket; }

    // Sends a request without waiting for its answer: its sequence number, 0 when it could not
    // be sent (the host is gone, or with SendWait::Never, it has not read what came before).
    uint32_t Send(uint32_t code, const void* input, uint32_t inputLength, const void* output, uint32_t outputLength,
                  Platform::DeviceIo::SendWait wait = Platform::DeviceIo::SendWait::ForRoom);
    // Sends any bytes as one message (with a descriptor when not -1).
    bool SendBytes(const void* bytes, size_t length, int descriptor = -1);

    struct Message
    {
        uint32_t Kind = 0;
        uint32_t Sequence = 0;
        std::vector<uint8_t> Bytes;
        int Descriptor = -1; // the caller's to close
    };
    // The host's next message, waited for at most `limitMs`: false when none came or the host
    // hung up (Ended() then says so).
    bool Receive(Message* message, int limitMs);
    bool Ended() const { return mEnded; }

    // How the host's questions are answered while a Call waits.
    enum class Answers
    {
        Right,    // as the client library answers: the event or memory, when it is this process's
        NotFound, // "not found", without a descriptor
    };
    struct Reply
    {
        bool Came = false;
        int32_t Status = 0;
        uint64_t Information = 0;
        std::vector<uint8_t> Output;
        int Descriptor = -1; // the caller's, when one came (a pin's handle)
    };
    // Sends a request and waits (at most `limitMs`) for its reply, answering questions meanwhile;
    // replies to other requests that come first are counted in Others().
    Reply Call(uint32_t code, const void* input, uint32_t inputLength, const void* output, uint32_t outputLength,
               int limitMs = 30000, Answers answers = Answers::Right);
    // Answers a question (ResolveEvent, ResolveMemory) as `answers` says.
    void Answer(const Message& question, Answers answers = Answers::Right);
    // Reads the host's messages for at most `limitMs`, answering questions, until `replies`
    // replies came: their statuses, in the order they came.
    std::vector<int32_t> Drain(int limitMs, size_t replies = SIZE_MAX);
    size_t Others() const { return mOthers; }

private:
    int mSocket = -1;
    int32_t mOpened = -1;
    uint32_t mNextSequence = 1;
    bool mEnded = false;
    size_t mOthers = 0;
    std::vector<uint8_t> mBuffer;
};

// The interface paths of the simulated pedal's filters, by its instance path (as "plug" answers).
enum class PedalFilter
{
    Control,   // the control filter (topology)
    StereoOut, // the wave render filter: render pin 0
    StereoIn,  // the wave capture filter: capture pin 1
    Midi,      // the MIDI filter: render pins 0 and 1, capture pin 4
};
std::string PedalFilterPath(const std::string& instance, PedalFilter filter);

// Pin `pinId` of the filter opened with `format` (`formatSize` bytes, through the standard
// interface and medium): its handle, not Opened() when the host refused (*status: the reply's
// status, -1 when none came).
RawInterfaceConnection OpenRawPin(RawInterfaceConnection& filter, uint32_t pinId, const void* format,
                                  uint32_t formatSize, int32_t* status = nullptr);
// KSPROPERTY_CONNECTION_STATE SET on a pin's handle: the reply's status, -1 when none came.
int32_t SetRawPinState(RawInterfaceConnection& pin, KSSTATE state, int limitMs = 30000);
// Stereo PCM, with the block (nBlockAlign) given apart so that it can contradict the samples.
KSDATAFORMAT_WAVEFORMATEX PcmFormat(ULONG rate = 48000, USHORT bits = 16, USHORT block = 4);
// What the MIDI filter's pins take.
KSDATAFORMAT MidiFormat();
// One frame of `bytes` at `data`, all of it used (a write's data, a read's room).
KSSTREAM_HEADER FrameHeader(void* data, ULONG bytes);
}
