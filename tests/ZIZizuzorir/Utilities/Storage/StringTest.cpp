/*
 * Pins down the behaviour of the narrow and wide string classes and of the string array. Strings
 * share a counted buffer until one of them is written, and empty text uses one common buffer, so
 * many checks compare GetString pointers as well as text. Lock gives a writer direct access to a
 * private buffer, and Unlock ends the text and makes the string ordinary again. The remaining
 * tests cover cutting, searching, number formatting and conversion between UTF-8 and UTF-16,
 * mostly through tables of edge cases.
 */
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VX
{
// Readable failure messages for wide strings.
void PrintTo(const StringW& s, std::ostream* os)
{
    *os << '"' << s.ToNarrow().GetString() << '"';
}
}

namespace
{
using VX::StringA;
using VX::StringW;

TEST(StringTest, CopiesShareOneBufferUntilOneIsWritten)
{
    StringW first(u"Tolvar");
    StringW second(first);
    // Equal addresses, not just equal text, show that the copy took no buffer of its own.
    EXPECT_EQ(second.GetString(), first.GetString());

    second += StringW(u" X");
    EXPECT_EQ(first, u"Tolvar");
    EXPECT_EQ(second, u"Tolvar X");

    StringW third(first);
    third.SetCharAt(0, u't');
    EXPECT_EQ(first, u"Tolvar");
    EXPECT_EQ(third, u"tolvar");

    // Empty text always shares the one empty buffer.
    EXPECT_EQ(StringW().GetString(), StringW::GetEmpty().GetString());
    EXPECT_EQ(StringW(u"").GetString(), StringW::GetEmpty().GetString());
    // A cut that starts at the end of the text yields nothing and so gets the common buffer too,
    // not a new one of length zero.
    EXPECT_EQ(StringW(u"abc").Mid(3).GetString(), StringW::GetEmpty().GetString());
}

TEST(StringTest, LockedBufferBelongsToItsWriter)
{
    StringW text(u"abc");
    StringW sharer(text);
    WCHAR* chars = text.Lock(8);
    ASSERT_NE(chars, nullptr);
    EXPECT_NE(chars, sharer.GetString()); // the shared buffer was not taken for writing
    EXPECT_EQ(text.Lock(), nullptr);      // already locked

    // Writes through the pointer bypass the string, so its length is found from the zero:
    // overwriting the old terminator with d and ending at index 4 makes the length 4.
    chars[3] = u'd';
    chars[4] = 0;
    StringW copy(text); // copied while locked: its own text
    chars[0] = u'X';
    EXPECT_EQ(copy, u"abcd");
    EXPECT_EQ(sharer, u"abc");
    EXPECT_EQ(text.GetLength(), 4);

    // Append grows the locked buffer in place and keeps it locked.
    text.Append(StringW(u"efghijkl"));
    // Still null, so the lock survived the append, although 4 + 8 = 12 characters exceed the 8
    // asked for.
    EXPECT_EQ(text.Lock(), nullptr);
    EXPECT_EQ(text.Unlock(), S_OK);
    EXPECT_EQ(text, u"Xbcdefghijkl");
    // S_FALSE reports that there was no lock left to release.
    EXPECT_EQ(text.Unlock(), S_FALSE);

    // A writer that fills the whole locked buffer leaves no zero in it: Unlock ends the text.
    StringW full;
    WCHAR* all = full.Lock(4);
    for (int i = 0; i < 4; ++i)
        all[i] = static_cast<WCHAR>(u'w' + i);
    EXPECT_EQ(full.Unlock(), S_OK);
    EXPECT_EQ(full.GetLength(), 4);
    // The terminator stands after the four units asked for, so a writer may use all of them.
    EXPECT_EQ(full.GetString()[4], 0);
    EXPECT_EQ(full, u"wxyz");

    // Writing only a zero leaves the shared empty string.
    text.Lock()[0] = 0;
    text.Unlock();
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetString(), StringW::GetEmpty().GetString());
}

TEST(StringTest, AssignIntoALockedBufferStaysWithinIt)
{
    StringA text;
    text.Lock(4);
    // Unlike Append, Assign does not grow a locked buffer. It keeps one of the four units for the
    // terminator, so eight characters are cut to three.
    text.Assign("abcdefgh");
    EXPECT_EQ(text.GetLength(), 3);
    text.Unlock();
    EXPECT_EQ(text, "abc");
}

TEST(StringTest, SetCharAtOutsideTheTextRaises)
{
    StringA text("ab");
    try
    {
        // Index 2 equals the length: the terminator's position does not count as part of the text.
        text.SetCharAt(2, 'x');
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        std::string what = e.what();
        // Searching from the back but only at position 0 tests for a prefix. The type name between
        // the angle brackets is left open, so the method name is looked for separately.
        EXPECT_EQ(what.rfind("Runtime Error : VX::StringT<", 0), 0u) << what;
        EXPECT_NE(what.find("::SetCharAt : "), std::string::npos) << what;
    }
    EXPECT_EQ(text, "ab");
}

TEST(StringTest, MidRightDeleteAndInsertCutAsDescribed)
{
    const StringA text("abcdef");
    struct Case
    {
        int start;
        int count;
        const char* expected;
    };
    // A negative start counts from the end, and the part of the range before the text is lost. On
    // six characters, -3 with count 2 starts at 3 and gives "de"; -8 with count 3 covers -2 to 0
    // and gives only "a"; -10 with count 2 ends before the text begins. A count of -1 gives
    // nothing; it does not mean the rest of the text.
    for (const Case& c :
         {Case{-3, 2, "de"}, {-8, 3, "a"}, {6, 1, ""}, {0, 0, ""}, {4, 10, "ef"}, {1, -1, ""}, {-10, 2, ""}})
        EXPECT_EQ(text.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(text.Mid(-2), "ef");
    EXPECT_EQ(text.Right(2), "ef");
    EXPECT_EQ(text.Right(9), "abcdef");

    StringA edited(text);
    // A range that runs past the end (4 + 3 > 6) is refused as a whole, not shortened as Mid does.
    // A start at the very end is refused even with a count of 0.
    EXPECT_FALSE(edited.Delete(4, 3));
    EXPECT_FALSE(edited.Delete(6, 0));
    EXPECT_TRUE(edited.Delete(1, 2));
    EXPECT_EQ(edited, "adef");

    // The last valid position is the length itself, 4 here, which appends; 5 fails and leaves the
    // text as it was.
    EXPECT_EQ(edited.Insert(5, StringA("x")), E_INVALIDARG);
    EXPECT_EQ(edited, "adef");
    EXPECT_EQ(edited.Insert(4, StringA("g")), S_OK);
    EXPECT_EQ(edited.Insert(0, StringA(">")), S_OK);
    // The third argument is an upper limit on what is taken from the source: 2 takes "bc" out of
    // "bcXYZ", while the huge limit in the next call still inserts the single character there is.
    // The text goes from ">adefg" to ">abcdefg" to ">!abcdefg".
    EXPECT_EQ(edited.Insert(2, "bcXYZ", 2), S_OK);
    EXPECT_EQ(edited.Insert(1, "!", 2147483646), S_OK);
    EXPECT_EQ(edited, ">!abcdefg");

    StringW wide(u"ac");
    // One byte for b and two for the accented letter use up the limit of 3, so the exclamation
    // mark stays out.
    EXPECT_EQ(wide.Insert(1, "b\xC3\xA9!", 3), S_OK); // a maximum in bytes of UTF-8
    EXPECT_EQ(wide, u"ab\u00e9c");
}

TEST(StringTest, AppendToItselfDoublesTheText)
{
    StringW text(u"ab");
    // Source and target are the same buffer, so growing or shifting it must not disturb the
    // characters still to be copied. The insert below is harder: its source is split by the gap,
    // "ab" + "abab" + "ab".
    text += text;
    EXPECT_EQ(text, u"abab");
    EXPECT_EQ(text.Insert(2, text), S_OK);
    EXPECT_EQ(text, u"abababab");
}

// A string built by many appends keeps its spare room between them and at least doubles the
// room it outgrows: the text is copied a logarithmic number of times, so that n appends cost
// O(n), not O(n^2).
TEST(StringTest, AppendsGrowTheBufferGeometrically)
{
    // Only watches the buffer and holds no reference. It stays valid because the string keeps this
    // same object while growing it.
    VX::LIBuffer* buffer = nullptr;
    StringA text;
    {
        VX::RCPtr<VX::LIBuffer> start = VX::LTextBuffer::Create(2, /*zeroFill*/ true);
        // Copies the letter and its zero, filling both bytes. A buffer longer than its text would
        // be copied by the string, and the pointer above would then watch the wrong one.
        std::memcpy(start->GetData(), "a", 2);
        buffer = start.Get();
        text = StringA{VX::ConstRCPtr<VX::LIBuffer>(start)};
    }
    // The string alone holds the buffer now: its appends write into it and grow it.
    const StringA piece("b");
    uint32_t capacity = buffer->GetCapacity();
    int growths = 0;
    for (int i = 0; i < 100000; ++i)
    {
        text.Append(piece);
        // Checked on each pass, since one append that moved to another buffer would make the
        // growth count below meaningless.
        ASSERT_EQ(text.GetString(), buffer->GetData()) << "the string's own buffer, after " << i << " appends";
        if (buffer->GetCapacity() != capacity)
        {
            ++growths;
            capacity = buffer->GetCapacity();
        }
    }
    EXPECT_EQ(text.GetLength(), 100001);
    // 100,001 characters less the first 99,998 leave three.
    EXPECT_EQ(text.Mid(99998), "bbb");
    EXPECT_LE(growths, 20) << "from 2 bytes to 100,002 by doubling: 16 growths";
    // The final need is 100,002 bytes with the terminator, so doubling may not leave more than
    // twice that.
    EXPECT_LE(buffer->GetCapacity(), 2u * 100002u);
}

TEST(StringTest, ComparesByUnsignedUnitsOrIgnoringCase)
{
    // When one text is the start of the other, the shorter one sorts first.
    EXPECT_LT(StringW(u"ab").Compare(StringW(u"abc")), 0);
    EXPECT_GT(StringW(u"\u00e9").Compare(StringW(u"z")), 0);
    // As a signed char, 0xC3 would be negative and sort before the letter a.
    EXPECT_TRUE(StringA("a") < StringA("\xC3\xA9")); // bytes compare unsigned
    EXPECT_FALSE(StringW(u"ab") < StringW(u"ab"));
    EXPECT_EQ(StringW(u"DeviceID").Compare(StringW(u"deviceid"), /*caseSensitive*/ false), 0);
    EXPECT_NE(StringW(u"DeviceID").Compare(StringW(u"deviceid"), /*caseSensitive*/ true), 0);
    // A null pointer compares as empty text.
    EXPECT_TRUE(StringW() == static_cast<const WCHAR*>(nullptr));
    EXPECT_TRUE(StringW(u"x") != u"xy");

    EXPECT_EQ(StringW(u"abcabc").Find(StringW(u"ca")), 2);
    EXPECT_EQ(StringW(u"abc").Find(StringW(u"x")), -1);
    EXPECT_EQ(StringW(u"a/b/c").ReverseFind(u'/'), 3);
    EXPECT_TRUE(StringW(u"DeviceID12").StartsWith(StringW(u"DeviceID")));
    EXPECT_FALSE(StringW(u"Dev").StartsWith(StringW(u"DeviceID")));
}

TEST(StringTest, EditingCopiesMapCharacters)
{
    StringW name(u"a<b>:c|d?*");
    StringW sharer(name);
    // Each listed character is replaced on its own and runs are not merged, so ">:" becomes two
    // underscores. The result is a new string; the checks on `sharer` show that the shared
    // original keeps its text.
    EXPECT_EQ(name.ReplaceChars(u"<>:\"/\\|?*", u'_'), u"a_b__c_d__");
    EXPECT_EQ(sharer, u"a<b>:c|d?*");
    // A replacement of zero leaves the text alone: it neither removes characters nor ends the text
    // early.
    EXPECT_EQ(sharer.ReplaceChars(u"<>", 0), u"a<b>:c|d?*");

    EXPECT_EQ(StringW(u"Sample Rate").ToUpper(), u"SAMPLE RATE");
    // The two UTF-8 bytes of the accented capital pass through unchanged while the plain letters
    // are lowered.
    EXPECT_EQ(StringA("MiXeD \xC3\x89").ToLower(), "mixed \xC3\x89");
    EXPECT_EQ(StringW(u" \t\r\nvalue \n").Trim(), u"value");
    EXPECT_TRUE(StringW(u" \t ").Trim().IsEmpty());

    // Emptied, even a buffer of its own gives way to the shared empty one.
    StringW text(u"owned");
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(text.GetString(), StringW::GetEmpty().GetString());
}

TEST(StringTest, TrimsCharacterSetsAtEitherEnd)
{
    struct Case
    {
        const WCHAR* text;
        const WCHAR* left;
        const WCHAR* right;
    } cases[] = {
        {u" \tvalue \n", u"value \n", u" \tvalue"},
        {u"value", u"value", u"value"},
        {u" \t\r\n", u"", u""}, // only set characters: nothing is left
        {u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringW(c.text).TrimLeft(u" \t\r\n"), c.left);
        EXPECT_EQ(StringW(c.text).TrimRight(u" \t\r\n"), c.right);
    }
}

TEST(StringTest, ReplaceCountsWhatItReplaced)
{
    // A `count` of -1 sets no limit and 0 replaces nothing; `made` is the number returned. Since a
    // search can match text that a replacement has just formed, "bba" becomes "ba" and then "a",
    // which is two replacements. An empty search text matches nothing.
    struct Case
    {
        const WCHAR* text;
        const WCHAR* find;
        const WCHAR* replacement;
        int32_t count;
        int32_t made;
        const WCHAR* result;
    } cases[] = {
        {u"a\\nb\\n", u"\\n", u"\n", -1, 2, u"a\nb\n"},
        {u"x-x-x", u"x", u"yy", 2, 2, u"yy-yy-x"},
        {u"bba", u"ba", u"a", -1, 2, u"a"},      // each search starts again from the front
        {u"aaa", u"a", u"aa", -1, 3, u"aaaaaa"}, // a replacement holding the text still ends
        {u"abc", u"", u"x", -1, 0, u"abc"},
        {u"abc", u"b", u"", -1, 0, u"abc"},
        {u"abc", u"b", u"x", 0, 0, u"abc"},
        {u"abc", u"z", u"x", -1, 0, u"abc"},
    };
    for (const Case& c : cases)
    {
        StringW text(c.text);
        // Shares the buffer, so the replacement has to detach from it before writing.
        StringW sharer(text);
        EXPECT_EQ(text.Replace(StringW(c.find), StringW(c.replacement), c.count), c.made)
            << text.ToNarrow().GetString();
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(sharer, c.text);
    }
}

TEST(StringTest, ToDoubleReadsTheLeadingNumber)
{
    // Leading blanks are skipped and reading stops where the number ends, so the unit after
    // "-2.5e3" is ignored. Text without a number gives 0.0, which a caller cannot tell from a real
    // zero.
    EXPECT_DOUBLE_EQ(StringW(u" 44100.5").ToDouble(), 44100.5);
    EXPECT_DOUBLE_EQ(StringW(u"-2.5e3 Hz").ToDouble(), -2500.0);
    EXPECT_DOUBLE_EQ(StringW(u"rate").ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(StringA("48000").ToDouble(), 48000.0);
}

TEST(StringTest, SplitKeepsEmptyPiecesButNoTrailingOne)
{
    // A separator at the end closes the last piece and opens no new one, so "\n" and empty text
    // both give one empty piece. Two separators in a row do give an empty piece between them.
    struct Case
    {
        const WCHAR* text;
        std::vector<std::u16string> pieces;
    };
    for (const Case& c : {Case{u"a\nb", {u"a", u"b"}},
                          {u"a\n", {u"a"}},
                          {u"\na", {u"", u"a"}},
                          {u"a\n\nb", {u"a", u"", u"b"}},
                          {u"", {u""}},
                          {u"\n", {u""}},
                          {u"a,b;c", {u"a", u"b", u"c"}}})
    {
        VX::StringArrayT pieces;
        // Must be gone afterwards: the split replaces the content of the array and does not add to
        // it.
        pieces.AddString(StringW(u"stale"));
        StringW(c.text).SplitInto(pieces, u"\n,;");
        std::vector<std::u16string> got;
        for (const StringW& piece : pieces)
            got.emplace_back(piece.GetString());
        EXPECT_EQ(got, c.pieces) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(StringTest, NumbersAndBinaryFormatLikeTheOriginal)
{
    // The second argument is the least number of characters, filled with zeros, and the sign
    // counts towards it: -5 in 3 gives "-05". A negative width adds nothing.
    EXPECT_EQ(StringA::FromInt(-5, 3), "-05");
    EXPECT_EQ(StringA::FromInt(7, -1), "7");
    // Written as a subtraction because 2147483648 does not fit an int, so the literal could not
    // simply be negated.
    EXPECT_EQ(StringW::FromInt(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(StringA::FromUInt(4294967295u), "4294967295");
    EXPECT_EQ(StringW::FromUInt(42, 5), u"00042");
    EXPECT_EQ(StringA::FromDouble(0.5, 2), "0.50");
    EXPECT_EQ(StringW::FromDouble(1.25), u"1.250000");

    const uint8_t bytes[] = {0x01, 0xAB, 0xFF, 0x10};
    // The first argument picks the encoding: 0 gives two upper-case hex digits per byte, 1 gives
    // Base64, and 2 gives empty text.
    EXPECT_EQ(StringA::FromBinary(0, bytes, 2), "01AB");
    EXPECT_EQ(StringA::FromBinary(1, bytes, 1), "AQ==");
    // The bits of 01 AB are cut into sixes: 0, 26 and 44 (the last filled up with zero bits) give
    // A, a and s, and one = pads the group to four.
    EXPECT_EQ(StringA::FromBinary(1, bytes, 2), "Aas=");
    EXPECT_EQ(StringA::FromBinary(1, bytes, 3), "Aav/");
    EXPECT_EQ(StringA::FromBinary(1, "foobar", 6), "Zm9vYmFy");
    EXPECT_TRUE(StringA::FromBinary(2, bytes, 2).IsEmpty());
}

TEST(StringTest, FormatCutsOutputAtItsBuffer)
{
    std::string big(20000, 'x');
    StringA text = StringA::Format("%s", big.c_str());
    // The 20,000 characters are cut, not refused, and the buffer does not grow for them. Only a
    // range is checked, so the exact cut may move within it.
    EXPECT_GT(text.GetLength(), 16000);
    EXPECT_LT(text.GetLength(), 16384);
    EXPECT_EQ(StringW::Format(u"%s=%I32d", u"rate", 48000), u"rate=48000");
}

TEST(StringTest, ConvertsBetweenUtf8AndUtf16KeepingWhatPrecedesAFault)
{
    StringW wide;
    // 0xC3 announces a second byte, but 0x28 cannot be one. The call fails, yet the two characters
    // before the fault are kept.
    EXPECT_EQ(wide.ConvertFrom("ab\xC3\x28"), E_FAIL);
    EXPECT_EQ(wide, u"ab");
    EXPECT_EQ(wide.ConvertFrom("\xF0\x9F\x98\x80"), S_OK);
    EXPECT_EQ(wide, u"\U0001F600");
    // Length counts UTF-16 units, so this single character outside the basic plane counts as two.
    EXPECT_EQ(wide.GetLength(), 2);
    EXPECT_EQ(wide.ToNarrow(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(wide.ConvertFrom("abc", 2), S_OK);
    EXPECT_EQ(wide, u"ab");
    // Null is taken as empty text and clears what the string held, with success.
    EXPECT_EQ(wide.ConvertFrom(nullptr), S_OK);
    EXPECT_TRUE(wide.IsEmpty());

    const WCHAR lone[] = {u'a', 0xDC00, 0};
    StringA narrow;
    EXPECT_EQ(narrow.ConvertFrom(lone), S_OK); // lenient: encoded as it is
    EXPECT_EQ(narrow, "a\xED\xB0\x80");
    // A high surrogate at the end of the text is as unpaired as any other: the end of the
    // text stands where its terminator does.
    const WCHAR cut[] = {u'a', 0xD83D, 0};
    EXPECT_EQ(narrow.ConvertFrom(cut), S_OK);
    EXPECT_EQ(narrow, "a\xED\xA0\xBD");
    const WCHAR pair[] = {u'a', 0xD83D, 0xDE00, 0};
    // The limit of two units cuts between the halves of the pair, so the high half is encoded
    // alone, exactly as in `cut`.
    EXPECT_EQ(narrow.ConvertFrom(pair, 2), S_OK);
    EXPECT_EQ(narrow, "a\xED\xA0\xBD");
    EXPECT_EQ(StringW(cut).ToNarrow(), "a\xED\xA0\xBD");
    EXPECT_EQ(StringW(pair).ToNarrow(), "a\xF0\x9F\x98\x80");

    EXPECT_EQ(StringW("caf\xC3\xA9"), u"caf\u00e9");
    StringW assigned;
    EXPECT_EQ(assigned.AssignNarrow("abcdef", 3), S_OK);
    EXPECT_EQ(assigned, u"abc");
}

TEST(StringTest, NarrowViewOfACountedBufferNeverChangesIt)
{
    auto exact = VX::LTextBuffer::Create(4, 0, /*zeroFill*/ true);
    // Three letters and the zero fill all four bytes, so the string can use the buffer directly,
    // as the equal addresses below show.
    std::memcpy(exact->GetData(), "abc", 4);
    StringA shared{VX::ConstRCPtr<VX::LIBuffer>(exact)};
    EXPECT_EQ(shared.GetString(), exact->GetData());
    EXPECT_EQ(shared, "abc");

    // Longer than its text: viewed through a copy, the buffer keeps its length.
    auto padded = VX::LTextBuffer::Create(300, 0, /*zeroFill*/ true);
    // Only the first 3 of 300 bytes are set and the rest are zeros, so the text ends far before
    // the buffer does.
    std::memcpy(padded->GetData(), "ab", 3);
    StringA copied{VX::ConstRCPtr<VX::LIBuffer>(padded)};
    EXPECT_NE(copied.GetString(), padded->GetData());
    EXPECT_EQ(copied, "ab");
    EXPECT_EQ(padded->GetLength(), 300u);

    // No terminator at all: the text ends with the buffer.
    auto unterminated = VX::LTextBuffer::Create(2, 0, /*zeroFill*/ true);
    // Both bytes are text, so reading on for a zero would run past the buffer.
    std::memcpy(unterminated->GetData(), "xy", 2);
    EXPECT_EQ(StringA{VX::ConstRCPtr<VX::LIBuffer>(unterminated)}, "xy");
}

TEST(StringArrayTest, FindsByTextPointerAndSortPosition)
{
    VX::StringArrayT names;
    for (const WCHAR* name : {u"Buffer", u"Clock", u"clock", u"Rate"})
        names.AddString(StringW(name));
    EXPECT_EQ(names.Find(StringW(u"clock")), 2);
    // Ignoring case, the first match in order wins, which is "Clock" at 1. The third argument is
    // the index to start from, so starting at 2 finds "clock" instead.
    EXPECT_EQ(names.Find(StringW(u"CLOCK"), /*caseSensitive*/ false), 1);
    EXPECT_EQ(names.Find(StringW(u"CLOCK"), /*caseSensitive*/ false, 2), 2);
    EXPECT_EQ(names.Find(StringW(u"Rate"), /*caseSensitive*/ true, 4), -1);
    // Compares addresses, not text: the literal "Rate" in the next check reads the same but lies
    // elsewhere, so it is not found.
    EXPECT_EQ(names.FindByPointer(names.GetAt(3)->GetString()), 3);
    EXPECT_EQ(names.FindByPointer(u"Rate"), -1);

    VX::StringArrayT sorted;
    for (const WCHAR* name : {u"a", u"b", u"b", u"d"})
        sorted.AddString(StringW(name));
    // The position after the last equal entry: past both "b" entries at 1 and 2, so equal strings
    // keep the order in which they were inserted.
    EXPECT_EQ(sorted.FindInsertIndex(StringW(u"b")), 3);
    EXPECT_EQ(sorted.FindInsertIndex(StringW(u"")), 0);
    EXPECT_EQ(sorted.FindInsertIndex(StringW(u"z")), 4);
    EXPECT_EQ(VX::StringArrayT().FindInsertIndex(StringW(u"a")), 0);
    EXPECT_TRUE(VX::StringLessOrEqual(StringW(u"ab"), StringW(u"ab")));
    EXPECT_FALSE(VX::StringLessOrEqual(StringW(u"b"), StringW(u"ab")));
}
}
