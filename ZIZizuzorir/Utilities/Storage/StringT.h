#pragma once
// VX::StringT: the framework's one string class, in two instances: StringW, UTF-16 code units
// for names, paths, registry and user text; StringA, UTF-8 bytes for whatever crosses a byte
// boundary (variants, pipe messages, exception texts). Conversions between the two are always
// UTF-8 <-> UTF-16, never a code page.
//
// Copies share one counted character buffer (copying costs one atomic increment). The buffer
// holds the characters and one terminating zero; an unlocked buffer is exactly that long.
// Every write either goes into a locked buffer or builds a new one, so a shared buffer never
// changes. Lock makes the buffer private to this string (marked unshareable: copies of the
// string taken meanwhile copy the text) and hands out a writable pointer; Unlock measures
// the text up to its first zero and shares the buffer again. Empty text always uses one
// process-wide empty buffer per character type, except in a locked string.
//
// One string object is used by one thread at a time; copies on other threads may share its
// buffer safely.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <type_traits>

namespace VX
{
class LIBuffer;
class StringArrayT;
template <class T>
class Array;

template <class T, class TOther>
class StringT
{
    static constexpr bool kWide = sizeof(T) == sizeof(WCHAR);

public:
    using CharType = T;
    // What Split returns: a StringArrayT for wide strings.
    using SplitArray = std::conditional_t<kWide, StringArrayT, Array<StringT>>;

    // The shared empty string.
    StringT();
    StringT(const StringT& other);
    StringT(const T* text);
    // At most `maxCount` characters of `text` (negative: all).
    StringT(const T* text, int32_t maxCount);
    // Text of the other width, converted.
    StringT(const TOther* text);
    // One character; the empty string for 0.
    explicit StringT(T c);
    // A view of a counted text buffer (a string variant's storage): shares it when it holds
    // exactly the text and its zero and is not locked, else copies the text.
    explicit StringT(const ConstRCPtr<LIBuffer>& buffer);
    virtual ~StringT();

    StringT& operator=(const StringT& other);
    StringT& operator=(const T* text);

    // The first `maxCount` characters (negative: all) of `text`; null or empty text gives the
    // empty string. A locked string copies into its locked buffer, cutting the text at the
    // buffer's end.
    void Assign(const T* text, int32_t maxCount = -1);
    // At most `maxBytes` bytes of UTF-8 (negative: all), converted into a wide string; the
    // result of ConvertFrom.
    HRESULT AssignNarrow(const char* text, int32_t maxBytes = -1);
    // Makes the string empty, keeping a buffer that it alone holds.
    void Empty();
    static const StringT& GetEmpty();

    int32_t GetLength() const;
    bool IsEmpty() const;
    const T* GetString() const;

    // 0 when equal. Case-sensitive: -1 or 1 by the first differing code unit (unsigned), a
    // prefix sorting first. Otherwise the C run-time's case-insensitive comparison.
    int Compare(const StringT& other, bool caseSensitive = true) const;
    // A null or empty text equals the empty string.
    bool operator==(const T* text) const;
    bool operator!=(const T* text) const { return !(*this == text); }
    bool operator==(const StringT& other) const { return Compare(other) == 0; }
    bool operator!=(const StringT& other) const { return Compare(other) != 0; }
    // By unsigned code units, a prefix first; the order of string-keyed maps.
    bool operator<(const StringT& other) const;

    // Index of the first occurrence of `other` (0 for empty `other`), -1 when absent.
    int32_t Find(const StringT& other) const;
    // Index of the last `c`, -1 when absent.
    int32_t ReverseFind(T c) const;
    bool StartsWith(const StringT& other) const;

    // A writable pointer to the characters, the buffer locked for this string alone. `capacity`
    // counts characters including the terminator (0: length + 1); a zero is written at
    // capacity - 1. Null, changing nothing, when already locked.
    T* Lock(int32_t capacity = 0);
    // 1 when not locked; else 0, the text measured up to its first zero.
    HRESULT Unlock();
    // Raises "Runtime Error" for an index not below the length.
    void SetCharAt(int32_t index, T c);

    StringT& Append(const StringT& other);
    StringT& operator+=(const StringT& other) { return Append(other); }
    // E_INVALIDARG, changing nothing, for an index past the length; else 0.
    HRESULT Insert(int32_t index, const StringT& other);
    // At most `maxCount` characters of `text` (all when maxCount >= 2147483646 or negative).
    HRESULT Insert(int32_t index, const T* text, int32_t maxCount);
    // Text of the other width (for a wide string: UTF-8), at most `maxCount` units of it,
    // converted.
    HRESULT Insert(int32_t index, const TOther* text, int32_t maxCount);

    // `count` characters from `start`; a negative start counts from the end. Empty when start
    // is at or past the end or count is 0; cut at the end.
    StringT Mid(int32_t start, int32_t count) const;
    StringT Mid(int32_t start) const;
    StringT Right(int32_t count) const;
    // Removes `count` characters at `index`; false, changing nothing, when the index is
    // outside the string or the run passes its end.
    bool Delete(int32_t index, int32_t count);
    // Every character found in the zero-terminated `set` becomes `replacement` (0: no change).
    StringT& ReplaceChars(const T* set, T replacement);
    StringT ToLower() const;
    StringT ToUpper() const;
    // Without leading and trailing blanks, tabs, CR and LF.
    StringT Trim() const;
    // Without the leading (TrimLeft) or trailing (TrimRight) characters that occur in the
    // zero-terminated `set`; a string made only of them gives the empty string.
    StringT TrimLeft(const T* set) const;
    StringT TrimRight(const T* set) const;
    // Replaces occurrences of `find` by `replacement`, the first occurrence from the start each
    // time, until none is left or `count` (negative: no limit) were made; the number made. 0,
    // changing nothing, for a count of 0 or an empty `find` or `replacement`. When the
    // replacement itself holds `find`, the search goes on after each inserted replacement, so
    // that it ends.
    int32_t Replace(const StringT& find, const StringT& replacement, int32_t count = -1);
    // The text read as a floating-point number, as the C run-time reads it; 0 when it is none.
    double ToDouble() const;
    // The pieces between any of the `delimiters`: consecutive delimiters give empty pieces, a
    // trailing one none; no delimiter (or empty text) gives one piece, the whole string.
    // `count` is not used. SplitInto replaces the array's content.
    void SplitInto(Array<StringT>& pieces, const T* delimiters, int32_t count = -1) const;
    SplitArray Split(const T* delimiters, int32_t count = -1) const;

    // printf-style formatting with the Windows format letters into one process-wide buffer of
    // 16384 characters per character type (callers take turns); longer output is cut there.
    static StringT Format(const T* format, ...);
    // Zero-padded to `width` when width >= 0.
    static StringT FromInt(int32_t value, int32_t width = -1);
    static StringT FromUInt(uint32_t value, int32_t width = -1);
    // `precision` decimals when >= 0, else six.
    static StringT FromDouble(double value, int32_t precision = -1);
    // Encoding 0: two upper-case hexadecimal digits per byte; 1: Base64 (RFC 4648, padded,
    // no line breaks); any other: the empty string.
    static StringT FromBinary(int32_t encoding, const void* bytes, uint32_t count);

    // Replaces the text by `length` units of the other width (negative: up to its zero),
    // converted leniently. 0, or E_FAIL for ill-formed input, keeping what was converted
    // before the fault. Null or empty input gives the empty string and 0.
    HRESULT ConvertFrom(const TOther* text, int32_t length = -1);
    // The UTF-8 form of a wide string (a narrow string gives itself).
    StringT<char, WCHAR> ToNarrow() const;

private:
    struct EmptyTag
    {};
    explicit StringT(EmptyTag);

    T* Chars() const;
    int32_t BufferChars() const;
    bool IsLocked() const;
    LIBuffer* Writable() const;
    // The text of `count` characters in a new buffer of its own (the empty buffer for 0).
    void SetText(const T* text, int32_t count);
    void MakeEmpty();

    ConstRCPtr<LIBuffer> mBuffer;
};

template <class T, class TOther>
StringT<T, TOther> operator+(const StringT<T, TOther>& a, const StringT<T, TOther>& b);

using StringW = StringT<WCHAR, char>;
using StringA = StringT<char, WCHAR>;

extern template class StringT<WCHAR, char>;
extern template class StringT<char, WCHAR>;
extern template StringW operator+(const StringW&, const StringW&);
extern template StringA operator+(const StringA&, const StringA&);
}

namespace VX
{
template <class T>
StringW ConstRCPtr<T>::ToString() const
{
    return mObject ? Base(mObject)->ToString() : StringW();
}
}
