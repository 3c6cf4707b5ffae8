#pragma once
// VX::Variant: the tagged value of the whole system (parameter values and indexes, device
// identifiers, registry values, pipe payloads). Small values live inline; byte blocks,
// strings and packed lists on the heap, owned by the value. Getters convert between the types
// and never fail: what cannot be converted reads as 0, false or null.
//
// The layout is shared by every program and library that passes variants to another by
// pointer, so it is pinned below. All storage goes through the virtual AllocateStorage and
// FreeStorage, so a value received from another library is allocated and freed by the
// library that constructed it.
//
// Types 12 and 13 refer to bytes the value does not own (a payload wrapped for the time of
// one call): copying copies the reference, destroying frees nothing.
//
// Serialised form (VariantRecord): u32 record length (12 + payload), u32 format (1), u32 type,
// payload; a list (VariantList, type 16) is such records back to back. A value is used by
// one thread at a time.
#include "Platform/Base/WinDef.h"

#include <cstdint>

namespace VX
{
class LIBuffer;
template <class T>
class RCPtr;
class VariantEx;

namespace VariantType
{
enum : uint32_t
{
    Empty = 0,
    Bool = 1,
    Int8 = 2,
    UInt8 = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Float = 8,
    Double = 9,
    Int64 = 10,
    UInt64 = 11,
    BorrowedBytes = 12, // not owned; GetBlob answers it
    BorrowedData = 13,  // not owned; GetBlob does not answer it
    Bytes = 14,
    String = 15, // UTF-8 with its terminating zero
    List = 16,   // VariantRecords back to back
    Last = List,
};
}

class Variant
{
public:
    Variant() = default;
    // An int32 value (type 6).
    explicit Variant(int32_t value);
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    virtual ~Variant();

    virtual bool GetBool() const;
    virtual int8_t GetInt8() const;
    virtual int16_t GetInt16() const;
    virtual int32_t GetInt32() const;
    virtual int64_t GetInt64() const;
    virtual uint8_t GetUInt8() const;
    virtual uint16_t GetUInt16() const;
    virtual uint32_t GetUInt32() const;
    virtual uint64_t GetUInt64() const;
    virtual float GetFloat() const;
    virtual double GetDouble() const;
    // The value's bytes and their count: the inline payload for types 1-11 (1, 2, 4 or 8
    // bytes), the data for 12-16; null and 0 for an empty value.
    virtual const void* GetData(uint32_t& size) const;
    // As GetData, but null and 0 for types 13 and 16.
    virtual const void* GetBlob(uint32_t& size) const;
    // The UTF-8 text of a string (type 15), else null.
    virtual const char* GetStringPtr() const;
    // Storage for the value's data; allocation failures raise std::bad_alloc.
    virtual void* AllocateStorage(uint32_t bytes);
    virtual void FreeStorage(void* data);

    uint32_t GetType() const { return mType; }
    uint32_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mType == VariantType::Empty; }

    // Releases owned data; the value becomes empty.
    void Clear();
    // A copy of `other`: owned data is copied, borrowed data is referred to again. The new
    // type. Should storage not be had, the value stays empty.
    uint32_t Assign(const Variant& other);

    void SetBool(bool value);
    void SetInt8(int8_t value);
    void SetUInt8(uint8_t value);
    void SetInt16(int16_t value);
    void SetUInt16(uint16_t value);
    void SetInt32(int32_t value);
    void SetUInt32(uint32_t value);
    void SetFloat(float value);
    void SetDouble(double value);
    void SetInt64(int64_t value);
    void SetUInt64(uint64_t value);
    // A copy of the bytes (type 14).
    void SetBytes(const void* data, uint32_t size);
    // A copy of the UTF-8 text with its zero (type 15); 15.
    uint32_t SetString(const char* text);
    // References to bytes that stay the caller's: type 12 (GetBlob answers it) or 13.
    void SetBorrowedBytes(const void* data, uint32_t size);
    void SetBorrowedData(const void* data, uint32_t size);

    // Lists (type 16). The item count: records counted from the start while each has a
    // length of at least 12 that stays within the data; 0 for any other type.
    uint32_t GetArraySize() const;
    // Empties `out`, then reads item `index` into it: 0; -1 when this is no list or has no
    // such item; the record reader's failure when the item does not decode.
    int32_t GetArrayElement(uint32_t index, Variant& out) const;
    // Replaces the value by a list of one record per item (an empty list for none); 16.
    uint32_t SetArray(const Variant* items, uint32_t count);
    uint32_t SetArray(const VariantEx* items, uint32_t count);
    uint32_t SetArray(const Variant* const* items, uint32_t count);

    // Reads one record into this value (see DeserializeVariant).
    HRESULT Deserialize(const void* record, uint32_t available);
    // Writes this value as one record at `offset` of `buffer` (made when null), growing it to
    // hold the record. The record length, or E_FAIL for a borrowed value without bytes or a
    // record past the buffer's reach.
    int32_t Serialize(RCPtr<LIBuffer>& buffer, uint32_t offset) const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }
    // A total order: empty first, numbers by value, blocks and strings by size then bytes,
    // lists item by item.
    bool operator<(const Variant& other) const;

protected:
    // Every setter starts here: owned data released, payload, size and type zeroed.
    void Reset();
    const uint8_t* Payload() const { return mPayload; }
    const uint8_t* DataPointer() const;
    // The inline value's bits, zero-extended to 64.
    uint64_t PayloadBits() const;
    void SetInline(uint32_t type, const void* value, uint32_t bytes);
    void SetOwned(uint32_t type, const void* data, uint32_t size);
    void SetBorrowed(uint32_t type, const void* data, uint32_t size);

private:
    friend HRESULT DeserializeVariant(Variant& target, const void* record, uint32_t available);
    friend struct VariantView;
    template <class Item>
    uint32_t SetArrayOf(uint32_t count, Item item);

    alignas(8) uint8_t mPayload[8] = {}; // inline value in its low bytes, or the data pointer
    uint32_t mSize = 0;                  // bytes of data for types 12 to 16, else 0
    uint32_t mType = VariantType::Empty;
};

static_assert(sizeof(void*) == 8, "the shared layout below is the 64-bit one");
static_assert(sizeof(Variant) == 24, "virtual table, payload, size, type");

// Reads the record at `record`, of which `available` bytes may be read, into `target`: 0 or
// E_FAIL. A record that is too short for its header, claims more bytes than are available or
// fewer than its header, or has an unknown format or type leaves the target as it was; a
// scalar of the wrong payload size leaves it empty. Format 0 records (older type numbering)
// are read too. Borrowed types are read into an owned block (type 14), with E_FAIL.
HRESULT DeserializeVariant(Variant& target, const void* record, uint32_t available);
}
