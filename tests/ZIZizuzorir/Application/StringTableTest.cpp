/*
 * Checks string tables: lookup by id and language, editing, cloning, listing by prefix, and the
 * built-in table of framework texts. The FrameworkTable tests work on one built-in table shared by
 * the whole process, while the StringTable tests build tables of their own. A lookup goes by id
 * and then by the table's locale, a plain field, so writing it changes what later lookups give.
 * Ids put into a table also join a process-wide list that outlives the table, so a test can only
 * ask whether an id is in that list, not what the whole list holds. Out arguments are filled
 * beforehand to show whether a call wrote to them.
 */
#include "ZIZizuzorir/Application/FrameworkStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace
{
using VX::LStringTable;
using VX::RCPtr;
using VX::StringW;

// Converts to a narrow string so that gtest can print and compare the text. The expected literals
// with Japanese, Korean and Chinese characters match only if this conversion and the compiled
// literals use the same encoding.
std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// Texts are keyed by language number, so {{9, u"a"}, {7, u"b"}} gives an entry with two languages.
// The pair type has a const key so that the list can be assigned to the texts directly.
LStringTable::Entry MakeEntry(std::initializer_list<std::pair<const int32_t, StringW>> texts, const StringW& help = {})
{
    LStringTable::Entry entry;
    entry.help = help;
    entry.texts = texts;
    return entry;
}

// Find gives an index, and a negative number when the id is absent, so index 0 counts as known.
bool IsKnown(const StringW& id)
{
    return LStringTable::KnownStringIDs().Find(id) >= 0;
}

// Ascending by UTF-16 code units, each id once.
void ExpectKnownIDsSortedAndUnique()
{
    const auto& ids = LStringTable::KnownStringIDs();
    // A strict less-than between neighbours catches a wrong order and a duplicate in one check.
    // Starting at 1 keeps i - 1 from wrapping and lets an empty or one-item list pass.
    for (uint32_t i = 1; i < ids.GetCount(); ++i)
        EXPECT_LT(ids.GetAt(i - 1)->Compare(*ids.GetAt(i)), 0) << Narrow(*ids.GetAt(i));
}

// The built-in table's language is shared by every holder; each test leaves it as it found it.
class FrameworkTable : public testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a language set by a broken test does not leak into the
    // next one through the shared table.
    void TearDown() override { table->locale = VX::kLcidEnglish; }

    // gtest builds a new fixture for each test, so this call is repeated, but it yields the same
    // table object each time.
    RCPtr<LStringTable> table = VX::CreateFrameworkStringTable();
};

TEST_F(FrameworkTable, LooksTextsUpUnderExactlyTheCurrentLanguage)
{
    struct Case
    {
        int32_t locale;
        const char16_t* id;
        // Tells whether the id exists, not whether a text was written. EDIT_COPY under 1031 is
        // found and yet leaves the out text alone.
        bool found;
        const char16_t* text; // null: the out text stays as it was
    };
    const Case cases[] = {
        {9, u"EDIT_COPY", true, u"Copy"},       {7, u"EDIT_COPY", true, u"Kopieren"},
        {1031, u"EDIT_COPY", true, nullptr}, // a full German locale: no fall-back to 7 or 9
        {9, u"edit_copy", false, nullptr},   // ids are case-sensitive
        {9, u"EDIT_COPY ", false, nullptr},     {9, u"", false, nullptr},
        {12, u"HOURS_PLURAL", true, u"heures"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.id) + " in " + std::to_string(c.locale));
        table->locale = c.locale;
        // A filled out text tells "not written" apart from "written as empty".
        StringW text(u"unchanged");
        EXPECT_EQ(table->GetString(c.id, text), c.found);
        EXPECT_EQ(Narrow(text), Narrow(c.text ? c.text : u"unchanged"));
    }
}

TEST_F(FrameworkTable, IsOneSharedTable)
{
    RCPtr<LStringTable> again = VX::CreateFrameworkStringTable();
    EXPECT_EQ(again.Get(), table.Get());
    // Set through one pointer and read through the other: the Japanese text below can only come
    // from a table that both share.
    again->locale = VX::kLcidJapanese;
    StringW text;
    EXPECT_TRUE(table->GetString(u"STARTUP_ERROR_CAPTION", text));
    EXPECT_EQ(Narrow(text), "エラー");
    EXPECT_TRUE(IsKnown(u"REMAINING"));
    ExpectKnownIDsSortedAndUnique();
}

// The framework's own texts come from the application's table while one is set, else from the
// built-in one.
TEST_F(FrameworkTable, ApplicationTableIsTheSetOneElseTheBuiltIn)
{
    EXPECT_EQ(VX::GetApplicationFrameworkStringTable().Get(), table.Get());
    // An empty table is enough, since the checks compare the pointers and not the texts.
    RCPtr<LStringTable> own = LStringTable::Create({});
    VX::SetApplicationFrameworkStringTable(own);
    EXPECT_EQ(VX::GetApplicationFrameworkStringTable().Get(), own.Get());
    // Null takes the application's table away again. Without this step the setting would outlive
    // the test and later users of the framework texts would get the empty table.
    VX::SetApplicationFrameworkStringTable(nullptr);
    EXPECT_EQ(VX::GetApplicationFrameworkStringTable().Get(), table.Get());
}

TEST_F(FrameworkTable, HoldsExactlyTheFrameworkTextsInNineLanguages)
{
    // The English texts of every id.
    const std::vector<std::pair<std::string, std::string>> english = {
        {"UNDO_IN_PROGRESS", "Undo in progress..."},
        {"REDO_IN_PROGRESS", "Redo in progress..."},
        {"EXCEPTION_ID", "The application has encountered Error ID %d.  Please contact Pellam Technical Support."},
        {"EDIT_CUT", "Cut"},
        {"EDIT_COPY", "Copy"},
        {"EDIT_PASTE", "Paste"},
        {"EDIT_DELETE", "Delete"},
        {"STARTUP_ERROR", "The application encountered problems during startup and will now close."},
        {"STARTUP_ERROR_CAPTION", "Error"},
        {"ERRORPNG_OPEN", "[read_png_file] File %s could not be opened for reading"},
        {"ERRORPNG_NOT_PNG", "[read_png_file] File %s is not recognized as a PNG file"},
        {"ERRORPNG_READ_STRUCT", "[read_png_file] png_create_read_struct failed"},
        {"ERRORPNG_INFO_STRUCT_READ", "[read_png_file] png_create_info_struct failed"},
        {"ERRORPNG_INIT_IO", "[read_png_file] Error during init_io"},
        {"ERRORPNG_READ_IMAGE", "[read_png_file] Error during read_image"},
        {"ERRORPNG_OPEN_FOR_WRITING", "[write_png_file] File %s could not be opened for writing"},
        {"ERRORPNG_WRITE_STRUCT", "[write_png_file] png_create_write_struct failed"},
        {"ERRORPNG_INFO_STRUCT_WRITE", "[write_png_file] png_create_info_struct failed"},
        {"ERRORPNG_WRITE_HEADER", "[write_png_file] Error during writing header"},
        {"ERRORPNG_WRITE_BYTES", "[write_png_file] Error during writing bytes"},
        {"ERRORPNG_END_OF_WRITE", "[write_png_file] Error during end of write"},
        {"GL_ERROR_CAPTION", "OpenGL Error"},
        {"GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
         "wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s."},
        {"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", "wglMakeCurrent failed with error %d: %s."},
        {"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "SetPixelFormat failed."},
        {"GL_ERROR_MESSAGE_CREATE_CONTEXT", "wglCreateContext failed."},
        {"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", "ChoosePixelFormat failed."},
        {"GL_ERROR_UPDATE_DRIVER", "Updating your video card driver, with the latest driver from the manufacturer of "
                                   "your video card, may solve this issue."},
        {"HOURS_SINGULAR", "Hour"},
        {"HOURS_PLURAL", "Hours"},
        {"MINUTES_SINGULAR", "Minute"},
        {"MINUTES_PLURAL", "Minutes"},
        {"SECONDS_SINGULAR", "Second"},
        {"SECONDS_PLURAL", "Seconds"},
        {"REMAINING", "Remaining"},
    };
    // This is the column order of the rows further down, not a sorted order; the check of the
    // languages present uses the ascending order in which an entry's texts are walked.
    const std::vector<int32_t> languages = {9, 10, 7, 17, 12, 16, 18, 31748, 4};

    std::vector<std::string> ids;
    // Walks the entries in the table's own order. The result is compared with a sorted list, so a
    // missing id, an extra id and an unsorted walk all fail.
    for (const auto& [id, entry] : table->entries)
        ids.push_back(Narrow(id));
    std::vector<std::string> expectedIDs;
    for (const auto& [id, text] : english)
        expectedIDs.push_back(id);
    // The list above is in reading order, so it is sorted first. The ids are plain ASCII, for
    // which byte order and UTF-16 code unit order agree.
    std::sort(expectedIDs.begin(), expectedIDs.end());
    EXPECT_EQ(ids, expectedIDs);

    // Every translation keeps the English placeholders, in their order.
    auto placeholders = [](const std::string& text) {
        std::vector<std::string> found;
        // Finds %d and %s only. "wglMakeCurrent failed with error %d: %s." gives {"%d", "%s"}; a
        // translation with the two swapped would take its printf-style arguments in the wrong
        // order, so the sequence is compared and not just the count.
        static const std::regex placeholder("%[ds]");
        for (auto at = std::sregex_iterator(text.begin(), text.end(), placeholder); at != std::sregex_iterator(); ++at)
            found.push_back(at->str());
        return found;
    };
    for (const auto& [id, text] : english)
    {
        SCOPED_TRACE(id);
        LStringTable::Entry entry;
        // ASSERT ends the test here, because the checks below would otherwise run on an empty
        // entry.
        ASSERT_TRUE(table->GetEntry(StringW(id.c_str()).GetString(), entry));
        EXPECT_TRUE(entry.help.IsEmpty());
        std::vector<int32_t> present;
        for (const auto& [language, translation] : entry.texts)
        {
            present.push_back(language);
            EXPECT_FALSE(translation.IsEmpty()) << language;
            EXPECT_EQ(placeholders(Narrow(translation)), placeholders(text)) << language;
        }
        // The exact list fails for a missing language as well as for an extra one.
        EXPECT_EQ(present, (std::vector<int32_t>{4, 7, 9, 10, 12, 16, 17, 18, 31748}));
        // Reading with [] could add an empty text, but only to this local entry and not to the
        // shared table.
        EXPECT_EQ(Narrow(entry.texts[9]), text);
    }

    // Three rows in all nine languages, in the order of `languages`.
    const std::vector<std::pair<const char16_t*, std::vector<std::string>>> rows = {
        {u"EDIT_CUT", {"Cut", "Cortar", "Ausschneiden", "切り取り", "Couper", "Taglia", "자르기", "剪下", "剪切"}},
        {u"STARTUP_ERROR_CAPTION", {"Error", "Error", "Fehler", "エラー", "Erreur", "Errore", "오류", "錯誤", "错误"}},
        {u"HOURS_PLURAL", {"Hours", "horas", "Stunden", "時間", "heures", "Ore", "시간", "小時", "小时"}},
    };
    for (const auto& [id, texts] : rows)
        for (size_t i = 0; i < languages.size(); ++i)
        {
            // Column i of a row belongs to languages[i]: for i = 2 the locale becomes 7 and
            // EDIT_CUT must read "Ausschneiden". The fixture puts the language back afterwards.
            table->locale = languages[i];
            StringW text;
            EXPECT_TRUE(table->GetString(id, text));
            EXPECT_EQ(Narrow(text), texts[i]) << Narrow(id) << " in " << languages[i];
        }
}

TEST(StringTable, SetAndRemoveEntriesAndTheKnownIDs)
{
    // Ids handed to Create become known just as those given to SetEntry later.
    RCPtr<LStringTable> table = LStringTable::Create({{u"ST.B", MakeEntry({{9, u"b"}}, u"about b")}});
    EXPECT_EQ(table->locale, VX::kLcidEnglish);
    EXPECT_TRUE(IsKnown(u"ST.B"));
    EXPECT_FALSE(IsKnown(u"ST.A"));

    EXPECT_EQ(table->SetEntry(u"ST.A", MakeEntry({{9, u"a"}})), S_OK);
    EXPECT_TRUE(IsKnown(u"ST.A"));
    // S_OK means a new id was added, and 1 means an entry already there was replaced. Both are
    // success codes, so a test for failure alone does not tell them apart.
    EXPECT_EQ(table->SetEntry(u"ST.A", MakeEntry({{9, u"a2"}, {7, u"a7"}})), 1);
    // An empty id and a null id are refused alike.
    EXPECT_EQ(table->SetEntry(u"", MakeEntry({{9, u"x"}})), E_INVALIDARG);
    EXPECT_EQ(table->SetEntry(nullptr, MakeEntry({{9, u"x"}})), E_INVALIDARG);
    ExpectKnownIDsSortedAndUnique();

    StringW help(u"unchanged");
    EXPECT_TRUE(table->GetHelp(u"ST.B", help));
    EXPECT_EQ(Narrow(help), "about b");
    help = u"unchanged";
    EXPECT_FALSE(table->GetHelp(u"ST.C", help));
    EXPECT_EQ(Narrow(help), "unchanged");

    // Starts with a text under 9 that the removed entry must overwrite: afterwards it holds
    // exactly the two texts of the second SetEntry.
    LStringTable::Entry removed = MakeEntry({{9, u"unchanged"}});
    EXPECT_EQ(table->RemoveEntry(u"ST.A", removed), S_OK);
    EXPECT_EQ(Narrow(removed.texts[7]), "a7");
    EXPECT_EQ(removed.texts.size(), 2u);
    EXPECT_FALSE(table->GetEntry(u"ST.A", removed));
    EXPECT_TRUE(IsKnown(u"ST.A")); // known ids stay
    // Removing an absent id is an error, and the out entry keeps what the first removal put there,
    // as the last check shows.
    EXPECT_EQ(table->RemoveEntry(u"ST.A", removed), E_INVALIDARG);
    EXPECT_EQ(table->RemoveEntry(u"", removed), E_INVALIDARG);
    EXPECT_EQ(Narrow(removed.texts[7]), "a7");
}

// An id stays known after every table it was put into is gone: the skin editor offers every
// id the process has met.
// A clone is a table of its own: the same entries and language, and no edit of one shows in
// the other.
TEST(StringTable, ACloneHoldsTheEntriesAndLanguageApart)
{
    RCPtr<LStringTable> table = LStringTable::Create({{u"CL.A", MakeEntry({{9, u"a"}}, u"about a")}});
    table->locale = 7;
    RCPtr<LStringTable> clone = table->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(table.Get(), clone.Get());
    EXPECT_EQ(clone->locale, 7);
    EXPECT_TRUE(LStringTable::EntriesEqual(table->entries, clone->entries));
    // The edits go both ways: the clone gains an id and a language, and the source gets a new
    // text. The source must still have one entry and language 7, and the clone must still say "a".
    clone->SetEntry(u"CL.B", MakeEntry({{9, u"b"}}));
    clone->locale = 3;
    table->SetEntry(u"CL.A", MakeEntry({{9, u"changed"}}));
    EXPECT_EQ(table->entries.size(), 1u);
    EXPECT_EQ(table->locale, 7);
    LStringTable::Entry entry;
    ASSERT_TRUE(clone->GetEntry(u"CL.A", entry));
    EXPECT_TRUE(entry.texts[9] == u"a");
}

TEST(StringTable, KnownIDsOutliveTheirTables)
{
    RCPtr<LStringTable> first =
        LStringTable::Create({{u"KN.SHARED", MakeEntry({{9, u"s"}})}, {u"KN.FIRST", MakeEntry({{9, u"f"}})}});
    EXPECT_EQ(first->SetEntry(u"KN.SECOND", MakeEntry({{9, u"t"}})), S_OK);
    // Lets go of the test's only reference to the table before the ids are looked up.
    first = nullptr;
    for (const char16_t* id : {u"KN.SHARED", u"KN.FIRST", u"KN.SECOND"})
        EXPECT_TRUE(IsKnown(id)) << Narrow(StringW(id));
    ExpectKnownIDsSortedAndUnique();
}

TEST(StringTable, ListsTheStringsOfAPrefixByID)
{
    // The ids that must not match GHK. each miss it differently: GHKX has another character in
    // place of the dot, xGHK has the prefix later on, GHK is too short, and ghk differs in case.
    LStringTable table({
        {u"GHK.NID_B", MakeEntry({{9, u"Alt+VKEY_B"}})},
        {u"GHK.NID_A", MakeEntry({{9, u"Alt+VKEY_A"}})},
        {u"GHK.NID_GERMAN", MakeEntry({{7, u"Strg+VKEY_G"}})},
        {u"GHKX.NID_C", MakeEntry({{9, u"VKEY_C"}})},
        {u"xGHK.NID_D", MakeEntry({{9, u"VKEY_D"}})},
        {u"GHK", MakeEntry({{9, u"VKEY_E"}})},
        {u"ghk.NID_F", MakeEntry({{9, u"VKEY_F"}})},
    });
    // Captures the table by reference, so a locale set between two calls takes effect in the next
    // listing.
    auto listing = [&](const char16_t* prefix) {
        LStringTable::StringPairs strings;
        // The listing must replace what the list held; an appending version would show
        // "stale=stale" first.
        strings.Add({u"stale", u"stale"});
        EXPECT_EQ(table.GetStringsWithPrefix(prefix, strings), S_OK);
        std::vector<std::string> flat;
        for (const auto& [id, text] : strings)
            flat.push_back(Narrow(id) + "=" + Narrow(text));
        return flat;
    };
    // An id without a text in the current language is still listed, with an empty text, as
    // GHK.NID_GERMAN is here.
    EXPECT_EQ(listing(u"GHK."),
              (std::vector<std::string>{"GHK.NID_A=Alt+VKEY_A", "GHK.NID_B=Alt+VKEY_B", "GHK.NID_GERMAN="}));
    // An empty prefix matches all seven ids. The order is by code unit: GHK comes before its
    // longer forms, the dot before X, and capitals before small letters.
    EXPECT_EQ(listing(u""), (std::vector<std::string>{"GHK=VKEY_E", "GHK.NID_A=Alt+VKEY_A", "GHK.NID_B=Alt+VKEY_B",
                                                      "GHK.NID_GERMAN=", "GHKX.NID_C=VKEY_C", "ghk.NID_F=VKEY_F",
                                                      "xGHK.NID_D=VKEY_D"}));
    LStringTable::StringPairs all;
    EXPECT_EQ(table.GetAllStrings(all), S_OK);
    EXPECT_EQ(all.GetCount(), 7u);

    // Now the two English-only ids turn empty and the German one gets its text, so the set of ids
    // does not depend on the language.
    table.locale = VX::kLcidGerman;
    EXPECT_EQ(listing(u"GHK.N"), (std::vector<std::string>{"GHK.NID_A=", "GHK.NID_B=", "GHK.NID_GERMAN=Strg+VKEY_G"}));
}
}
