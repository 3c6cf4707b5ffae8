/*
 * Turns kinds, codes and Variants into length-prefixed messages, moves them over a pipe in pieces,
 * and takes them apart again. The Build functions all end in BuildPipeMessage, which lays the
 * record down first and the header last, and WritePipeMessage cuts the result up. On the other
 * side ReadPipeMessage joins the pieces and checks only the declared length; kind and record are
 * checked by the parse functions afterwards. Nothing is shared between calls but the caller's
 * buffer, which is reused when one is passed in.
 */
#include "Tesslink/Common/PipeProtocol.h"

#include "Platform/Files/FileIo.h"
#include "Platform/Core/WinError.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t ReadU32(const uint8_t* at)
{
    // Each byte is widened before its shift, so the result depends on neither the host's byte
    // order nor alignment: 18 01 00 00 (hex) reads as 280.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void WriteU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint32_t kEndMarkerLength = 4;

VX::StringW PipeName(const char16_t* prefix, const VX::StringW& idString)
{
    VX::StringW name(prefix);
    name += SanitiseDeviceId(idString);
    return name;
}
}

VX::StringW SanitiseDeviceId(const VX::StringW& idString)
{
    // Works on a copy, one character for one, so the length stays the same and ids such as "a/b"
    // and "a:b" both become "a_b".
    VX::StringW sanitised = idString;
    sanitised.ReplaceChars(u"\\/:*?\"<>|&;,^()", u'_');
    return sanitised;
}

VX::StringW RequestPipeName(const VX::StringW& idString)
{
    return PipeName(u"\\\\.\\pipe\\S", idString);
}

VX::StringW NotificationPipeName(const VX::StringW& idString)
{
    return PipeName(u"\\\\.\\pipe\\N", idString);
}

HRESULT ParseMessageHeader(const void* buffer, uint32_t size, uint32_t offset, uint32_t& kind, int32_t& code,
                           uint32_t& length)
{
    kind = PipeMessageInvalid;
    code = -1;
    length = 0;
    const auto* at = static_cast<const uint8_t*>(buffer) + offset;
    // The offset is compared first because size - offset is unsigned and would wrap for an offset
    // past the end.
    if (!buffer || offset > size || size - offset < 4)
        return E_FAIL;
    length = ReadU32(at);
    // Has to precede the 12-byte check: an end marker is only its own length word, so it may be
    // the last 4 bytes of the buffer.
    if (length == kEndMarkerLength)
        return S_OK;
    if (size - offset < kPipeMessageHeaderSize)
        return E_FAIL;
    kind = ReadU32(at + 4);
    if (kind >= PipeMessageInvalid)
        return E_FAIL;
    code = static_cast<int32_t>(ReadU32(at + 8));
    // By now kind, code and length are all filled in, so a caller given 1 can tell how much is
    // missing: 4096 bytes held of a declared 5000 leave 904 to come.
    return size - offset < length ? 1 : S_OK;
}

HRESULT ParseMessage(const VX::RCPtr<VX::LIBuffer>& buffer, uint32_t offset, int32_t* code, VX::Variant* value,
                     uint32_t* kind)
{
    if (kind)
        *kind = PipeMessageInvalid;
    if (!buffer || !value)
        return E_INVALIDARG;
    const uint32_t size = buffer->GetLength();
    if (offset > size || size - offset < kPipeMessageHeaderSize)
        return E_FAIL;
    const auto* at = static_cast<const uint8_t*>(buffer->GetData()) + offset;
    const uint32_t length = ReadU32(at);
    if (size - offset < length)
        return E_FAIL;
    const uint32_t messageKind = ReadU32(at + 4);
    if (messageKind >= PipeMessageInvalid)
        return E_FAIL;
    if (kind)
        *kind = messageKind;
    if (code)
        *code = static_cast<int32_t>(ReadU32(at + 8));
    // The smallest message accepted here is 16 bytes. Kind and code have already been handed out
    // when this fails.
    if (length < kPipeMessageHeaderSize + 4)
        return E_FAIL;
    HRESULT read = VX::DeserializeVariant(*value, at + kPipeMessageHeaderSize, length - kPipeMessageHeaderSize);
    // Success is a positive length, not S_OK, so callers test for a negative result; adding it to
    // the offset gives the start of whatever follows in the buffer.
    return read < 0 ? read : static_cast<HRESULT>(length);
}

HRESULT BuildPipeMessage(uint32_t kind, int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message)
{
    if (!message)
        message = VX::LMessageBuffer::Create(kPipeMessageHeaderSize, /*zeroFill*/ false);
    message->Allocate(kPipeMessageHeaderSize);
    // The record goes in behind space left for the header, whose length field is unknown until the
    // record's size is returned: a 12-byte record makes a 24-byte message.
    int32_t record = value.Serialize(message, kPipeMessageHeaderSize);
    if (record < 0)
        return record;
    uint32_t length = kPipeMessageHeaderSize + static_cast<uint32_t>(record);
    message->SetLength(length);
    // Fetched after the last resize, since a pointer taken earlier could be left behind if the
    // storage moved.
    auto* header = static_cast<uint8_t*>(message->GetData());
    WriteU32(header, length);
    WriteU32(header + 4, kind);
    WriteU32(header + 8, static_cast<uint32_t>(code));
    return static_cast<HRESULT>(length);
}

HRESULT BuildSetMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message)
{
    return BuildPipeMessage(PipeMessageSet, code, value, message);
}

HRESULT BuildRequestMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message)
{
    return BuildPipeMessage(PipeMessageRequest, code, value, message);
}

HRESULT BuildGetMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message)
{
    return BuildPipeMessage(PipeMessageGet, code, value, message);
}

HRESULT WriteValuesReply(const VX::Array<VX::ParamValue>& values, VX::RCPtr<VX::LIBuffer>& message)
{
    VX::ParamValues list;
    if (values.GetCount() == 0)
        return BuildPipeMessage(PipeMessageSet, ValuesCommand, VX::Variant(), message);
    list.SetFromArray(values.GetData(), values.GetCount());
    return BuildPipeMessage(PipeMessageSet, ValuesCommand, list, message);
}

bool WritePipeMessage(HANDLE pipe, const void* data, uint32_t length)
{
    const auto* at = static_cast<const uint8_t*>(data);
    // A message of 10000 bytes goes out as 4096, 4096 and 1808. A failure part way leaves the
    // earlier pieces sent, and a length of 0 writes nothing and returns true.
    for (uint32_t done = 0; done < length;)
    {
        DWORD piece = std::min(length - done, kPipeWritePieceSize);
        DWORD written = 0;
        if (!WriteFile(pipe, at + done, piece, &written, nullptr) || written != piece)
            return false;
        done += piece;
    }
    return true;
}

bool WritePipeMessage(HANDLE pipe, const VX::RCPtr<VX::LIBuffer>& message)
{
    return message && WritePipeMessage(pipe, message->GetData(), message->GetLength());
}

bool ReadPipeMessage(HANDLE pipe, VX::RCPtr<VX::LIBuffer>& message)
{
    if (!message)
        message = VX::LMessageBuffer::Create(kPipeWritePieceSize, /*zeroFill*/ false);
    message->Allocate(kPipeWritePieceSize);
    uint32_t received = 0;
    uint32_t declared = 0; // 0 until the first 4 bytes are in
    bool firstPiece = true;
    for (;;)
    {
        auto* data = static_cast<uint8_t*>(message->GetData());
        DWORD read = 0;
        BOOL whole = ReadFile(pipe, data + received, message->GetLength() - received, &read, nullptr);
        // ERROR_MORE_DATA is not a failure here: the piece was larger than the room offered, and
        // the next read continues it.
        if (!whole && GetLastError() != ERROR_MORE_DATA)
            return false;
        if (whole && read == 0)
            return false;
        received += read;
        if (!declared && received >= 4)
        {
            // A valid length is at least 12, so 0 can stand for "not yet known". The range is
            // checked before the length is used to size the buffer.
            declared = ReadU32(data);
            if (declared < kPipeMessageHeaderSize || declared > kMaxPipeMessageLength)
                return false;
        }
        uint32_t wanted;
        if (!whole)
        {
            // The piece goes on. Only the first may hold more than the message (two messages
            // packed into one write); a later one may not run past the declared length.
            if (!firstPiece && received >= declared)
                return false;
            // A first piece of 5000 bytes declaring 300 fills 4096, grows the room to 8192 and
            // takes the other 904. For later pieces the room ends at the declared length, so an
            // overrun shows up as more data with the message already full.
            wanted = firstPiece ? std::max(declared, received + kPipeWritePieceSize) : declared;
            if (wanted > kMaxPipeMessageLength)
                return false;
        }
        else
        {
            firstPiece = false;
            if (declared && received >= declared)
            {
                message->SetLength(received);
                return true;
            }
            // More pieces to come: room for them.
            wanted = declared ? declared : received + kPipeWritePieceSize;
        }
        // The buffer only grows inside the loop, and the next pass fetches its data pointer again.
        if (wanted > message->GetLength())
            message->SetLength(wanted);
    }
}

// Whether an answer counts as true: anything but false, a zero number, a string of at most its
// terminator, an empty block or list, or an empty value.
bool IsTrueAnswer(const VX::Variant& value)
{
    switch (value.GetType())
    {
    case VX::VariantType::Empty:
        return false;
    case VX::VariantType::Float:
    case VX::VariantType::Double:
        return value.GetDouble() != 0.0;
    case VX::VariantType::String:
        // The size includes the terminator, and the text is not read as a number: "0" has size 2
        // and counts as true.
        return value.GetSize() > 1;
    case VX::VariantType::Bytes:
    case VX::VariantType::List:
    case VX::VariantType::BorrowedBytes:
    case VX::VariantType::BorrowedData:
        return value.GetSize() > 0;
    default:
        return value.GetUInt64() != 0;
    }
}
