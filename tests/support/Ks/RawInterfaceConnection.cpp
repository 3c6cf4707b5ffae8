/*
 * Speaks the device host's message protocol over a local socket, with each step open to the test.
 * Send numbers a request and does not wait; Receive takes one message; Call and Drain loop over
 * Receive, passing the host's questions to Answer, until the replies they want have come or time
 * is up. OpenRawPin turns the descriptor in a Call's reply into a second connection, for the pin.
 * Each connection owns its socket, while a received descriptor has to be closed or handed on by
 * whoever took the message.
 */
#include "tests/support/Ks/RawInterfaceConnection.h"

#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/EventExport.h"
#include "Platform/Base/KsCommon.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "tests/support/Ks/KsPins.h"

#include <chrono>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace TestSupport
{
using namespace Platform::DeviceIo;

namespace
{
// Rounds down to whole milliseconds and never goes negative: 1.9 ms left gives 1, 5 ms past the
// deadline gives 0.
int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
}

RawInterfaceConnection::RawInterfaceConnection(const std::string& path)
    : mSocket(Platform::ConnectLocalSocket(InterfaceFolder(), InterfaceSocketName(path)))
{
    if (mSocket < 0)
        return;
    SizeBuffers(mSocket);
    Message opened;
    // mOpened stays -1 unless the first message is of the Opened kind and exact size and comes
    // within 30 seconds.
    if (Receive(&opened, 30000) && opened.Kind == kOpened && opened.Bytes.size() == sizeof(OpenedMessage))
    {
        OpenedMessage message;
        std::memcpy(&message, opened.Bytes.data(), sizeof message);
        mOpened = message.Status;
    }
    if (opened.Descriptor >= 0)
        close(opened.Descriptor);
}

// No Opened message is awaited on a pin's socket: having the descriptor counts as opened, and -1,
// as OpenRawPin passes after a refusal, does not.
RawInterfaceConnection::RawInterfaceConnection(int socket) : mSocket(socket), mOpened(socket >= 0 ? 0 : -1) {}

RawInterfaceConnection::~RawInterfaceConnection()
{
    if (mSocket >= 0)
        close(mSocket);
}

// The source is left with -1, so its destructor closes nothing. mBuffer stays behind because
// Receive sizes it before each read and keeps nothing in it between calls.
RawInterfaceConnection::RawInterfaceConnection(RawInterfaceConnection&& other) noexcept
    : mSocket(std::exchange(other.mSocket, -1)), mOpened(other.mOpened), mNextSequence(other.mNextSequence),
      mEnded(other.mEnded), mOthers(other.mOthers)
{
}

RawInterfaceConnection& RawInterfaceConnection::operator=(RawInterfaceConnection&& other) noexcept
{
    // Without this check a self-move would close the socket and then store its stale number again.
    if (this != &other)
    {
        if (mSocket >= 0)
            close(mSocket);
        mSocket = std::exchange(other.mSocket, -1);
        mOpened = other.mOpened;
        mNextSequence = other.mNextSequence;
        mEnded = other.mEnded;
        mOthers = other.mOthers;
    }
    return *this;
}

uint32_t RawInterfaceConnection::Send(uint32_t code, const void* input, uint32_t inputLength, const void* output,
                                      uint32_t outputLength, SendWait wait)
{
    RequestMessage request{};
    // Numbers start at 1, which leaves 0 to mean a failed send; a failed send still uses up its
    // number.
    request.Header = {kRequest, mNextSequence++};
    request.ControlCode = code;
    request.InputLength = inputLength;
    request.OutputLength = outputLength;
    request.InputAddress = reinterpret_cast<uint64_t>(input);
    request.OutputAddress = reinterpret_cast<uint64_t>(output);
    return SendMessage(mSocket, {{&request, sizeof request}, {input, inputLength}, {output, outputLength}}, wait)
               ? request.Header.Sequence
               : 0;
}

bool RawInterfaceConnection::SendBytes(const void* bytes, size_t length, int descriptor)
{
    return SendMessage(mSocket, bytes, length, descriptor);
}

bool RawInterfaceConnection::Receive(Message* message, int limitMs)
{
    *message = Message{};
    if (mSocket < 0 || mEnded)
        return false;
    mBuffer.resize(kMaxMessage);
    std::vector<uint8_t>& buffer = mBuffer;
    ssize_t length = ReceiveMessage(mSocket, buffer.data(), buffer.size(), &message->Descriptor, limitMs);
    // A timeout leaves the connection usable, so a later Receive can still get the message. A
    // length of 0 or another error ends it for good, and later calls return false at once.
    if (length == 0 || (length < 0 && errno != ETIMEDOUT))
        mEnded = true;
    if (length < static_cast<ssize_t>(sizeof(MessageHeader)))
        return false;
    MessageHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    message->Kind = header.Kind;
    message->Sequence = header.Sequence;
    // The header stays at the front of Bytes, so readers check the size against a whole message
    // structure and copy it from offset 0.
    message->Bytes.assign(buffer.begin(), buffer.begin() + length);
    return true;
}

void RawInterfaceConnection::Answer(const Message& question, Answers answers)
{
    // Starts as "not found" without a descriptor. Answers::NotFound, another kind, or a question
    // too short for its structure sends it unchanged, under the question's own sequence number.
    ResolvedMessage answer{{kResolved, question.Sequence}, 0, 0, 0};
    int descriptor = -1;
    if (answers == Answers::Right && question.Kind == kResolveEvent &&
        question.Bytes.size() >= sizeof(ResolveEventMessage))
    {
        ResolveEventMessage asked;
        std::memcpy(&asked, question.Bytes.data(), sizeof asked);
        descriptor = Platform::DuplicateEventDescriptor(reinterpret_cast<HANDLE>(asked.Handle));
        answer.Found = descriptor >= 0;
        answer.Writable = 1;
    }
    else if (answers == Answers::Right && question.Kind == kResolveMemory &&
             question.Bytes.size() >= sizeof(ResolveMemoryMessage))
    {
        ResolveMemoryMessage asked;
        std::memcpy(&asked, question.Bytes.data(), sizeof asked);
        Platform::SharedMemoryRange range;
        answer.Found = Platform::FindSharedMemory(asked.Address, asked.Length, &range);
        answer.Writable = range.Writable;
        answer.Offset = range.Offset;
        descriptor = range.Descriptor;
    }
    SendMessage(mSocket, &answer, sizeof answer, descriptor);
    if (descriptor >= 0)
        close(descriptor);
}

RawInterfaceConnection::Reply RawInterfaceConnection::Call(uint32_t code, const void* input, uint32_t inputLength,
                                                           const void* output, uint32_t outputLength, int limitMs,
                                                           Answers answers)
{
    // One deadline covers the whole call, so questions do not extend it: of 30000 ms, a question
    // dealt with at 10000 leaves 20000 for the reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const uint32_t sequence = Send(code, input, inputLength, output, outputLength);
    Reply reply;
    Message message;
    while (!reply.Came && Receive(&message, RemainingMs(deadline)))
    {
        // Whatever is neither a question nor the complete reply to this sequence number is dropped
        // and counted, so an earlier Send's reply that arrives here cannot be read again.
        if (message.Kind == kResolveEvent || message.Kind == kResolveMemory)
            Answer(message, answers);
        else if (message.Kind == kReply && message.Sequence == sequence && message.Bytes.size() >= sizeof(ReplyMessage))
        {
            ReplyMessage head;
            std::memcpy(&head, message.Bytes.data(), sizeof head);
            reply.Came = true;
            reply.Status = head.Status;
            reply.Information = head.Information;
            reply.Output.assign(message.Bytes.begin() + sizeof head, message.Bytes.end());
            // Taking the descriptor out of the message keeps the close below from closing what the
            // caller now owns.
            reply.Descriptor = std::exchange(message.Descriptor, -1);
        }
        else
            ++mOthers;
        if (message.Descriptor >= 0)
            close(message.Descriptor);
    }
    return reply;
}

std::vector<int32_t> RawInterfaceConnection::Drain(int limitMs, size_t replies)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<int32_t> statuses;
    Message message;
    // With the default count this reads until the limit or the hang-up; with 0 it reads nothing.
    // Replies count whatever their sequence number, and mOthers is left alone.
    while (statuses.size() < replies && Receive(&message, RemainingMs(deadline)))
    {
        if (message.Kind == kResolveEvent || message.Kind == kResolveMemory)
            Answer(message);
        else if (message.Kind == kReply && message.Bytes.size() >= sizeof(ReplyMessage))
        {
            ReplyMessage head;
            std::memcpy(&head, message.Bytes.data(), sizeof head);
            statuses.push_back(head.Status);
        }
        // Only the status of a reply is kept, so a pin whose opening is answered here is closed
        // again.
        if (message.Descriptor >= 0)
            close(message.Descriptor);
    }
    return statuses;
}

std::string PedalFilterPath(const std::string& instance, PedalFilter filter)
{
    const std::string device = "\\\\?\\" + instance + "#";
    switch (filter)
    {
    case PedalFilter::Control:
        return device + "{dda54a40-1e4c-11d1-a050-405705c10000}\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
    case PedalFilter::StereoOut:
        return device + "{65e8773e-8f56-11d0-a3b9-00a0c9223196}\\varnethtolvarxstereoout12";
    case PedalFilter::StereoIn:
        return device + "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\varnethtolvarxstereoin12";
    case PedalFilter::Midi:
        return device + "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\varnethtolvarx";
    }
    return device;
}

RawInterfaceConnection OpenRawPin(RawInterfaceConnection& filter, uint32_t pinId, const void* format,
                                  uint32_t formatSize, int32_t* status)
{
    std::vector<unsigned char> block = PinConnectBlock(pinId, format, formatSize);
    RawInterfaceConnection::Reply reply =
        filter.Call(kOpenPinControl, block.data(), static_cast<uint32_t>(block.size()), nullptr, 0);
    // Reply starts with Status 0, so without asking Came, silence would look like success.
    if (status)
        *status = reply.Came ? reply.Status : -1;
    // A refusal that still carried a descriptor must not yield an opened pin: it is closed and -1
    // goes to the constructor.
    if (reply.Status != 0 && reply.Descriptor >= 0)
        close(std::exchange(reply.Descriptor, -1));
    return RawInterfaceConnection(reply.Descriptor);
}

int32_t SetRawPinState(RawInterfaceConnection& pin, KSSTATE state, int limitMs)
{
    KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    auto reply = pin.Call(IOCTL_KS_PROPERTY, &property, sizeof property, &state, sizeof state, limitMs);
    if (reply.Descriptor >= 0)
        close(reply.Descriptor);
    return reply.Came ? reply.Status : -1;
}

KSDATAFORMAT_WAVEFORMATEX PcmFormat(ULONG rate, USHORT bits, USHORT block)
{
    KSDATAFORMAT_WAVEFORMATEX format = {};
    format.DataFormat = {kWaveFormatBytes,
                         0,
                         0,
                         0,
                         KSDATAFORMAT_TYPE_AUDIO,
                         KSDATAFORMAT_SUBTYPE_PCM,
                         KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    // The byte rate follows block, not bits: 48000 * 4 = 192000. With 24 bits and the default
    // block of 4, rate and block agree with each other but not with the 6 bytes a stereo frame
    // needs.
    format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, rate, rate * block, block, bits, 0};
    return format;
}

KSDATAFORMAT MidiFormat()
{
    return {sizeof(KSDATAFORMAT),       0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI,
            KSDATAFORMAT_SPECIFIER_NONE};
}

KSSTREAM_HEADER FrameHeader(void* data, ULONG bytes)
{
    KSSTREAM_HEADER header = {};
    header.Size = sizeof header;
    header.FrameExtent = bytes;
    header.DataUsed = bytes;
    // Only the pointer is stored, so the data must outlive the request that uses this header.
    header.Data = data;
    return header;
}
}
