#pragma once
// The protocol between a device's server and its clients. A client reaches the server of one
// device instance over two named pipes: the request pipe S, on which it writes requests and
// reads the answers to its Gets, and the notification pipe N, on which the server writes
// notifications. Every message is a 12-byte header (length of the whole message, kind, code)
// followed by one VariantRecord; a message is written in pieces of at most 4096 bytes, each
// a pipe message of its own, and the reader puts them together by the header's length.
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

struct PipeMessageHeader
{
    uint32_t length; // the whole message, header included
    uint32_t kind;   // PipeMessageKind
    int32_t code;    // a PipeCommand, or a parameter id
};
static_assert(sizeof(PipeMessageHeader) == 12, "the header is three little-endian words");

enum PipeMessageKind : uint32_t
{
    PipeMessageSet = 0,
    PipeMessageRequest = 1,
    PipeMessageGet = 2,
    PipeMessageInvalid = 3, // 3 and above
};

enum PipeCommand : int32_t
{
    RangesCommand = -5,      // VX::ParamRanges
    ValuesCommand = -6,      // VX::ParamValues
    DescriptorsCommand = -7, // VX::ParamDescriptors
};

constexpr uint32_t kPipeMessageHeaderSize = sizeof(PipeMessageHeader);
// The largest single WriteFile on either pipe.
constexpr uint32_t kPipeWritePieceSize = 4096;
// A reader refuses a message that declares more: nothing the protocol carries comes near it.
constexpr uint32_t kMaxPipeMessageLength = 1024 * 1024;
// The ids one Request or Get of ranges covers at most, however many the ranges name.
constexpr uint32_t kMaxRangeIds = 4096;

// The id with each of \ / : * ? " < > | & ; , ^ ( ) replaced by '_': what names the server's
// pipes and its mutex.
VX::StringW SanitiseDeviceId(const VX::StringW& idString);
// "\\.\pipe\S" and "\\.\pipe\N" followed by the sanitised id.
VX::StringW RequestPipeName(const VX::StringW& idString);
VX::StringW NotificationPipeName(const VX::StringW& idString);

// The header at `offset` of `size` bytes: kind starts as PipeMessageInvalid, code as -1,
// length as 0. E_FAIL for fewer than 4 bytes, fewer than 12 (unless the length is 4, the end
// marker of packed messages, which reads as status 0 with an invalid kind), or a kind of 3 or
// above; then 1 when the buffer holds less than the message (incomplete), else 0.
HRESULT ParseMessageHeader(const void* buffer, uint32_t size, uint32_t offset, uint32_t& kind, int32_t& code,
                           uint32_t& length);
// The message at `offset` of `buffer`: its length, with its kind, code and record. The kind
// reads PipeMessageInvalid unless the message's kind field was read and is valid, so a failed
// parse never reports a kind. E_INVALIDARG without a buffer or a value to read into; E_FAIL
// for an incomplete message (fewer bytes than its header, or than its length), an invalid
// kind, or no room for a record; else the record reader's failure. The record may not reach
// past its message. `code` and `kind` may be null.
HRESULT ParseMessage(const VX::RCPtr<VX::LIBuffer>& buffer, uint32_t offset, int32_t* code, VX::Variant* value,
                     uint32_t* kind);

// Makes `message` (created when null) one message of the kind and code holding `value`'s
// record: its length, or E_FAIL when the value cannot be written.
HRESULT BuildPipeMessage(uint32_t kind, int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message);
HRESULT BuildSetMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message);
HRESULT BuildRequestMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message);
HRESULT BuildGetMessage(int32_t code, const VX::Variant& value, VX::RCPtr<VX::LIBuffer>& message);
// The server's answer and notification: kind Set, code ValuesCommand, the values as a
// VX::ParamValues list in their order; no values give an empty record (a 24-byte message).
HRESULT WriteValuesReply(const VX::Array<VX::ParamValue>& values, VX::RCPtr<VX::LIBuffer>& message);
// Whether a device's answer counts as true: anything but false, a zero number, a string of at
// most its terminator, an empty block or list, or an empty value.
bool IsTrueAnswer(const VX::Variant& value);

// Writes the message with WriteFile calls of at most kPipeWritePieceSize bytes, stopping at
// the first that fails or falls short: true when all of it was written.
bool WritePipeMessage(HANDLE pipe, const void* data, uint32_t length);
bool WritePipeMessage(HANDLE pipe, const VX::RCPtr<VX::LIBuffer>& message);
// Reads one whole message into `message` (created when null; its length becomes the bytes
// received, the first message's pieces put together). False when the pipe fails or ends, or
// the message is malformed: a length below 12 or above kMaxPipeMessageLength, or pieces that
// run past the declared length. Bytes after the message in its last piece are kept, as a
// sender that packed two messages into one write sent them.
bool ReadPipeMessage(HANDLE pipe, VX::RCPtr<VX::LIBuffer>& message);
