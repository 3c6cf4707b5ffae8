// The names the code generator derives and checks, and the texts it builds from them: tables of
// cases for identifiers, base classes, ordering, placeholders, qualifying classes, member
// stems and the class list's layout and reading.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"
#include "ZIZizuzorir/Controls/ControlClassNames.h"
#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace VX;
using namespace VX::SkinUtils;

StringW Wide(const char16_t* text)
{
    return StringW(text);
}

// A byte that can't stand in an identifier becomes one "_", and a leading digit gets a "_" put
// before it: "3D" gives "_3D", while "_9" needs no change. The six characters "../../" give six
// underscores.
TEST(SkinCodeNames, MakeIdentifier)
{
    const struct
    {
        std::string text;
        std::string identifier;
    } cases[] = {
        {"3D", "_3D"},
        {"", "_"},
        {"a-b", "a_b"},
        {"okButton", "okButton"},
        {"\xc3\xa9t\xc3\xa9", "__t__"}, // one "_" per byte of each two-byte character
        {"L../../x", "L______x"},
        {"_9", "_9"},
        {"Settings Dialog View", "Settings_Dialog_View"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeIdentifier(c.text), c.identifier) << c.text;
}

// The parts are tried in a fixed order, not by their place in the name: "PanelDialog" gives
// LDialog although "Panel" stands first. A part also counts inside a word, as in "ControlPanel",
// and a name with none of them falls back to LControl.
TEST(SkinCodeNames, DeriveBaseClassTakesTheFirstPartFound)
{
    const struct
    {
        const char16_t* name;
        const char* base;
    } cases[] = {
        {u"Settings Dialog View", "LDialog"}, // "Dialog" before "View"
        {u"ControlPanel.MainControl", "LPanel"}, {u"PanelDialog", "LDialog"}, {u"Device.View", "LScrollView"},
        {u"MyTabControl", "LTabControl"},        {u"MyButton", "LControl"},   {u"dialog", "LControl"}, // case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveBaseClass(Wide(c.name)), c.base) << Wide(c.name).ToNarrow().GetString();
}

// Gives the tests a factory that knows two classes. Both rows create a plain LControl, as no
// control is made here; what matters is the class name registered beside each skin class.
class ClassInfoTest : public testing::Test
{
protected:
    ClassInfoTest()
    {
        const std::vector<ControlTypeRow> rows = {
            {{u"Framework.Button"}, &LControl::Create<LControl>, u"LButton"},
            {{u"ControlPanel.MainControl"}, &LControl::Create<LControl>, u"LMainControl", false},
        };
        // The registration needs somewhere to put the class names; these tests don't use them.
        StringArrayT names;
        RegisterControlTypes(*factory, rows, names);
    }

    // Initialized before the constructor's body runs, which registers the rows into it.
    RCPtr<LControlFactory> factory = LControlFactory::Create(u"::");
};

TEST_F(ClassInfoTest, RecordsComeFromTheListElseFromTheRegistrationElseFromTheName)
{
    // "Hand" stands twice to show that the first record wins, and "Blank" has no implementing
    // class, which makes its base LWhatever count for nothing.
    const ControlClassList list = {
        {"Hand", "LHandMade", "LDialog"}, {"Blank", "", "LWhatever"}, {"Hand", "LSecond", "L"}};
    // For a registered class just the implementing class comes from the registration; the base is
    // still derived from the name, so "ControlPanel.MainControl" gets LMainControl with the base
    // LPanel. The empty name gives a bare "L", which is refused as an implementing class further
    // down.
    const struct
    {
        const char16_t* name;
        ControlClassInfo expected;
    } cases[] = {
        {u"Hand", {"Hand", "LHandMade", "LDialog"}},                        // the first record of the name
        {u"Blank", {"Blank", "LBlank", "LControl"}},                        // empty implementing class: both derived
        {u"Framework.Button", {"Framework.Button", "LButton", "LControl"}}, // registered: nothing made
        {u"ControlPanel.MainControl", {"ControlPanel.MainControl", "LMainControl", "LPanel"}},
        {u"Settings Dialog View", {"Settings Dialog View", "LSettings_Dialog_View", "LDialog"}},
        {u"", {"", "L", "LControl"}},
    };
    for (const auto& c : cases)
    {
        // Filled beforehand with values no case expects, so a field the call leaves unset fails
        // the comparison.
        ControlClassInfo info{"stale", "stale", "stale"};
        GetControlClassInfo(Wide(c.name), list, *factory, info);
        EXPECT_EQ(info, c.expected) << info.name << " " << info.implementingClass << " " << info.baseClass;
    }
}

// Listed names move to the front one by one and the others keep their order: with the list C, A
// the names A, B, C become C, A, B. A listed name that isn't used takes up no place, so after "X"
// the "B" still goes to the very front.
TEST(SkinCodeNames, OrderClassNamesByListBringsListedNamesToTheFrontInListOrder)
{
    const struct
    {
        std::vector<const char*> list;
        std::vector<const char16_t*> names;
        std::vector<const char16_t*> ordered;
    } cases[] = {
        {{"C", "A"}, {u"A", u"B", u"C"}, {u"C", u"A", u"B"}},
        {{"X", "B"}, {u"A", u"B", u"C"}, {u"B", u"A", u"C"}}, // names not used are passed over
        {{}, {u"A", u"B"}, {u"A", u"B"}},
        {{"A", "A"}, {u"B", u"A"}, {u"A", u"B"}}, // a repeated record finds nothing after its place
    };
    for (const auto& c : cases)
    {
        ControlClassList list;
        // The classes are left empty, as the cases concern names alone.
        for (const char* name : c.list)
            list.push_back({name, "", ""});
        StringArrayT names;
        for (const char16_t* name : c.names)
            names.AddString(Wide(name));
        OrderClassNamesByList(list, names);
        // Copied into standard strings so that the contents are compared and a failure can be
        // shown.
        std::vector<std::u16string> got, expected;
        for (const StringW& name : names)
            got.emplace_back(name.GetString());
        for (const char16_t* name : c.ordered)
            expected.emplace_back(name);
        EXPECT_EQ(got, expected);
    }
}

// The template is gone through once and inserted values aren't searched again. With "$B$ $A$" and
// the two placeholders naming each other, the result is "$A$ $B$"; replacing one after the other
// would turn both into "$A$". An empty placeholder is passed over, since it would match at each
// position.
TEST(SkinCodeNames, EachPlaceholderOfTheTemplateIsReplacedOnceAndNoValueAgain)
{
    const struct
    {
        std::string text;
        std::vector<Placeholder> placeholders;
        std::string replaced;
    } cases[] = {
        {"a $X$ b $X$", {{"$X$", "1"}}, "a 1 b 1"},
        {"$X$$X$", {{"$X$", "[$X$]"}}, "[$X$][$X$]"}, // a value holding its placeholder is inserted once
        {"$X$ $Y$", {{"$X$", ""}}, " $Y$"},
        {"none", {{"$X$", "1"}}, "none"},
        {"$X", {{"$X$", "1"}}, "$X"},
        // A value naming a placeholder that comes later (a child named after one) stays as it is.
        {"$A$ $B$", {{"$A$", "\"$B$\""}, {"$B$", "methods"}}, "\"$B$\" methods"},
        {"$B$ $A$", {{"$A$", "$B$"}, {"$B$", "$A$"}}, "$A$ $B$"},
        // At one place the first placeholder listed wins: a longer one listed first.
        {"#include \"$N$.h\"\n$N$", {{"#include \"$N$.h\"\n", ""}, {"$N$", "x"}}, "x"},
        {"$X$", {{"", "never"}, {"$X$", "1"}}, "1"},
    };
    for (const auto& c : cases)
    {
        // The replacement works in place, so the case's own text is kept for the failure message.
        std::string text = c.text;
        ReplacePlaceholders(text, c.placeholders);
        EXPECT_EQ(text, c.replaced) << c.text;
    }
}

// Two gates decide on a skeleton. The name tests look at the form of both names: an L in front, no
// template, no qualifier. IsSkeletonClass then refuses what passes them but is the framework's, no
// usable identifier, or a name that would clash with existing ones.
TEST(SkinCodeNames, WhichRecordsGetSkeletons)
{
    StringArrayT framework;
    // A class on this list gets no skeleton itself but may be the base of one, as LPanel is in the
    // accepted cases. A base outside the list, such as LMyBase, is accepted too.
    framework.AddString(u"LPanel");
    framework.AddString(u"LButton");
    // The upper-case rule needs the whole name in upper case: LONG and LMY_PANEL are refused,
    // while LOng and LMY_Panel pass. Reserved names are compared whole and without regard to
    // letter case, so LCONTROL is refused and LControls is not.
    const struct
    {
        ControlClassInfo record;
        bool passesNameTests;
        bool skeleton;
    } cases[] = {
        {{"A", "LMine", "LPanel"}, true, true},
        {{"A", "LMine", "LMyBase"}, true, true},
        {{"A", "Mine", "LPanel"}, false, false},           // not beginning with L
        {{"A", "LList<int>", "LPanel"}, false, false},     // a template
        {{"A", "VX::LMine", "LPanel"}, false, false},      // qualified
        {{"A", "LMine", "Panel"}, false, false},           // base not beginning with L
        {{"A", "LPanel", "LControl"}, true, false},        // the framework's
        {{"A", "L", "LPanel"}, true, false},               // nothing after the L
        {{"A", "L../../x", "LPanel"}, true, false},        // a path
        {{"A", "LFoo>);bad();//", "LPanel"}, true, false}, // code
        {{"A", "LMine", "LPanel; int x"}, true, false},
        {{"A", "L9", "LPanel"}, true, false},        // "9RCPtr" would name its handle
        {{"A", "LMine", "L3D"}, true, false},        // nor can its base be named so
        {{"A", "L_9", "LPanel"}, true, false},       // "_" after the L, as the C headers' L_tmpnam
        {{"A", "LONG_MAX", "LPanel"}, true, false},  // a macro of the C headers
        {{"A", "LMY_PANEL", "LPanel"}, true, false}, // upper case with "_", named as macros are
        {{"A", "LMY_Panel", "LPanel"}, true, true},
        // Types of the platform's headers, named upper case as their macros are.
        {{"A", "LONG", "LPanel"}, true, false},
        {{"A", "LPARAM", "LPanel"}, true, false},
        {{"A", "LRESULT", "LPanel"}, true, false},
        {{"A", "LPVOID", "LPanel"}, true, false},
        {{"A", "LANGID", "LPanel"}, true, false},
        {{"A", "LONG64", "LPanel"}, true, false},
        {{"A", "LOng", "LPanel"}, true, true},
        // Names generated code has already: the framework's base, a handle of its own, the
        // generated headers.
        {{"Control", "LControl", "LControl"}, true, false},
        {{"A", "LControlFactory", "LControl"}, true, false},
        {{"A", "LAppControls_pch", "LControl"}, true, false},
        {{"A", "LControlClassRegistrations", "LControl"}, true, false},
        {{"A", "LStringTables", "LControl"}, true, false},
        {{"A", "Lstringtables", "LControl"}, true, false}, // one file where letter case is ignored
        {{"A", "LCONTROL", "LControl"}, true, false},
        {{"A", "LControls", "LControl"}, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record.implementingClass + " : " + c.record.baseClass);
        EXPECT_EQ(PassesClassNameTests(c.record), c.passesNameTests);
        // IsSkeletonClass is asked after the name tests have passed, so the two have to be used
        // together in this order to get the expected result.
        EXPECT_EQ(PassesClassNameTests(c.record) && IsSkeletonClass(c.record, framework), c.skeleton);
    }
}

// Classes of the list, hand-edited ones among them, whose generated code would be one: refused
// together, by name; classes generated code has already may be shared.
TEST(SkinCodeNames, RecordsWhoseGeneratedCodeCoincidesAreRefusedTogether)
{
    // "Ab.Cd" and "Ab_Cd" arrive at one class, LShared is named twice with different bases, and
    // LFoo and Lfoo differ in letter case alone. "Table" is refused without a partner because of a
    // generated header's name. The two LButton records and the two qualified ones are accepted, as
    // no class is generated for them.
    const ControlClassList list = {
        {"Ab.Cd", "LAb_Cd", "LPanel"},        {"Ab_Cd", "LAb_Cd", "LPanel"},   {"One", "LShared", "LPanel"},
        {"Two", "LShared", "LControl"},       {"Foo", "LFoo", "LControl"},     {"foo", "Lfoo", "LControl"},
        {"Btn1", "LButton", "LControl"},      {"Btn2", "LButton", "LControl"}, {"Apart", "LApart", "LPanel"},
        {"Table", "LStringTables", "LPanel"}, {"Code", "VX::LCode", "LPanel"}, {"Code2", "VX::LCode", "LPanel"}};
    std::set<std::string> refused;
    // The result maps the name of the record, not its C++ class, to the reason, so two records of
    // one class can be told apart.
    for (const auto& [name, why] : RefusedGeneratedClasses(list))
    {
        refused.insert(name);
        EXPECT_FALSE(why.empty()) << name;
    }
    EXPECT_EQ(refused, (std::set<std::string>{"Ab.Cd", "Ab_Cd", "One", "Two", "Foo", "foo", "Table"}));
    // The reason names the other record of the pair, which tells the reader of the message where
    // the clash is.
    EXPECT_EQ(RefusedGeneratedClasses(list).at("Ab.Cd"), "class \"Ab_Cd\" makes the same class LAb_Cd");
}

// The first check is of form alone: identifiers joined by "::", with a leading "::" allowed but
// not a trailing one. The second also refuses a C++ keyword in any part and a last part that is a
// bare "L"; "L::LX" passes because its "L" isn't last. An L in front isn't required, so "Mine" is
// accepted.
TEST(SkinCodeNames, ImplementingClassesAcceptedForRegistration)
{
    const struct
    {
        std::string name;
        bool qualifiedIdentifier;
        bool implementingClass;
    } cases[] = {
        {"LMine", true, true},
        {"VX::LButton", true, true},
        {"::LMine", true, true},
        {"A::B::C", true, true},
        {"Mine", true, true},
        {"L", true, false},
        {"VX::L", true, false},
        {"L::LX", true, true},
        {"", false, false},
        {"L../../x", false, false},
        {"LFoo>);bad();//", false, false},
        {"A::", false, false},
        {"A:::B", false, false},
        {"::", false, false},
        {"9L", false, false},
        {"L<int>", false, false},
        {"L x", false, false},
        // Words of C++ are no classes, as a hand-edited list may hold them; with an "L" they are.
        {"int", true, false},
        {"VX::delete", true, false},
        {"class::LMine", true, false},
        {"Lint", true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsQualifiedIdentifier(c.name), c.qualifiedIdentifier) << c.name;
        EXPECT_EQ(IsImplementingClassName(c.name), c.implementingClass) << c.name;
    }
}

TEST(SkinCodeNames, TheRegistrationTextEscapesNamesAndLeavesOutWhatIsNoClass)
{
    // Three records are usable with escaping and two have no usable class. The backslash inside
    // the question marks keeps this literal itself from holding a trigraph; the name is
    // "Trigraph", two question marks and a slash.
    const ControlClassList list = {{"Say \"Hi\"", "LSay_Hi", "LControl"},
                                   {"Back\\slash\nnext", "LBack", "LControl"},
                                   {"Evil", "LFoo>);bad();//", "LControl"},
                                   {"Prefix", "L", "LControl"},
                                   {"Trigraph?\?/", "LTri", "LControl"}};
    GeneratorResult result;
    const std::string text = FormatControlClassRegistrations(list, result);
    // The refused records leave no line, and those after them are still written. The line feed
    // becomes the three-digit octal \012, which ends by itself, whereas a hexadecimal escape would
    // take in hex digits that follow it. The question marks are escaped so that they form no
    // trigraph in the generated code.
    EXPECT_EQ(text,
              "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n"
              "static void RegisterControlClasses(const ControlFactoryRCPtr & controlFactoryRCPtr)\n{\n"
              "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"Say \\\"Hi\\\"\"), LControl::Create<LSay_Hi>);\n"
              "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"Back\\\\slash\\012next\"), LControl::Create<LBack>);\n"
              "\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"Trigraph\\?\\?/\"), LControl::Create<LTri>);\n"
              "}\n");
    // The failure is reported along with the text, and the message names both refused records, so
    // the second doesn't push out the first.
    EXPECT_EQ(result.code, E_FAIL);
    for (const char* name : {"\"Evil\"", "\"Prefix\""})
        EXPECT_NE(result.message.find(name), std::string::npos) << result.message;
}

TEST(SkinCodeNames, TheClassListIsLaidOutByteForByte)
{
    // An empty list still has its brackets, with an empty line between them.
    EXPECT_EQ(FormatControlClassList({}), "{\n \"version\": 1,\n \"classes\":\n [\n\n ]\n}");
    EXPECT_EQ(
        FormatControlClassList({{"MyPanel", "LMyPanel", "LPanel"}, {"a\"b\\c\nd\x01", "L\xc3\xa9", "LControl"}}),
        "{\n \"version\": 1,\n \"classes\":\n [\n"
        "  {\n   \"Name\": \"MyPanel\",\n   \"C++ Class\": \"LMyPanel\",\n   \"C++ Base Class\": \"LPanel\"\n  },\n"
        "  {\n   \"Name\": \"a\\\"b\\\\c\\nd\\u0001\",\n   \"C++ Class\": \"L\xc3\xa9\",\n"
        "   \"C++ Base Class\": \"LControl\"\n  }"
        "\n ]\n}");
}

TEST(SkinCodeNames, TheClassListReadsBackWhatWasWritten)
{
    // The second record has what needs escaping, bytes beyond ASCII and an empty implementing
    // class, which must come back empty and not be filled in by the reader.
    const ControlClassList list = {{"MyPanel", "LMyPanel", "LPanel"}, {"a\"b\\c\nd\x01\xc3\xa9", "", "L"}};
    ControlClassList read;
    ParseControlClassList(FormatControlClassList(list), read);
    EXPECT_EQ(read, list);
}

TEST(SkinCodeNames, AMalformedClassListRaisesTheReadersMessageAndKeepsTheList)
{
    // A missing key is refused like a null value, as the record without "C++ Base Class" shows.
    // The case with an empty message accepts whatever text the refusal has, since an empty string
    // is found in any other.
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"{", "parse error"},
        {R"({"classes": [{"Name": "A", "C++ Class": "LA"}]})", "type must be string, but is null"},
        {R"({"classes": [{"Name": 1, "C++ Class": "LA", "C++ Base Class": "LControl"}]})",
         "type must be string, but is number"},
        {R"({"classes": [[]]})", "must be an object, but is array"},
        {R"({"classes": 5})", ""},
        {"{\"classes\": [{\"Name\": \"\xff\"}]}", "invalid"},
        {"{\"classes\": " + std::string(600, '[') + std::string(600, ']') + "}", "nested deeper than 512 levels"},
    };
    for (const auto& c : cases)
    {
        // Starts with one record, so the size checked after the refusal shows that a failed read
        // neither empties the list nor adds to it.
        ControlClassList list = {{"kept", "LKept", "LControl"}};
        try
        {
            ParseControlClassList(c.text, list);
            // Reached when the text was accepted without an exception. It records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch (const std::exception& refused)
        {
            EXPECT_NE(std::string(refused.what()).find(c.message), std::string::npos) << refused.what();
        }
        EXPECT_EQ(list.size(), 1u);
    }
    // Holds a record beforehand, so the empty list afterwards shows that a read that succeeds
    // replaces the old records, even when it finds none.
    ControlClassList list = {{"gone", "", ""}};
    ParseControlClassList("[1, 2]", list); // not an object: no records
    EXPECT_TRUE(list.empty());
}
}
