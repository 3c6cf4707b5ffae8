/*
 * Keeps a text in a reference-counted buffer of characters that ends in a zero, with one template
 * body for UTF-16 and narrow text. Copies share the buffer; a change either puts a new buffer in
 * its place or first makes the buffer the string's own through OwnBuffer. Lock marks the buffer
 * unshareable so that the caller can write into it, and Unlock trims it to its text and makes it
 * shareable again. While locked, the length is found by looking for the zero; otherwise it follows
 * from the buffer's size, so an unlocked buffer must hold exactly the text and its zero.
 */
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include "Platform/Text/NumberText.h"
#include "Platform/Text/PrintFormat.h"
#include "Platform/Text/WideChar.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/UtfConversion.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace VX
{
namespace
{
// The C run-time functions of each width.
size_t TextLength(const char* text)
{
    return std::strlen(text);
}
size_t TextLength(const WCHAR* text)
{
    return wcslen(text);
}
const char* Search(const char* text, const char* needle)
{
    return std::strstr(text, needle);
}
const WCHAR* Search(const WCHAR* text, const WCHAR* needle)
{
    return wcsstr(text, needle);
}
int CompareNoCase(const char* a, const char* b)
{
    return _stricmp(a, b);
}
int CompareNoCase(const WCHAR* a, const WCHAR* b)
{
    return _wcsicmp(a, b);
}
// Narrow text maps only ASCII letters, as the "C" locale does, and never splits UTF-8.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
WCHAR Upper(WCHAR c)
{
    return towupper(c);
}
WCHAR Lower(WCHAR c)
{
    return towlower(c);
}
int VFormat(char* buffer, size_t size, const char* format, va_list args)
{
    return _vsnprintf_s(buffer, size, _TRUNCATE, format, args);
}
int VFormat(WCHAR* buffer, size_t size, const WCHAR* format, va_list args)
{
    return _vsnwprintf_s(buffer, size, _TRUNCATE, format, args);
}

// Characters up to the first zero, at most `limit`.
template <class T>
int32_t BoundedLength(const T* text, int32_t limit)
{
    // The limit is tested before the character, so `text[limit]` is not read; a buffer without a
    // zero gives `limit` itself.
    int32_t length = 0;
    while (length < limit && text[length])
        ++length;
    return length;
}

// A buffer of `chars` characters, the closing zero included in the count. SetText relies on the
// zero fill, as it copies the text without writing a terminator.
template <class T>
RCPtr<LIBuffer> NewBuffer(int32_t chars)
{
    // The product is taken in 64 bits. The largest int32_t count of WCHAR makes 4294967294 bytes,
    // which still fits in the buffer's 32-bit length.
    if (chars < 0 || static_cast<uint64_t>(chars) * sizeof(T) > UINT32_MAX)
        VX_THROW_RUNTIME_ERROR("string too long");
    return LTextBuffer::Create(static_cast<uint32_t>(chars * sizeof(T)), 0, /*zeroFill*/ true);
}

// Makes `buffer` its holder's alone and `bytes` long, its text kept: resized in place (the text
// buffer's growth keeps appends amortised constant), or copied when somebody else holds it.
// Raises "Runtime Error" when no copy can be made.
void OwnBuffer(ConstRCPtr<LIBuffer>& buffer, uint32_t bytes)
{
    // The shared empty buffer is also covered here: GetEmpty's string keeps a reference to it for
    // good, so any other holder sees a count above 1 and gets a copy instead of writing into it.
    if (buffer->GetRefCount() > 1)
    {
        RCPtr<LIBuffer> copy;
        try
        {
            buffer->CreateSubBuffer(copy, bytes, 0);
        }
        catch (const std::bad_alloc&)
        {
            copy = nullptr;
        }
        if (!copy)
            VX_THROW_RUNTIME_ERROR();
        buffer = copy;
        return;
    }
    const_cast<LIBuffer*>(buffer.Get())->SetLength(bytes);
}

// The format strings by character width, so that FromInt, FromUInt and FromDouble are written
// once. A star takes the width or precision from an int argument that goes ahead of the value.
template <class T>
struct Formats;
template <>
struct Formats<char>
{
    static constexpr const char* paddedInt = "%0*lld";
    static constexpr const char* plainInt = "%lld";
    static constexpr const char* paddedUInt = "%0*llu";
    static constexpr const char* plainUInt = "%llu";
    static constexpr const char* precisionDouble = "%.*Lf";
    static constexpr const char* plainDouble = "%Lf";
};
template <>
struct Formats<WCHAR>
{
    static constexpr const WCHAR* paddedInt = u"%0*lld";
    static constexpr const WCHAR* plainInt = u"%lld";
    static constexpr const WCHAR* paddedUInt = u"%0*llu";
    static constexpr const WCHAR* plainUInt = u"%llu";
    static constexpr const WCHAR* precisionDouble = u"%.*Lf";
    static constexpr const WCHAR* plainDouble = u"%Lf";
};

// Characters in Format's buffer, the zero included: _TRUNCATE cuts longer output to 16383
// characters instead of failing.
constexpr size_t kFormatChars = 16384;

template <class T>
bool IsBlank(T c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `c` is one of the characters of the zero-terminated `set` (none for a null set).
template <class T>
bool InSet(const T* set, T c)
{
    for (const T* s = set; s && *s; ++s)
        if (*s == c)
            return true;
    return false;
}
}

// Makes the buffer that empty strings share: a single zero. The tag keeps it apart from the
// default constructor, which asks GetEmpty for its buffer and would call itself here.
template <class T, class TOther>
StringT<T, TOther>::StringT(EmptyTag) : mBuffer(NewBuffer<T>(1))
{
}

template <class T, class TOther>
const StringT<T, TOther>& StringT<T, TOther>::GetEmpty()
{
    // Never destroyed: objects that go at the process's end after it was made (the debug
    // stream, sending what it still holds) make strings too.
    static const StringT& empty = *new StringT{EmptyTag{}};
    return empty;
}

// Costs no allocation, as the empty buffer is shared. The constructors that go on to Assign or
// ConvertFrom run this one first, because those may ask IsLocked, which needs a buffer in place.
template <class T, class TOther>
StringT<T, TOther>::StringT() : mBuffer(GetEmpty().mBuffer)
{
}

template <class T, class TOther>
StringT<T, TOther>::StringT(const StringT& other)
{
    // A locked buffer belongs to its writer: the copy takes the text written so far.
    if (other.IsLocked())
        SetText(other.GetString(), other.GetLength());
    else
        mBuffer = other.mBuffer;
}

template <class T, class TOther>
StringT<T, TOther>::StringT(const T* text) : StringT()
{
    Assign(text);
}

template <class T, class TOther>
StringT<T, TOther>::StringT(const T* text, int32_t maxCount) : StringT()
{
    Assign(text, maxCount);
}

template <class T, class TOther>
StringT<T, TOther>::StringT(const TOther* text) : StringT()
{
    ConvertFrom(text);
}

template <class T, class TOther>
StringT<T, TOther>::StringT(T c) : StringT()
{
    // A zero must not be stored as a character: the length comes from the buffer's size, so the
    // string would count 1 while its text is empty.
    if (c)
        SetText(&c, 1);
}

template <class T, class TOther>
StringT<T, TOther>::StringT(const ConstRCPtr<LIBuffer>& buffer) : StringT()
{
    if (!buffer || buffer->GetLength() == 0)
        return;
    const T* text = static_cast<const T*>(buffer->GetData());
    int32_t chars = static_cast<int32_t>(std::min<uint32_t>(buffer->GetLength() / sizeof(T), INT32_MAX));
    // For WCHAR, "ab" and its zero in 6 bytes give `chars` 3 and `length` 2, and the buffer is
    // shared; in 8 bytes `chars` is 4, and the text is copied.
    int32_t length = BoundedLength(text, chars);
    // Trimming a buffer that a variant still holds would move its bytes under it: share only
    // a buffer that is already exactly the text and its zero.
    if (buffer->IsShareable() && length + 1 == chars)
        mBuffer = buffer;
    else
        SetText(text, length);
}

template <class T, class TOther>
StringT<T, TOther>::~StringT() = default;

template <class T, class TOther>
StringT<T, TOther>& StringT<T, TOther>::operator=(const StringT& other)
{
    // Assigning a locked string to itself would otherwise put a fresh copy in place of the buffer
    // its writer is using, and the lock would be gone.
    if (&other != this)
    {
        if (other.IsLocked())
            SetText(other.GetString(), other.GetLength());
        else
            mBuffer = other.mBuffer;
    }
    return *this;
}

template <class T, class TOther>
StringT<T, TOther>& StringT<T, TOther>::operator=(const T* text)
{
    Assign(text);
    return *this;
}

// Gives a writable pointer even on a const string. Write through it only while the string is
// locked or after OwnBuffer, or the change shows in every string that shares the buffer.
template <class T, class TOther>
T* StringT<T, TOther>::Chars() const
{
    return static_cast<T*>(mBuffer->GetData());
}

// The buffer's size in characters, with room for the zero counted.
template <class T, class TOther>
int32_t StringT<T, TOther>::BufferChars() const
{
    return static_cast<int32_t>(mBuffer->GetLength() / sizeof(T));
}

// The lock is a mark on the buffer, not on the string, which is why a marked buffer must never
// have a second holder.
template <class T, class TOther>
bool StringT<T, TOther>::IsLocked() const
{
    return !mBuffer->IsShareable();
}

template <class T, class TOther>
LIBuffer* StringT<T, TOther>::Writable() const
{
    return const_cast<LIBuffer*>(mBuffer.Get());
}

// The new buffer is filled before the old one is let go, so `text` may point into this string's
// own characters. A lock is not kept, since the new buffer carries no mark.
template <class T, class TOther>
void StringT<T, TOther>::SetText(const T* text, int32_t count)
{
    if (count <= 0)
    {
        mBuffer = GetEmpty().mBuffer;
        return;
    }
    RCPtr<LIBuffer> buffer = NewBuffer<T>(count + 1);
    std::memcpy(buffer->GetData(), text, count * sizeof(T));
    mBuffer = buffer;
}

// A locked buffer stays in place, because its writer holds a pointer into it. An unlocked one may
// be shared, so it is exchanged rather than written to.
template <class T, class TOther>
void StringT<T, TOther>::MakeEmpty()
{
    if (IsLocked())
        Chars()[0] = 0;
    else
        mBuffer = GetEmpty().mBuffer;
}

template <class T, class TOther>
void StringT<T, TOther>::Assign(const T* text, int32_t maxCount)
{
    // A negative limit means everything up to the zero.
    if (maxCount < 0)
        maxCount = INT32_MAX;
    int32_t count = text ? BoundedLength(text, maxCount) : 0;
    if (count == 0)
    {
        MakeEmpty();
        return;
    }
    if (IsLocked())
    {
        // Writes into a locked buffer stay within it.
        count = std::min(count, BufferChars() - 1);
        // A locked buffer of 8 characters takes at most 7 and the zero. The regions may overlap
        // when `text` points into this same buffer, hence memmove.
        std::memmove(Chars(), text, count * sizeof(T));
        Chars()[count] = 0;
        return;
    }
    SetText(text, count);
}

// In the wide class the limit counts bytes of the source, not the characters they become, and the
// result is that of ConvertFrom. In the narrow class this is a plain copy.
template <class T, class TOther>
HRESULT StringT<T, TOther>::AssignNarrow(const char* text, int32_t maxBytes)
{
    if constexpr (kWide)
    {
        return ConvertFrom(text, text ? BoundedLength(text, maxBytes < 0 ? INT32_MAX : maxBytes) : 0);
    }
    else
    {
        Assign(text, maxBytes);
        return S_OK;
    }
}

template <class T, class TOther>
void StringT<T, TOther>::Empty()
{
    MakeEmpty();
}

// Takes constant time when unlocked. When locked it scans, and a buffer that its writer filled
// without a zero counts in full.
template <class T, class TOther>
int32_t StringT<T, TOther>::GetLength() const
{
    if (IsLocked())
        return BoundedLength(Chars(), BufferChars());
    return BufferChars() - 1;
}

template <class T, class TOther>
bool StringT<T, TOther>::IsEmpty() const
{
    return Chars()[0] == 0;
}

template <class T, class TOther>
const T* StringT<T, TOther>::GetString() const
{
    return Chars();
}

template <class T, class TOther>
int StringT<T, TOther>::Compare(const StringT& other, bool caseSensitive) const
{
    if (mBuffer == other.mBuffer)
        return 0;
    // These functions stop at the first zero and do not look at the stored lengths.
    if (!caseSensitive)
        return CompareNoCase(GetString(), other.GetString());
    using Unit = std::make_unsigned_t<T>;
    const T* a = GetString();
    const T* b = other.GetString();
    int32_t lengthA = GetLength();
    int32_t lengthB = other.GetLength();
    // Units are compared as unsigned, so a byte of 0x80 or more sorts after ASCII even where char
    // is signed. When the common part is equal the shorter text comes first: "ab" against "abc"
    // gives -1.
    for (int32_t i = 0, common = std::min(lengthA, lengthB); i < common; ++i)
        if (a[i] != b[i])
            return static_cast<Unit>(a[i]) < static_cast<Unit>(b[i]) ? -1 : 1;
    return lengthA == lengthB ? 0 : lengthA < lengthB ? -1 : 1;
}

template <class T, class TOther>
bool StringT<T, TOther>::operator==(const T* text) const
{
    // A null pointer equals the empty string.
    if (!text)
        return IsEmpty();
    const T* own = GetString();
    for (int32_t i = 0;; ++i)
    {
        // The difference is tested before the end, so the loop stops at the zero of the shorter
        // text and reads past neither.
        if (own[i] != text[i])
            return false;
        if (own[i] == 0)
            return true;
    }
}

template <class T, class TOther>
bool StringT<T, TOther>::operator<(const StringT& other) const
{
    return Compare(other) < 0;
}

// An empty `other` is found at 0.
template <class T, class TOther>
int32_t StringT<T, TOther>::Find(const StringT& other) const
{
    const T* found = Search(GetString(), other.GetString());
    return found ? static_cast<int32_t>(found - GetString()) : -1;
}

template <class T, class TOther>
int32_t StringT<T, TOther>::ReverseFind(T c) const
{
    const T* text = GetString();
    for (int32_t i = GetLength() - 1; i >= 0; --i)
        if (text[i] == c)
            return i;
    return -1;
}

template <class T, class TOther>
bool StringT<T, TOther>::StartsWith(const StringT& other) const
{
    int32_t length = other.GetLength();
    // The length test must come first, as it keeps memcmp within this text. An empty prefix
    // matches any string.
    return length <= GetLength() && std::memcmp(GetString(), other.GetString(), length * sizeof(T)) == 0;
}

// Opens the buffer for direct writing until Unlock. `capacity` counts the zero, and 0 or less
// means the present text; a smaller one cuts the text, so Lock(3) on "hello" leaves "he". Null
// when it is already locked.
template <class T, class TOther>
T* StringT<T, TOther>::Lock(int32_t capacity)
{
    if (IsLocked())
        return nullptr;
    if (capacity <= 0)
        capacity = GetLength() + 1;
    if (static_cast<uint64_t>(capacity) * sizeof(T) > UINT32_MAX)
        VX_THROW_RUNTIME_ERROR();
    // The buffer has to be this string's alone before it is marked, or every string that shares it
    // would become locked too.
    OwnBuffer(mBuffer, static_cast<uint32_t>(capacity * sizeof(T)));
    Writable()->SetUnshareable(true);
    Chars()[capacity - 1] = 0;
    return Chars();
}

template <class T, class TOther>
HRESULT StringT<T, TOther>::Unlock()
{
    if (!IsLocked())
        return S_FALSE;
    // Measured while the mark is still on: once it is cleared, GetLength would give the size of
    // the whole buffer instead of the text up to its zero.
    int32_t length = GetLength();
    if (length == 0)
    {
        mBuffer = GetEmpty().mBuffer;
        return S_OK;
    }
    LIBuffer* buffer = Writable();
    buffer->SetUnshareable(false);
    // Restores the rule that an unlocked buffer is the text plus one zero: "abc" written into a
    // buffer of 100 characters leaves 4.
    buffer->SetLength(static_cast<uint32_t>((length + 1) * sizeof(T)));
    // A writer may have filled the whole buffer, leaving no zero in it.
    Chars()[length] = 0;
    return S_OK;
}

template <class T, class TOther>
void StringT<T, TOther>::SetCharAt(int32_t index, T c)
{
    if (index < 0 || index >= GetLength())
        VX_THROW_RUNTIME_ERROR();
    // Leaves a shared buffer shared when nothing changes.
    if (Chars()[index] == c)
        return;
    bool wasLocked = IsLocked();
    // A string the caller has locked stays locked. Otherwise the closing Unlock measures the text
    // again, so writing a zero at `index` cuts the string there.
    T* chars = wasLocked ? Chars() : Lock(0);
    chars[index] = c;
    if (!wasLocked)
        Unlock();
}

template <class T, class TOther>
StringT<T, TOther>& StringT<T, TOther>::Append(const StringT& other)
{
    int32_t added = other.GetLength();
    if (added == 0)
        return *this;
    // Holding the other text keeps it whole while this buffer changes (it may be this one).
    StringT source(other);
    // When a string is appended to itself unlocked, `source` shares its buffer, and OwnBuffer
    // below therefore makes a copy; `source` keeps the old one.
    int32_t length = GetLength();
    if (static_cast<int64_t>(length) + added + 1 > INT32_MAX)
        VX_THROW_RUNTIME_ERROR("string too long");
    int32_t capacity = length + added + 1;
    if (IsLocked())
    {
        // Unlike Assign, appending enlarges a locked buffer. That may move its characters, so the
        // pointer Lock gave has to be fetched again.
        if (capacity > BufferChars())
            Writable()->SetLength(static_cast<uint32_t>(capacity * sizeof(T)));
        std::memcpy(Chars() + length, source.GetString(), added * sizeof(T));
        Chars()[length + added] = 0;
        return *this;
    }
    // Not through Lock and Unlock: the new length is known, and measuring the text again would
    // make each append cost the whole length.
    OwnBuffer(mBuffer, static_cast<uint32_t>(capacity * sizeof(T)));
    std::memcpy(Chars() + length, source.GetString(), added * sizeof(T));
    Chars()[length + added] = 0;
    return *this;
}

template <class T, class TOther>
HRESULT StringT<T, TOther>::Insert(int32_t index, const StringT& other)
{
    int32_t length = GetLength();
    if (index < 0 || index > length)
        return E_INVALIDARG;
    // At the end the text grows in place; elsewhere a new string is joined from the parts: "cd" at
    // 2 in "abef" is "ab" + "cd" + "ef".
    if (index == length)
        Append(other);
    else if (index == 0)
        *this = other + *this;
    else
        *this = Mid(0, index) + other + Mid(index);
    return S_OK;
}

template <class T, class TOther>
HRESULT StringT<T, TOther>::Insert(int32_t index, const T* text, int32_t maxCount)
{
    // Limits from 2147483646 up are passed on as -1, which Assign reads as "up to the zero".
    return Insert(index, StringT(text, maxCount >= 2147483646 ? -1 : maxCount));
}

template <class T, class TOther>
HRESULT StringT<T, TOther>::Insert(int32_t index, const TOther* text, int32_t maxCount)
{
    if (maxCount < 0 || maxCount >= 2147483646)
        maxCount = INT32_MAX;
    StringT piece;
    // `maxCount` is applied to the source, in its own units, before the conversion; `index` counts
    // characters of this string.
    piece.ConvertFrom(text, text ? BoundedLength(text, maxCount) : 0);
    return Insert(index, piece);
}

// The part from `start`, clipped to the text. A negative start counts from the end, and what then
// still lies ahead of the text is taken off the count: Mid(-5, 4) of "abc" goes to start -2, then
// to 0 with count 2, and gives "ab".
template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::Mid(int32_t start, int32_t count) const
{
    int32_t length = GetLength();
    if (start < 0)
    {
        start += length;
        if (start < 0)
        {
            // The comparison keeps `count + start` from running below INT32_MIN.
            count = count > INT32_MIN - start ? count + start : 0;
            start = 0;
        }
    }
    if (start >= length || count <= 0)
        return StringT();
    // Written as a subtraction because `start + count` would overflow for the INT32_MAX that
    // Mid(start) passes.
    if (count > length - start)
        count = length - start;
    // The whole of an unlocked text shares the buffer, so trimming a string that has nothing to
    // trim copies no characters.
    if (start == 0 && count == length && !IsLocked())
        return *this;
    return StringT(GetString() + start, count);
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::Mid(int32_t start) const
{
    return Mid(start, INT32_MAX);
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::Right(int32_t count) const
{
    int32_t length = GetLength();
    if (count <= 0)
        return StringT();
    return count >= length ? Mid(0) : Mid(length - count);
}

template <class T, class TOther>
bool StringT<T, TOther>::Delete(int32_t index, int32_t count)
{
    int32_t length = GetLength();
    // A range that leaves the text is refused, not clipped as in Mid. The subtraction avoids an
    // overflow of `index + count`.
    if (index < 0 || index >= length || count < 0 || count > length - index)
        return false;
    // Delete(1, 2) on "abcdef" joins "a" and "def".
    if (count > 0)
        *this = Mid(0, index) + Mid(index + count);
    return true;
}

template <class T, class TOther>
StringT<T, TOther>& StringT<T, TOther>::ReplaceChars(const T* set, T replacement)
{
    // A zero as replacement would end the text early, so it is turned down.
    if (!set || replacement == 0)
        return *this;
    int32_t length = GetLength();
    int32_t first = 0;
    // Looks for a first match before locking, so a string with nothing to replace keeps its shared
    // buffer.
    while (first < length && !InSet(set, Chars()[first]))
        ++first;
    if (first == length)
        return *this;
    bool wasLocked = IsLocked();
    T* chars = wasLocked ? Chars() : Lock(0);
    for (int32_t i = first; i < length; ++i)
        if (InSet(set, chars[i]))
            chars[i] = replacement;
    if (!wasLocked)
        Unlock();
    return *this;
}

namespace
{
// A copy of `text` with every character mapped by `map`.
template <class String, class Map>
String MapCharacters(const String& text, Map map)
{
    // The copy is never locked, even when `text` is, so Lock below does not return null; it also
    // gives the copy a buffer of its own, leaving `text` as it was.
    String result(text);
    int32_t length = result.GetLength();
    if (length == 0)
        return result;
    auto* chars = result.Lock(0);
    for (int32_t i = 0; i < length; ++i)
        chars[i] = map(chars[i]);
    result.Unlock();
    return result;
}
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::ToLower() const
{
    return MapCharacters(*this, [](T c) { return Lower(c); });
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::ToUpper() const
{
    return MapCharacters(*this, [](T c) { return Upper(c); });
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::Trim() const
{
    const T* text = GetString();
    int32_t end = GetLength();
    int32_t start = 0;
    while (start < end && IsBlank(text[start]))
        ++start;
    // Stopping at `start` matters for a text of blanks alone: the first loop has reached the end,
    // and Mid gets a count of 0.
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return Mid(start, end - start);
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::TrimLeft(const T* set) const
{
    const T* text = GetString();
    int32_t length = GetLength();
    int32_t start = 0;
    // A null or empty set matches nothing, so the text comes back whole.
    while (start < length && InSet(set, text[start]))
        ++start;
    return Mid(start, length - start);
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::TrimRight(const T* set) const
{
    const T* text = GetString();
    int32_t end = GetLength();
    while (end > 0 && InSet(set, text[end - 1]))
        --end;
    return Mid(0, end);
}

// Replaces up to `count` occurrences, or all of them when it is negative, and gives the number
// made. With an empty search text or an empty replacement nothing changes and the result is 0.
template <class T, class TOther>
int32_t StringT<T, TOther>::Replace(const StringT& find, const StringT& replacement, int32_t count)
{
    if (count == 0 || find.IsEmpty() || replacement.IsEmpty())
        return 0;
    // If the replacement contains the searched text, the search must go on behind it, or it would
    // find its own output again and again. Otherwise it restarts at 0 and also takes matches that
    // a replacement has formed: "aa" to "a" turns "aaaa" into "a" with 3 made.
    const bool resumeAfter = replacement.Find(find) >= 0;
    StringT result(*this);
    int32_t made = 0;
    int32_t from = 0;
    while (count < 0 || made < count)
    {
        const T* found = Search(result.GetString() + from, find.GetString());
        if (!found)
            break;
        int32_t at = static_cast<int32_t>(found - result.GetString());
        result = result.Mid(0, at) + replacement + result.Mid(at + find.GetLength());
        ++made;
        from = resumeAfter ? at + replacement.GetLength() : 0;
    }
    if (made)
        *this = result;
    return made;
}

template <class T, class TOther>
double StringT<T, TOther>::ToDouble() const
{
    if constexpr (kWide)
        return _wtof(GetString());
    else
        return std::atof(GetString());
}

template <class T, class TOther>
void StringT<T, TOther>::SplitInto(Array<StringT>& pieces, const T* delimiters, int32_t) const
{
    pieces.Clear();
    const T* text = GetString();
    int32_t length = GetLength();
    int32_t start = 0;
    // The body runs at least once, so an empty text gives one empty piece. Neighbouring delimiters
    // give an empty piece between them, a final one gives none after it: "a,,b," becomes "a", ""
    // and "b".
    do
    {
        int32_t end = start;
        while (end < length && !InSet(delimiters, text[end]))
            ++end;
        pieces.Add(Mid(start, end - start));
        start = end + 1;
    } while (start < length);
}

template <class T, class TOther>
typename StringT<T, TOther>::SplitArray StringT<T, TOther>::Split(const T* delimiters, int32_t count) const
{
    SplitArray pieces;
    SplitInto(pieces, delimiters, count);
    return pieces;
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::Format(const T* format, ...)
{
    // Lock and buffer are static, one pair for each character width, so calls of one width take
    // turns. The text is copied into the returned string before the guard lets go of the lock.
    static EventLock lock;
    static T buffer[kFormatChars];
    CAutoEventLock guard(&lock);
    va_list args;
    va_start(args, format);
    VFormat(buffer, kFormatChars, format, args);
    va_end(args);
    return StringT(buffer);
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::FromInt(int32_t value, int32_t width)
{
    // The width includes the sign: -7 with width 4 gives "-007". A negative width means no
    // padding.
    if (width >= 0)
        return Format(Formats<T>::paddedInt, width, static_cast<long long>(value));
    return Format(Formats<T>::plainInt, static_cast<long long>(value));
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::FromUInt(uint32_t value, int32_t width)
{
    if (width >= 0)
        return Format(Formats<T>::paddedUInt, width, static_cast<unsigned long long>(value));
    return Format(Formats<T>::plainUInt, static_cast<unsigned long long>(value));
}

template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::FromDouble(double value, int32_t precision)
{
    // "L" reads a double, as Windows' long double is one.
    if (precision >= 0)
        return Format(Formats<T>::precisionDouble, precision, value);
    // Without a precision the format's own six decimals apply: 2.5 gives "2.500000".
    return Format(Formats<T>::plainDouble, value);
}

// Writes bytes as text: encoding 0 is hexadecimal in capitals, 1 is Base64 with "=" padding. Any
// other encoding, like null or empty input, gives an empty string.
template <class T, class TOther>
StringT<T, TOther> StringT<T, TOther>::FromBinary(int32_t encoding, const void* bytes, uint32_t count)
{
    if (!bytes || count == 0 || (encoding != 0 && encoding != 1))
        return StringT();
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Five bytes need 10 hexadecimal digits, or (5 + 2) / 3 * 4 = 8 Base64 characters. The 64-bit
    // arithmetic keeps a large count from wrapping before the check.
    uint64_t chars = encoding == 0 ? uint64_t{count} * 2 : (uint64_t{count} + 2) / 3 * 4;
    // Equality is refused as well, since the capacity below adds one for the zero and must stay an
    // int32_t.
    if (chars >= INT32_MAX)
        VX_THROW_RUNTIME_ERROR("string too long");
    StringT result;
    T* out = result.Lock(static_cast<int32_t>(chars) + 1);
    if (encoding == 0)
    {
        static const char hex[] = "0123456789ABCDEF";
        for (uint32_t i = 0; i < count; ++i)
        {
            *out++ = hex[in[i] >> 4];
            *out++ = hex[in[i] & 0xF];
        }
    }
    else
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (uint32_t i = 0; i < count; i += 3)
        {
            uint32_t left = count - i;
            // Three bytes make 24 bits, cut into four groups of six. Missing bytes count as 0 and
            // are not read: the single byte 0x4D gives 0x4D0000, so 19 and 16, written "TQ==".
            uint32_t group = in[i] << 16 | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
            *out++ = alphabet[group >> 18 & 0x3F];
            *out++ = alphabet[group >> 12 & 0x3F];
            *out++ = left > 1 ? alphabet[group >> 6 & 0x3F] : '=';
            *out++ = left > 2 ? alphabet[group & 0x3F] : '=';
        }
    }
    *out = 0;
    result.Unlock();
    return result;
}

// Converts between UTF-8 and UTF-16 into a new buffer of the largest size the result can need,
// then trims it. A negative length means up to the zero; null or no text empties the string and is
// a success.
template <class T, class TOther>
HRESULT StringT<T, TOther>::ConvertFrom(const TOther* text, int32_t length)
{
    int32_t count = !text        ? 0
                    : length < 0 ? static_cast<int32_t>(std::min<size_t>(TextLength(text), INT32_MAX - 1))
                                 : length;
    if (count == 0)
    {
        MakeEmpty();
        return S_OK;
    }
    ConversionResult result;
    int32_t converted;
    RCPtr<LIBuffer> buffer;
    if constexpr (kWide)
    {
        // Never more UTF-16 units than UTF-8 bytes.
        buffer = NewBuffer<WCHAR>(count + 1);
        const auto* source = reinterpret_cast<const uint8_t*>(text);
        auto* start = static_cast<WCHAR*>(buffer->GetData());
        WCHAR* target = start;
        // The target ends one unit before the buffer does, which leaves room for the zero.
        result = Utf8ToUtf16(&source, source + count, &target, start + count, LenientConversion);
        converted = static_cast<int32_t>(target - start);
    }
    else
    {
        // At most three bytes per UTF-16 unit (four per surrogate pair).
        if (count > (INT32_MAX - 1) / 4)
            VX_THROW_RUNTIME_ERROR("string too long");
        buffer = NewBuffer<char>(4 * count + 1);
        const WCHAR* source = text;
        auto* start = static_cast<uint8_t*>(buffer->GetData());
        uint8_t* target = start;
        uint8_t* end = start + 4 * count;
        result = Utf16ToUtf8(&source, text + count, &target, end, LenientConversion);
        if (result == SourceExhausted)
        {
            // The text ends on a high surrogate. Its end stands where a terminator would, so
            // the surrogate is unpaired, and the lenient mode writes it as it is, as it does
            // every unpaired one. The tail's zero fits within the surrogate's four bytes and is
            // not counted.
            const WCHAR tail[] = {*source, 0};
            const WCHAR* from = tail;
            result = Utf16ToUtf8(&from, tail + 2, &target, end, LenientConversion);
            if (result == ConversionOK)
                --target;
        }
        converted = static_cast<int32_t>(target - start);
    }
    if (converted == 0)
    {
        mBuffer = GetEmpty().mBuffer;
    }
    else
    {
        static_cast<T*>(buffer->GetData())[converted] = 0;
        // Unlocked strings take their length from this size, so the spare room must go: nine UTF-8
        // bytes that make 3 units start with a buffer of 10 units and end with 4, or 8 bytes.
        buffer->SetLength(static_cast<uint32_t>((converted + 1) * sizeof(T)));
        mBuffer = buffer;
    }
    // On failure the string holds what was converted up to that point, not its former text.
    return result == ConversionOK ? S_OK : E_FAIL;
}

template <class T, class TOther>
StringT<char, WCHAR> StringT<T, TOther>::ToNarrow() const
{
    if constexpr (kWide)
    {
        StringT<char, WCHAR> narrow;
        narrow.ConvertFrom(GetString(), GetLength());
        return narrow;
    }
    else
    {
        // Already narrow: the result shares this buffer unless it is locked.
        return *this;
    }
}

template <class T, class TOther>
StringT<T, TOther> operator+(const StringT<T, TOther>& a, const StringT<T, TOther>& b)
{
    // Shares the buffer of `a` at first; Append then makes a copy before it writes, so `a` is not
    // changed. With an empty `b` the sharing stays.
    StringT<T, TOther> sum(a);
    sum.Append(b);
    return sum;
}

// The member bodies stand in this source file, so other sources can link only against the widths
// instantiated here. The operator is a free template and has to be named separately.
template class StringT<WCHAR, char>;
template class StringT<char, WCHAR>;
template StringW operator+(const StringW&, const StringW&);
template StringA operator+(const StringA&, const StringA&);
}
