#pragma once
// VX::VariantEx: the variant used inside programs. Its data lives in a counted buffer, so a
// text view that shares the buffer stays valid after the value changes; it reads strings as
// numbers and booleans ("True" in any case is true; "12abc" is 12) and gives every value a
// text form. The plain Variant is what crosses the client library's boundary.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

namespace VX
{
template <class T>
class Array;

class VariantEx : public Variant, public IStringable
{
public:
    VariantEx();
    VariantEx(const VariantEx& other);
    explicit VariantEx(const Variant& other);
    // A bool (type 1), an int32 (type 6), an int64 (type 10), or a wide string kept as UTF-8
    // (type 15).
    explicit VariantEx(bool value);
    explicit VariantEx(int32_t value);
    explicit VariantEx(int64_t value);
    explicit VariantEx(const StringW& text);
    VariantEx& operator=(const VariantEx& other);
    VariantEx& operator=(const Variant& other);
    ~VariantEx() override;

    bool GetBool() const override;
    int8_t GetInt8() const override;
    int16_t GetInt16() const override;
    int32_t GetInt32() const override;
    int64_t GetInt64() const override;
    uint8_t GetUInt8() const override;
    uint16_t GetUInt16() const override;
    uint32_t GetUInt32() const override;
    uint64_t GetUInt64() const override;
    float GetFloat() const override;
    double GetDouble() const override;
    // A new zero-filled counted buffer becomes the storage, releasing the previous one.
    void* AllocateStorage(uint32_t bytes) override;
    void FreeStorage(void* data) override;
    // A list's text form at nesting `depth`; for any other type ToString.
    virtual StringW GetString(int32_t depth) const;

    using Variant::SetString;
    // A copy of the string's whole buffer (text and zero) as a string value; 15.
    uint32_t SetString(const StringA& text);

    // The value as text: "<empty>", "true", "-1 (0xFFFFFFFF)", "FF", the string's text,
    // a list's items one per line...
    StringW ToString(int32_t depth) const;
    StringW ToString() const override;

private:
    ConstRCPtr<LIBuffer> mStorage; // owns the data of types 14 to 16
};

// The items of a list (type 16) as values of their own, in order, replacing what `items`
// held; no items for any other type. The item count.
uint32_t UnpackVariantList(const Variant& list, Array<VariantEx>& items);
}
