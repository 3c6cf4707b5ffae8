/*
 * Builds pipe messages byte by byte and checks how they are parsed, written, named and carried
 * over a pipe. The plain tests work on memory alone: small helpers forge headers and turn byte
 * vectors into buffers and back, so a declared length can disagree with the bytes really present.
 * The fixture tests push the same kind of bytes through a client handle and read them at the
 * server handle, on one thread, so each write has to finish before its read begins.
 */
#include "Tesslink/Common/PipeProtocol.h"

#include "Platform/Pipes/NamedPipes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The declared length is stored as given and not checked against the 12 bytes returned, which lets
// a test announce 16 bytes and supply 12. Fields are copied in host byte order at offsets 0, 4 and
// 8.
Bytes Header(uint32_t length, uint32_t kind, int32_t code)
{
    Bytes bytes(12);
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &kind, 4);
    std::memcpy(bytes.data() + 8, &code, 4);
    return bytes;
}

// Returns a copy, so the bytes stay valid when the same message pointer is later filled again.
Bytes Of(const VX::RCPtr<VX::LIBuffer>& message)
{
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return Bytes(data, data + message->GetLength());
}

VX::RCPtr<VX::LIBuffer> Buffer(const Bytes& bytes)
{
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    // The length is set explicitly because readers such as Of go by GetLength.
    buffer->SetLength(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

VX::ParamValue Item(int32_t id, double value)
{
    VX::ParamValue item;
    item.id = id;
    item.value.SetDouble(value);
    return item;
}

TEST(PipeProtocol, HeadersAreCheckedBeforeTheyAreTrusted)
{
    struct Case
    {
        Bytes bytes;
        HRESULT status;
        uint32_t kind;
        int32_t code;
    };
    Bytes complete = Header(16, 2, -3);
    complete.resize(16);
    Bytes endMarker = Header(4, 1, 0);
    endMarker.resize(4);
    // Status 1 means a valid header whose message is still incomplete: 12 of 16 bytes are there,
    // yet kind and code are already reported. Four bytes declaring length 4 are complete in
    // themselves and give S_OK without a kind. Six bytes declaring 20 stop inside the header and
    // fail.
    for (const auto& [bytes, status, kind, code] : std::vector<Case>{
             {Bytes{1, 2, 3}, E_FAIL, PipeMessageInvalid, -1},
             {endMarker, S_OK, PipeMessageInvalid, -1},
             {Bytes{20, 0, 0, 0, 1, 0}, E_FAIL, PipeMessageInvalid, -1},
             {Header(16, 3, -6), E_FAIL, PipeMessageInvalid, -1},
             {Header(16, 1, -5), 1, PipeMessageRequest, RangesCommand},
             {complete, S_OK, PipeMessageGet, -3},
         })
    {
        // Left unset on purpose of the check: failing cases must also write kind and code, as
        // Invalid and -1.
        uint32_t gotKind, length;
        int32_t gotCode;
        EXPECT_EQ(ParseMessageHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, gotKind, gotCode, length),
                  status);
        EXPECT_EQ(gotKind, kind);
        EXPECT_EQ(gotCode, code);
    }
}

TEST(PipeProtocol, MessagesCarryOneRecordThatStaysWithinThem)
{
    VX::RCPtr<VX::LIBuffer> message;
    VX::Array<VX::ParamValue> none;
    // The 24 bytes are the 12-byte header and a 12-byte record, whose last four bytes, at offset
    // 20, hold the type read below.
    ASSERT_EQ(WriteValuesReply(none, message), 24) << "an empty answer is a 24-byte message";
    Bytes empty = Of(message);
    uint32_t kind, type;
    int32_t code;
    std::memcpy(&type, empty.data() + 20, 4);
    EXPECT_EQ(type, 0u) << "with an empty record";

    VX::Array<VX::ParamValue> values;
    values.Add(Item(4, 48000.0));
    values.Add(Item(2, 256));
    HRESULT length = WriteValuesReply(values, message);
    Bytes reply = Of(message);
    VX::Variant read;
    ASSERT_EQ(ParseMessage(message, 0, &code, &read, &kind), length);
    EXPECT_EQ(kind, PipeMessageSet);
    EXPECT_EQ(code, ValuesCommand);
    VX::ParamValues list;
    list.Assign(read);
    VX::Variant value, index;
    int32_t id;
    // Item 4 was added before item 2, so finding it at index 0 shows that insertion order is kept,
    // not id order.
    ASSERT_EQ(list.GetAt(0, value, id, index), 0);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(value.GetDouble(), 48000.0);

    // A record that claims more than its message holds is not read from the bytes after it.
    Bytes packed = reply;
    // Only the declared length shrinks by 8; the buffer keeps all its bytes, so checking the
    // record against the buffer size alone would wrongly accept it.
    uint32_t shorter = static_cast<uint32_t>(reply.size()) - 8;
    std::memcpy(packed.data(), &shorter, 4);
    EXPECT_LT(ParseMessage(Buffer(packed), 0, &code, &read, &kind), 0);
}

TEST(PipeProtocol, AFailedParseNeverReportsAKindItDidNotRead)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        HRESULT result;
        uint32_t kind;
    };
    // Declares 28 bytes but holds 20. ParseMessage reports no kind here, whereas a complete
    // 12-byte message with no room for its record fails with its kind reported.
    Bytes incomplete = Header(28, PipeMessageSet, ValuesCommand);
    incomplete.resize(20);
    for (const auto& [what, bytes, result, kind] : std::vector<Case>{
             {"shorter than a header", Bytes{28, 0, 0}, E_FAIL, PipeMessageInvalid},
             {"incomplete", incomplete, E_FAIL, PipeMessageInvalid},
             {"kind 3", Header(12, 3, ValuesCommand), E_FAIL, PipeMessageInvalid},
             {"no room for a record", Header(12, PipeMessageSet, ValuesCommand), E_FAIL, PipeMessageSet},
         })
    {
        // 77 is no kind used here, so a parse that leaves the output untouched is caught.
        uint32_t gotKind = 77;
        int32_t code = 0;
        VX::Variant value;
        EXPECT_EQ(ParseMessage(Buffer(bytes), 0, &code, &value, &gotKind), result) << what;
        EXPECT_EQ(gotKind, kind) << what;
    }
    uint32_t kind = 77;
    VX::Variant value;
    EXPECT_EQ(ParseMessage(nullptr, 0, nullptr, &value, &kind), E_INVALIDARG);
    EXPECT_EQ(kind, static_cast<uint32_t>(PipeMessageInvalid));
    EXPECT_EQ(ParseMessage(Buffer(Header(12, 0, 0)), 13, nullptr, &value, &kind), E_FAIL) << "past the end";
}

TEST(PipeProtocol, PipeNamesReplaceTheCharactersNamesCannotHold)
{
    VX::StringW id(u"DeviceID\\/:*?\"<>|&;,^()x");
    EXPECT_TRUE(SanitiseDeviceId(id) == u"DeviceID_______________x");
    // The same id gives two names that differ only in the S or N before it, which keeps requests
    // and notifications on separate pipes.
    EXPECT_TRUE(RequestPipeName(u"DeviceIDab:") == u"\\\\.\\pipe\\SDeviceIDab_");
    EXPECT_TRUE(NotificationPipeName(u"DeviceIDab:") == u"\\\\.\\pipe\\NDeviceIDab_");
}

// Reading whole messages from a real pipe, written in pieces or as the peer pleases.
class PipeMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server end must exist before the client can open it. One instance is allowed under
        // this fixed name, so TearDown has to close it before the next test's SetUp.
        server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096,
                                  0, nullptr);
        client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        // A client handle starts in byte-read mode, so message mode has to be set after opening.
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(client);
        CloseHandle(server);
    }

    // Writes the bytes as one pipe message without WritePipeMessage, so malformed lengths reach
    // the reader unchanged.
    void Send(const Bytes& bytes)
    {
        DWORD written;
        ASSERT_TRUE(WriteFile(client, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }

    static constexpr WCHAR kName[] = u"\\\\.\\pipe\\Messages";
    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE client = INVALID_HANDLE_VALUE;
    VX::RCPtr<VX::LIBuffer> received;
};

TEST_F(PipeMessages, ALongMessageWrittenInPiecesIsReadWhole)
{
    VX::Variant blob;
    // Leaves room for the 24 bytes of header and record fields, making the message exactly 70000
    // bytes, far beyond the 4096-byte pipe buffers.
    Bytes payload(70000 - 24);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    blob.SetBytes(payload.data(), static_cast<uint32_t>(payload.size()));
    VX::RCPtr<VX::LIBuffer> message;
    ASSERT_EQ(BuildSetMessage(ValuesCommand, blob, message), 70000);
    ASSERT_TRUE(WritePipeMessage(client, message));
    ASSERT_TRUE(ReadPipeMessage(server, received));
    EXPECT_EQ(Of(received), Of(message));

    // Two messages packed into one write: the first is read, with what follows it.
    BuildGetMessage(-3, VX::Variant(), message);
    Bytes two = Of(message);
    two.insert(two.end(), two.begin(), two.end());
    Send(two);
    ASSERT_TRUE(ReadPipeMessage(server, received));
    EXPECT_EQ(Of(received), two);
}

TEST_F(PipeMessages, MalformedLengthsEndTheReading)
{
    // Length 4 passes the header parser when it stands alone but is refused here, 11 is one short
    // of a header, and the last is one above the maximum.
    for (uint32_t length : {4u, 11u, kMaxPipeMessageLength + 1})
    {
        Bytes bytes = Header(length, PipeMessageGet, -3);
        Send(bytes);
        EXPECT_FALSE(ReadPipeMessage(server, received)) << length;
    }
    // Pieces that run past the length their first piece declared.
    Bytes first = Header(5000, PipeMessageSet, -6);
    // The first piece leaves 904 of the 5000 declared bytes to come; the second brings 2000, for
    // 6096 in all.
    first.resize(4096);
    Send(first);
    Send(Bytes(2000));
    EXPECT_FALSE(ReadPipeMessage(server, received));
}
}
