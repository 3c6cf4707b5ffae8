// The serialised form of variants: one value as a VariantRecord, a list as records back to
// back. Records arrive from other processes (pipe messages, the registry), so every length is
// checked against the bytes at hand before it is used, with sums that cannot overflow.
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"
#include "ZIZizuzorir/Utilities/Storage/VariantView.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VX
{
static_assert(std::endian::native == std::endian::little, "records are little-endian, as this machine is");

namespace
{
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kFormat = 1;
constexpr uint32_t kOlderFormat = 0;

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteU32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, 4);
}

// Older records number their types differently.
bool MapOlderType(uint32_t older, uint32_t& type)
{
    static const uint32_t map[] = {VariantType::Empty,         VariantType::Bool,         VariantType::Int32,
                                   VariantType::Int64,         VariantType::Float,        VariantType::Double,
                                   VariantType::BorrowedBytes, VariantType::BorrowedData, VariantType::Bytes,
                                   VariantType::String,        VariantType::List};
    if (older >= sizeof map / sizeof map[0])
        return false;
    type = map[older];
    return true;
}

uint32_t ScalarWidth(uint32_t type)
{
    if (type >= VariantType::Bool && type <= VariantType::UInt8)
        return 1;
    if (type == VariantType::Int16 || type == VariantType::UInt16)
        return 2;
    if (type >= VariantType::Int32 && type <= VariantType::Float)
        return 4;
    if (type >= VariantType::Double && type <= VariantType::UInt64)
        return 8;
    return 0;
}

// A borrowed value whose reference holds no bytes: it has nothing to write.
bool IsEmptyReference(const Variant& value)
{
    uint32_t size;
    const void* data = value.GetData(size);
    uint32_t type = value.GetType();
    return (type == VariantType::BorrowedBytes || type == VariantType::BorrowedData) && (!data || size == 0);
}

// The payload a value writes: its data, or nothing for a borrowed value without bytes, which
// is written as an empty record.
const void* RecordPayload(const Variant& value, uint32_t& type, uint32_t& size)
{
    type = value.GetType();
    const void* data = value.GetData(size);
    if (IsEmptyReference(value))
    {
        type = VariantType::Empty;
        size = 0;
        return nullptr;
    }
    if (!data)
        size = 0;
    return data;
}

void WriteRecord(uint8_t* at, uint32_t type, const void* payload, uint32_t size)
{
    WriteU32(at, kHeaderSize + size);
    WriteU32(at + 4, kFormat);
    WriteU32(at + 8, type);
    if (size)
        std::memcpy(at + kHeaderSize, payload, size);
}

// The length of the record at `offset` when it is one: at least a header long and within the
// block; 0 ends the walk.
uint32_t RecordLengthAt(const uint8_t* data, uint32_t size, uint32_t offset)
{
    if (offset >= size || size - offset <= 4)
        return 0;
    uint32_t length = ReadU32(data + offset);
    if (length < kHeaderSize || length > size - offset)
        return 0;
    return length;
}
}

HRESULT ReadVariantRecord(const void* record, uint32_t available, VariantView& view, bool& read)
{
    view = VariantView();
    read = false;
    if (!record || available < kHeaderSize)
        return E_FAIL;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint32_t length = ReadU32(bytes);
    if (length > available || length < kHeaderSize)
        return E_FAIL;
    const uint32_t format = ReadU32(bytes + 4);
    uint32_t type = ReadU32(bytes + 8);
    if (format == kFormat)
    {
        if (type > VariantType::Last)
            return E_FAIL;
    }
    else if (format != kOlderFormat || !MapOlderType(type, type))
    {
        return E_FAIL;
    }
    const uint32_t payloadSize = length - kHeaderSize;
    const uint8_t* payload = bytes + kHeaderSize;
    if (payloadSize == 0)
    {
        // An empty byte buffer is written as a record without a payload, as an empty list is.
        if (type != VariantType::Empty && type != VariantType::List && type != VariantType::Bytes)
            return E_FAIL;
        read = true;
        view.type = type;
        return S_OK;
    }
    if (type == VariantType::Empty)
        return E_FAIL;

    read = true;
    if (uint32_t width = ScalarWidth(type))
    {
        // A scalar of the wrong size leaves its target empty.
        if (payloadSize != width)
            return E_FAIL;
        view.type = type;
        std::memcpy(&view.bits, payload, width);
        return S_OK;
    }
    view.data = payload;
    if (type == VariantType::String)
    {
        // The text ends at its zero, or at the record's end when it has none.
        uint32_t textLength = 0;
        while (textLength < payloadSize && payload[textLength])
            ++textLength;
        view.type = VariantType::String;
        view.size = textLength + 1;
        view.stored = textLength;
        return S_OK;
    }
    // Borrowed bytes cannot cross a process: they arrive as an owned copy.
    view.type = type == VariantType::List ? VariantType::List : VariantType::Bytes;
    view.size = payloadSize;
    view.stored = payloadSize;
    return view.type == type ? S_OK : E_FAIL;
}

HRESULT DeserializeVariant(Variant& target, const void* record, uint32_t available)
{
    if (!record)
        return E_FAIL;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const bool owned = target.mType > VariantType::BorrowedData && target.mType <= VariantType::Last;
    const uint8_t* own = owned ? target.DataPointer() : nullptr;
    if (own && bytes >= own && bytes < own + target.mSize)
    {
        // The record lies in the target's own data, which is released before it is read.
        Variant holder(target);
        uint32_t skipped = static_cast<uint32_t>(bytes - own);
        return DeserializeVariant(target, holder.DataPointer() + skipped, std::min(available, target.mSize - skipped));
    }
    VariantView view;
    bool read;
    HRESULT result = ReadVariantRecord(record, available, view, read);
    if (!read)
        return E_FAIL;
    view.CopyTo(target);
    // A text whose storage could not be had leaves the target empty.
    return target.mType == view.type ? result : E_FAIL;
}

VariantView VariantView::Of(const Variant& value)
{
    VariantView view;
    view.type = value.mType;
    if (value.mType >= VariantType::BorrowedBytes && value.mType <= VariantType::Last)
    {
        view.data = value.DataPointer();
        view.size = value.mSize;
        view.stored = value.mSize;
    }
    else
    {
        view.bits = value.PayloadBits();
    }
    return view;
}

Variant VariantView::Scalar() const
{
    Variant scalar;
    if (uint32_t width = ScalarWidth(type))
        scalar.SetInline(type, &bits, width);
    return scalar;
}

void VariantView::CopyTo(Variant& target) const
{
    target.Reset();
    if (uint32_t width = ScalarWidth(type))
    {
        target.SetInline(type, &bits, width);
        return;
    }
    if (type == VariantType::String)
    {
        auto* storage = static_cast<uint8_t*>(target.AllocateStorage(size));
        if (!storage)
            return;
        std::memcpy(storage, data, stored);
        std::memset(storage + stored, 0, size - stored);
        std::memcpy(target.mPayload, &storage, sizeof storage);
        target.mSize = size;
        target.mType = type;
        return;
    }
    if (type == VariantType::Bytes || type == VariantType::List)
    {
        target.SetOwned(type, data, size);
        return;
    }
    if (type == VariantType::BorrowedBytes || type == VariantType::BorrowedData)
    {
        target.SetBorrowed(type, data, size);
        return;
    }
    target.mType = type;
}

VariantListCursor::VariantListCursor(const Variant& list) : VariantListCursor(VariantView::Of(list)) {}

VariantListCursor::VariantListCursor(const VariantView& list)
{
    if (list.type == VariantType::List && list.size > 4 && list.data)
    {
        mData = list.data;
        mSize = list.size;
    }
}

bool VariantListCursor::NextRecord(const uint8_t*& record, uint32_t& length)
{
    length = RecordLengthAt(mData, mSize, mOffset);
    if (length == 0)
        return false;
    record = mData + mOffset;
    mOffset += length;
    return true;
}

bool VariantListCursor::Next(VariantView& item, HRESULT* result)
{
    const uint8_t* record;
    uint32_t length;
    if (!NextRecord(record, length))
        return false;
    bool read;
    HRESULT status = ReadVariantRecord(record, length, item, read);
    if (result)
        *result = status;
    return true;
}

bool VariantListCursor::Next(Variant& item, HRESULT* result)
{
    VariantView view;
    HRESULT status;
    if (!Next(view, &status))
        return false;
    view.CopyTo(item);
    if (result)
        *result = item.GetType() == view.type ? status : E_FAIL;
    return true;
}

uint32_t VariantListCursor::Skip(uint32_t count)
{
    const uint8_t* record;
    uint32_t length;
    uint32_t skipped = 0;
    while (skipped < count && NextRecord(record, length))
        ++skipped;
    return skipped;
}

HRESULT Variant::Deserialize(const void* record, uint32_t available)
{
    return DeserializeVariant(*this, record, available);
}

int32_t Variant::Serialize(RCPtr<LIBuffer>& buffer, uint32_t offset) const
{
    if (IsEmptyReference(*this))
        return E_FAIL;
    uint32_t type;
    uint32_t size;
    const void* payload = RecordPayload(*this, type, size);
    uint64_t end = uint64_t{offset} + kHeaderSize + size;
    if (end > INT32_MAX)
        return E_FAIL;
    if (!buffer)
        buffer = LTextBuffer::Create(static_cast<uint32_t>(end), 0, /*zeroFill*/ true);
    else if (buffer->GetLength() < end)
        buffer->SetLength(static_cast<uint32_t>(end));
    WriteRecord(static_cast<uint8_t*>(buffer->GetData()) + offset, type, payload, size);
    return static_cast<int32_t>(kHeaderSize + size);
}

uint32_t Variant::GetArraySize() const
{
    VariantListCursor items(*this);
    return items.Skip(UINT32_MAX);
}

int32_t Variant::GetArrayElement(uint32_t index, Variant& out) const
{
    if (&out == this)
    {
        Variant list(*this);
        return list.GetArrayElement(index, out);
    }
    out.Clear();
    VariantListCursor items(*this);
    if (items.Skip(index) != index)
        return -1;
    HRESULT result;
    return items.Next(out, &result) ? result : -1;
}

template <class Item>
uint32_t Variant::SetArrayOf(uint32_t count, Item item)
{
    // An item may be this very value (a list wrapped in a list): it is read from a copy,
    // since this value's data goes before the new list is written.
    Variant self;
    const Variant empty;
    auto at = [&](uint32_t i) -> const Variant& {
        const Variant* value = item(i);
        if (value == this)
        {
            if (self.IsEmpty() && !IsEmpty())
                self.Assign(*this);
            return self;
        }
        return value ? *value : empty;
    };
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t type;
        uint32_t size;
        RecordPayload(at(i), type, size);
        total += kHeaderSize + uint64_t{size};
    }
    Reset();
    if (count == 0)
    {
        mType = VariantType::List;
        return mType;
    }
    if (total > INT32_MAX)
        throw std::bad_alloc();
    // One allocation for the whole list.
    auto* storage = static_cast<uint8_t*>(AllocateStorage(static_cast<uint32_t>(total)));
    if (!storage)
        return mType;
    uint8_t* to = storage;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t type;
        uint32_t size;
        const void* payload = RecordPayload(at(i), type, size);
        WriteRecord(to, type, payload, size);
        to += kHeaderSize + size;
    }
    std::memcpy(mPayload, &storage, sizeof storage);
    mSize = static_cast<uint32_t>(total);
    mType = VariantType::List;
    return mType;
}

uint32_t Variant::SetArray(const Variant* items, uint32_t count)
{
    return SetArrayOf(items ? count : 0, [items](uint32_t i) { return items + i; });
}

uint32_t Variant::SetArray(const VariantEx* items, uint32_t count)
{
    return SetArrayOf(items ? count : 0, [items](uint32_t i) -> const Variant* { return items + i; });
}

uint32_t Variant::SetArray(const Variant* const* items, uint32_t count)
{
    return SetArrayOf(items ? count : 0, [items](uint32_t i) { return items[i]; });
}
}
