// Create-parameter tables: adding, replacing, removing and looking up entries by their exact
// names, the type names, and the process-wide list of known names.
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VX;

namespace
{
// The copy stays as it was when names are added later, so a test can take it before and after a
// step and compare the two.
std::vector<std::u16string> KnownNames()
{
    std::vector<std::u16string> names;
    const Array<StringW>& known = LCreateParamTable::GetKnownNames();
    for (uint32_t i = 0; i < known.GetCount(); ++i)
        names.emplace_back(known.GetAt(i)->GetString());
    return names;
}

// AddParam tells the two outcomes apart by its result: 0 for a new name, 1 when the name was there
// and its entry was overwritten. The count stays at one either way.
TEST(CreateParamTable, AddingAgainReplacesValueAndType)
{
    RCPtr<LCreateParamTable> table = LCreateParamTable::Create({});
    EXPECT_EQ(0, table->AddParam(u"X", StringW(u"1"), kCreateParamInteger));
    EXPECT_EQ(1, table->AddParam(u"X", StringW(u"2"), kCreateParamReal));
    ASSERT_EQ(1u, table->GetParams().size());
    const LCreateParamTable::Entry& entry = table->GetParams().begin()->second;
    EXPECT_TRUE(entry.mValue == u"2");
    EXPECT_TRUE(entry.mTypeName == u"Real");
    // An empty and a null name are both refused, and the entry already stored stays alone in the
    // table.
    EXPECT_EQ(E_INVALIDARG, table->AddParam(u"", StringW(u"3"), kCreateParamString));
    EXPECT_EQ(E_INVALIDARG, table->AddParam(nullptr, StringW(u"3"), kCreateParamString));
    EXPECT_EQ(1u, table->GetParams().size());
}

// An entry keeps its type as a name, not as the code. Code 7 has no name, so the add still
// succeeds but nothing is left to turn back into a code on removal: the caller's 42 stays while
// the value comes out and the entry goes.
TEST(CreateParamTable, UnknownTypeCodeStoresEmptyTypeNameAndRemovingLeavesTheCode)
{
    RCPtr<LCreateParamTable> table = LCreateParamTable::Create({});
    ASSERT_EQ(0, table->AddParam(u"ODD", StringW(u"v"), 7));
    EXPECT_TRUE(table->GetParams().begin()->second.mTypeName.IsEmpty());
    StringW value;
    int32_t code = 42;
    EXPECT_EQ(0, table->RemoveParam(u"ODD", value, code));
    EXPECT_TRUE(value == u"v");
    EXPECT_EQ(42, code);
    EXPECT_TRUE(table->GetParams().empty());
}

TEST(CreateParamTable, RemovingCopiesOutOrRefusesLeavingEverything)
{
    RCPtr<LCreateParamTable> table =
        LCreateParamTable::Create({{StringW(u"INITIAL_VALUE"), {StringW(u"0.5"), StringW(u"Real")}}});
    // The lower-case spelling shows that removal compares names exactly, as Lookup does.
    for (const char16_t* name : {u"", u"initial_value", u"MISSING"})
    {
        // A failure names the case by the length of its name: 0, 13 or 7.
        SCOPED_TRACE(testing::Message() << std::u16string(name).size());
        StringW value(u"untouched");
        int32_t code = 9;
        EXPECT_EQ(E_INVALIDARG, table->RemoveParam(name, value, code));
        EXPECT_TRUE(value == u"untouched");
        EXPECT_EQ(9, code);
        EXPECT_EQ(1u, table->GetParams().size());
    }
    StringW value;
    // No type has the code -1, so the Real code afterwards must come from the stored type name.
    int32_t code = -1;
    EXPECT_EQ(0, table->RemoveParam(u"INITIAL_VALUE", value, code));
    EXPECT_TRUE(value == u"0.5");
    EXPECT_EQ(kCreateParamReal, code);
}

// Lookup writes the value only on a match, so a caller's default survives a miss.
TEST(CreateParamTable, LookupIsCaseSensitive)
{
    RCPtr<LCreateParamTable> table =
        LCreateParamTable::Create({{StringW(u"INITIAL_VALUE"), {StringW(u"3"), StringW(u"Integer")}}});
    StringW value(u"untouched");
    EXPECT_FALSE(table->Lookup(u"initial_value", value));
    EXPECT_TRUE(value == u"untouched");
    EXPECT_TRUE(table->Lookup(u"INITIAL_VALUE", value));
    EXPECT_TRUE(value == u"3");
}

TEST(CreateParamTable, KnownNamesStaySortedByCodeUnitsWithoutDuplicates)
{
    // By code units "AB" comes before "B" and both before "a", since capitals precede small
    // letters; an order that ignored case would put "a" first.
    LCreateParamTable::ParamMap params{{StringW(u"a"), {}}, {StringW(u"B"), {}}, {StringW(u"AB"), {}}};
    RCPtr<LCreateParamTable> first = LCreateParamTable::Create(params);
    std::vector<std::u16string> once = KnownNames();
    // Names all known already add nothing; a table made by its constructor adds nothing.
    RCPtr<LCreateParamTable> second = LCreateParamTable::Create(params);
    RCPtr<LCreateParamTable> plain(new LCreateParamTable(LCreateParamTable::ParamMap{{StringW(u"ZZ_PLAIN"), {}}}));
    // The whole list is compared with its earlier copy, so names that other tests entered in this
    // process don't matter.
    EXPECT_EQ(once, KnownNames());
    RCPtr<LCreateParamTable> added = LCreateParamTable::Create({});
    // "A" is entered last but belongs before "AB", so it must be inserted in its place, not
    // appended.
    added->AddParam(u"A", StringW(), kCreateParamString);

    std::vector<std::u16string> known = KnownNames();
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    // Equal names are neighbours only in a sorted list, so this check relies on the one before it.
    EXPECT_EQ(known.end(), std::adjacent_find(known.begin(), known.end()));
    // A name that isn't found gives the list's size, which is how the last check shows that
    // "ZZ_PLAIN" is absent.
    auto at = [&](const char16_t* name) { return std::find(known.begin(), known.end(), name) - known.begin(); };
    EXPECT_LT(at(u"A"), at(u"AB"));
    EXPECT_LT(at(u"AB"), at(u"B"));
    EXPECT_LT(at(u"B"), at(u"a"));
    EXPECT_EQ(known.end() - known.begin(), at(u"ZZ_PLAIN"));
}

// A name stays known after every table it entered is gone.
TEST(CreateParamTable, KnownNamesOutliveTheirTables)
{
    // One name enters through Create and the other through AddParam, so both ways are covered.
    RCPtr<LCreateParamTable> table = LCreateParamTable::Create({{StringW(u"KN_CREATED"), {}}});
    EXPECT_EQ(0, table->AddParam(u"KN_ADDED", StringW(u"1"), kCreateParamInteger));
    table = nullptr;
    std::vector<std::u16string> names = KnownNames();
    for (const char16_t* name : {u"KN_CREATED", u"KN_ADDED"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
}

// Each code goes to its name and back; -5 is no type's code, so a parse that wrote nothing would
// show.
TEST(CreateParamTable, TypeNamesAndCodes)
{
    struct Case
    {
        int32_t code;
        const char16_t* name;
    };
    for (Case c : {Case{0, u"Boolean"}, Case{1, u"Integer"}, Case{2, u"Real"}, Case{3, u"String"}})
    {
        StringW name;
        EXPECT_EQ(0, LCreateParamTable::GetTypeName(c.code, name));
        EXPECT_TRUE(name == c.name);
        int32_t code = -5;
        EXPECT_EQ(0, LCreateParamTable::ParseTypeName(StringW(c.name), code));
        EXPECT_EQ(c.code, code);
    }
    // The nearest codes outside 0 to 3 fail with E_FAIL, whereas a bad name gives E_INVALIDARG;
    // both leave the output alone.
    for (int32_t bad : {-1, 4})
    {
        StringW name(u"untouched");
        EXPECT_EQ(E_FAIL, LCreateParamTable::GetTypeName(bad, name));
        EXPECT_TRUE(name == u"untouched");
    }
    // Parsing neither ignores case nor trims: the trailing space alone makes "Integer " unknown.
    for (const char16_t* bad : {u"boolean", u"", u"Integer "})
    {
        int32_t code = -5;
        EXPECT_EQ(E_INVALIDARG, LCreateParamTable::ParseTypeName(StringW(bad), code));
        EXPECT_EQ(-5, code);
    }
}
}
