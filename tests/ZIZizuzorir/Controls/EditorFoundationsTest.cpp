// What every class of the skin editor stands on: finding the editor's own skin in the factory's
// description, comparing skin names, copying a description; texts of the skin used as formats,
// given their arguments only when they hold the caller's conversions; and parts bound from a
// class's contract, a class whose skin lacks one left out by the editor's create function.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace VX;
using namespace ScrollingTests;

// Brings the text to std::string, which the expectations compare by content with narrow literals
// and print when they fail.
std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// An empty list gives an array of no strings, which is how a name without suffixes is written in
// these tests.
StringArrayT Strings(const std::vector<const char16_t*>& texts)
{
    StringArrayT array;
    for (const char16_t* text : texts)
        array.AddString(StringW(text));
    return array;
}

// The skin carries a name and suffixes but no control records, which is enough wherever skins are
// told apart by name or by address.
RCPtr<LAppSkin> Skin(const char16_t* name, const std::vector<const char16_t*>& suffixes = {})
{
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(name, Strings(suffixes)), nullptr, nullptr, RCPtrArray<LControlDescriptor>());
    return skin;
}

// The skins keep the order of the vector, so an index into it is also the index in the
// description; the tests count on that when they name the skin to be found.
RCPtr<LApplicationDescriptor> Description(const std::vector<RCPtr<LAppSkin>>& skins)
{
    RCPtrArray<LAppSkin> array;
    for (const RCPtr<LAppSkin>& skin : skins)
        array.Add(skin);
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, u"Editor Tests", array);
    return application;
}

// The editor's skin is taken from the description of the application's control factory.
struct EditorSkinCase
{
    const char* what;
    std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> skins;
    int found; // index of the skin found; -1 none
};

// The order of the skins matters in two rows: a search that stopped at the first match would give
// index 0 for the two plain ones, where 1 is expected, and one that overlooked suffixes would give
// 1 for the plain skin followed by the suffixed one, where 0 is expected.
const EditorSkinCase kEditorSkinCases[] = {
    {"the exact name", {{u"Standard", {}}, {u"Framework.Skinning", {}}}, 1},
    {"the name in other letter case", {{u"framework.skinning", {}}, {u"Standard", {}}}, 0},
    {"the name with a suffix", {{u"Standard", {}}, {u"Framework.Skinning", {u"Large"}}}, -1},
    {"the suffixed one beside the plain one", {{u"Framework.Skinning", {}}, {u"Framework.Skinning", {u"Large"}}}, 0},
    {"of two plain ones the last", {{u"Framework.Skinning", {}}, {u"FRAMEWORK.SKINNING", {}}}, 1},
    {"no such skin", {{u"Standard", {}}, {u"Large", {}}}, -1},
    {"no skins at all", {}, -1},
};

TEST(EditorSkin, IsTheFactorysSkinOfTheNameWithoutSuffixes)
{
    for (const EditorSkinCase& c : kEditorSkinCases)
    {
        // Made anew for each row, so that a description set for one row cannot answer for the
        // next.
        SkinnedTests::SkinnedApplication app;
        std::vector<RCPtr<LAppSkin>> skins;
        for (const auto& [name, suffixes] : c.skins)
            skins.push_back(Skin(name, suffixes));
        ASSERT_EQ(app.factory->SetApplicationDescriptor(Description(skins)), S_OK) << c.what;
        // The function takes no argument, so the application made above has to be alive when it is
        // called.
        RCPtr<LAppSkin> found = GetSkinEditorSkin();
        if (c.found < 0)
            EXPECT_FALSE(found) << c.what;
        else
            EXPECT_EQ(found.Get(), skins[c.found].Get()) << c.what;
    }
}

// The factory is given no description here, and the lookup has to end in null rather than fail on
// the way to the list of skins.
TEST(EditorSkin, IsNullWithoutADescription)
{
    SkinnedTests::SkinnedApplication app;
    EXPECT_FALSE(GetSkinEditorSkin());
}

struct NameCase
{
    const char* what;
    AppSkinName a;
    AppSkinName b;
    bool equal;
};

// Puts the suffixes into the array that AppSkinName takes, so that a row of the table stays on one
// line.
AppSkinName Name(const char16_t* name, const std::vector<const char16_t*>& suffixes)
{
    return AppSkinName(name, Strings(suffixes));
}

TEST(AppSkinName, EqualNamesDifferOnlyInLetterCase)
{
    // Suffixes count by number, order and text, and letter case is the one difference overlooked.
    // The last row holds the count apart from the text: one empty suffix is still one suffix, so
    // it differs from none.
    const NameCase cases[] = {
        {"the same", Name(u"Main", {u"Red", u"Large"}), Name(u"Main", {u"Red", u"Large"}), true},
        {"names in other case", Name(u"MAIN", {}), Name(u"main", {}), true},
        {"suffixes in other case", Name(u"Main", {u"red", u"LARGE"}), Name(u"main", {u"Red", u"Large"}), true},
        {"suffixes in another order", Name(u"Main", {u"Red", u"Large"}), Name(u"Main", {u"Large", u"Red"}), false},
        {"a suffix more", Name(u"Main", {u"Red"}), Name(u"Main", {u"Red", u"Large"}), false},
        {"a suffix against none", Name(u"Main", {u"Red"}), Name(u"Main", {}), false},
        {"another name", Name(u"Main", {}), Name(u"Mains", {}), false},
        {"another suffix", Name(u"Main", {u"Red"}), Name(u"Main", {u"Blue"}), false},
        {"an empty suffix against none", Name(u"Main", {u""}), Name(u"Main", {}), false},
    };
    for (const NameCase& c : cases)
    {
        // Compared both ways because a comparison walking the suffixes of its left side alone
        // would find {Red} equal to {Red, Large}, yet not the other way round.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << ", the other way round";
    }
}

TEST(ApplicationDescriptorClone, CopiesNameAndLanguagesAndSharesTheSkins)
{
    RCPtr<LAppSkin> standard = Skin(u"Standard");
    RCPtr<LAppSkin> large = Skin(u"Standard", {u"Large"});
    // Two skins of one name, told apart by a suffix, so that a copy that dropped the suffixes or
    // mixed up the order would be noticed below.
    RCPtr<LApplicationDescriptor> source = Description({standard, large});
    Array<uint32_t> locales;
    for (uint32_t locale : {7u, 9u, 12u})
        locales.Add(locale);
    // The language passed, 7, is one of the three locales just listed; the copy has to bring both
    // the list and the choice.
    ASSERT_EQ(source->SetLocales(locales, 7), S_OK);

    RCPtr<LApplicationDescriptor> copy = LApplicationDescriptor::Clone(source);
    ASSERT_TRUE(copy);
    // The copy is an object of its own, whereas the skins checked further down have to be the same
    // objects as in the source.
    EXPECT_NE(copy.Get(), source.Get());
    EXPECT_EQ(Narrow(copy->GetName()), "Editor Tests");
    // The count is asserted before the loop, since the entries are reached through pointers that a
    // shorter list could not supply.
    ASSERT_EQ(copy->GetLocales().GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(*copy->GetLocales().GetAt(i), *source->GetLocales().GetAt(i));
    EXPECT_EQ(copy->GetLanguage(), 7u);
    ASSERT_EQ(copy->GetSkins().GetCount(), 2u);
    EXPECT_EQ(copy->GetSkins().GetAt(0)->Get(), standard.Get()) << "the very skin objects";
    EXPECT_EQ(copy->GetSkins().GetAt(1)->Get(), large.Get());
    // The lookup works on the copy as on the source: two spellings of one name, differing in
    // letter case, lead to the one shared skin.
    EXPECT_EQ(source->FindSkin(Name(u"standard", {u"LARGE"})).Get(),
              copy->FindSkin(Name(u"Standard", {u"Large"})).Get());
}

TEST(ApplicationDescriptorClone, OfNullIsNull)
{
    EXPECT_FALSE(LApplicationDescriptor::Clone(nullptr));
}

// One call of FormatSkinText: the skin's text, the conversions the caller declares as one letter
// per argument in order, the arguments themselves, and the text that has to come out.
struct FormatCase
{
    const char* what;
    const char16_t* text;
    const char* conversions;
    std::vector<SkinTextArgument> arguments;
    const char* expected;
};

TEST(SkinTextFormat, FormatsOnlyTextsHoldingTheCallersConversions)
{
    // Where the text holds just the declared conversions it is used as the format. In the other
    // rows it is dropped and the arguments are written out with a space between them: "%u %s"
    // declared as "su" with Main and 2 gives "Main 2", and "%n" without arguments gives an empty
    // text.
    const FormatCase cases[] = {
        {"one unsigned", u"Looks: %u", "u", {3u}, "Looks: 3"},
        {"two texts", u"%s of %s", "ss", {u"Main", u"Large"}, "Main of Large"},
        {"a signed number", u"Offset %d px", "d", {-12}, "Offset -12 px"},
        {"a percent sign", u"100%%", "", {}, "100%"},
        {"a percent sign beside a conversion", u"%u%% done", "u", {40u}, "40% done"},
        {"no conversions and none passed", u"Plain", "", {}, "Plain"},
        {"a text where a number is passed", u"%s", "u", {5u}, "5"},
        {"two numbers where one is passed", u"%d %d", "d", {7}, "7"},
        {"one conversion where two are passed", u"Skin %s", "ss", {u"Main", u"Large"}, "Main Large"},
        {"the conversions in another order", u"%u %s", "su", {u"Main", 2u}, "Main 2"},
        {"a conversion that writes", u"%n", "", {}, ""},
        {"a conversion that writes, with arguments", u"Looks: %n", "u", {3u}, "3"},
        {"a width", u"%5u", "u", {3u}, "3"},
        {"a lone percent sign at the end", u"Looks %", "u", {3u}, "3"},
        {"a signed conversion for an unsigned number", u"Looks: %d", "u", {3u}, "3"},
        {"an unsigned conversion for a signed number", u"%u", "d", {-1}, "-1"},
    };
    for (const FormatCase& c : cases)
    {
        std::initializer_list<SkinTextArgument> none{};
        StringW formatted;
        // FormatSkinText takes an initializer list, whose length is fixed where it is written, so
        // a vector cannot be handed on and each number of arguments has its own call. The default
        // case passes two; a row with three would need a case of its own.
        switch (c.arguments.size())
        {
        case 0:
            formatted = FormatSkinText(c.text, c.conversions, none);
            break;
        case 1:
            formatted = FormatSkinText(c.text, c.conversions, {c.arguments[0]});
            break;
        default:
            formatted = FormatSkinText(c.text, c.conversions, {c.arguments[0], c.arguments[1]});
            break;
        }
        EXPECT_EQ(Narrow(formatted), c.expected) << c.what;
    }
}

// A text that does not suit the call is bypassed without an error, but arguments that do not suit
// the caller's own declaration throw, even though the text here agrees with that declaration.
TEST(SkinTextFormat, ArgumentsOfOtherKindsThanDeclaredAreTheCallersFault)
{
    EXPECT_THROW(FormatSkinText(u"Looks: %u", "u", {u"three"}), std::exception);
    // One conversion is declared and no argument is given, so the number of arguments is held to
    // the declaration as well as their kinds.
    EXPECT_THROW(FormatSkinText(u"Looks: %u", "u", {}), std::exception);
}

TEST(SkinTextFormat, ConversionsAreReadInOrder)
{
    // An empty string and nullopt mean different things: "100%%" is a usable format without
    // conversions, while "%" or "%x" holds something that is not accepted at all. In "%%s" the
    // doubled percent sign is used up first, which leaves a plain letter s.
    const std::pair<const char16_t*, std::optional<std::string>> cases[] = {
        {u"", ""},
        {u"%s of %u (%d)", "sud"},
        {u"100%%", ""},
        {u"%%s", ""},
        {u"%", std::nullopt},
        {u"%x", std::nullopt},
        {u"%-3d", std::nullopt},
        {u"%ls", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SkinTextConversions(text), expected) << Narrow(text);
}

// An editor class of the test: a panel whose skin gives it a button and, inside a panel, a
// label.
class BoundPanel : public LPanel
{
public:
    using LPanel::LPanel;

    // The contract is built at the first call and lives on, so the reference handed out stays
    // valid for every panel of the class. Each part carries the member it fills as a template
    // argument, next to the path where the skin has to hold it.
    static const SkinContract& Contract()
    {
        static const SkinContract contract{"BoundPanel",
                                           {BoundPart<BoundPanel, LButton, &BoundPanel::mButton>(u"buttonOK"),
                                            BoundPart<BoundPanel, LLabel, &BoundPanel::mTitle>(u"inner/labelTitle")},
                                           {},
                                           {},
                                           {}};
        return contract;
    }

    // The parts are looked for after the base class has initialised, and a failure there is
    // returned before any binding, which leaves `missing` empty.
    HRESULT Initialize() override
    {
        HRESULT result = LPanel::Initialize();
        if (result < 0)
            return result;
        return BindSkinParts(*this, Contract(), &missing);
    }

    RCPtr<LButton> mButton;
    RCPtr<LLabel> mTitle;
    // Filled by BindSkinParts with the path of the part that could not be bound; empty when all
    // were.
    StringW missing;
};

// Gives CreateBound the form of a plain create function, which the factory can be handed by
// address. CreateBound leaves out a panel whose parts do not bind, unlike LControl::Create in the
// last test.
RCPtr<LControl> CreateBoundPanel(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::CreateBound<BoundPanel>(parent, descriptor);
}

struct BindingCase
{
    const char* what;
    const char16_t* buttonType; // null: no "buttonOK"
    const char16_t* labelType;  // null: no "labelTitle" in "inner"
    const char* missing;        // the part named; empty when all are bound
};

// At most one part is wrong in a row, so the name reported is unambiguous. A part of another class
// counts as missing just as an absent one does, and a nested part is named by its whole path.
const BindingCase kBindingCases[] = {
    {"every part there", u"Framework.Button", u"Framework.Label", ""},
    {"the button missing", nullptr, u"Framework.Label", "buttonOK"},
    {"the button of another class", u"Framework.Label", u"Framework.Label", "buttonOK"},
    {"the nested label missing", u"Framework.Button", nullptr, "inner/labelTitle"},
    {"the nested label of another class", u"Framework.Button", u"Framework.Panel", "inner/labelTitle"},
};

RCPtr<LControlDescriptor> DescribeBoundPanel(const BindingCase& c)
{
    RCPtr<LControlDescriptor> panel = DescribeAs(u"Test.BoundPanel", u"editor", {0, 0, 200, 100});
    if (c.buttonType)
        AddChild(panel, DescribeAs(c.buttonType, u"buttonOK", {10, 70, 40, 20}));
    // The inner panel is there in every row, so a label that is not found is the label's own fault
    // and not its holder's.
    RCPtr<LControlDescriptor> inner = DescribeAs(u"Framework.Panel", u"inner", {0, 0, 200, 20});
    if (c.labelType)
        AddChild(inner, DescribeAs(c.labelType, u"labelTitle", {0, 0, 200, 20}));
    AddChild(panel, inner);
    return panel;
}

TEST(SkinPartBinding, AClassWhoseSkinLacksAPartIsLeftOutByTheEditorsCreateFunction)
{
    for (const BindingCase& c : kBindingCases)
    {
        ControlsApplication app;
        ASSERT_EQ(app.factory->RegisterControlCreateFunction(u"Test.BoundPanel", &CreateBoundPanel), S_OK);
        RCPtr<LControl> made = app.Make(DescribeBoundPanel(c));
        // The row names no missing part exactly when the panel has to come out whole.
        bool complete = std::string(c.missing).empty();
        EXPECT_EQ(bool(made), complete) << c.what;
        // A panel left out must not stay behind as a child of the top control either.
        EXPECT_EQ(bool(app.top->GetChildControl(u"editor")), complete) << c.what << ": attached";
        if (!complete)
            continue;
        auto* panel = dynamic_cast<BoundPanel*>(made.Get());
        ASSERT_TRUE(panel) << c.what;
        // The fields have to hold the very controls that are found by name in the tree, not others
        // of the same class.
        EXPECT_EQ(panel->mButton.Get(), made->GetChildControl(u"buttonOK").Get()) << c.what;
        EXPECT_EQ(panel->mTitle.Get(), made->GetChildControl(u"inner")->GetChildControl(u"labelTitle").Get()) << c.what;
        EXPECT_TRUE(made->IsCreated()) << c.what;
    }
}

// A class with a tab page among its parts: the page "tabs/pageHolder/pageLooks" is bound made on
// request when its record waits for one; a part that is no page is not.
template <bool Page>
class PagePanel : public LPanel
{
public:
    using LPanel::LPanel;

    HRESULT Initialize() override
    {
        // A static within a member of a class template exists once for each value of Page, so the
        // two panels have separate contracts that differ in the page flag alone.
        static const SkinContract contract{
            "PagePanel",
            {BoundPart<PagePanel, LPanel, &PagePanel::mPage>(u"tabs/pageHolder/pageLooks", Page)},
            {},
            {},
            {}};
        HRESULT result = LPanel::Initialize();
        return result < 0 ? result : BindSkinParts(*this, contract);
    }

    RCPtr<LPanel> mPage;
};

TEST(SkinPartBinding, APageIsMadeOnRequestAndAnyOtherPartMustBeThere)
{
    // Of the four combinations one fails to bind: a part that is no page and yet waits to be made
    // on request.
    struct Case
    {
        const char* what;
        bool page;
        bool deferred;
        bool bound;
    } const cases[] = {
        {"a page made with its holder", true, false, true},
        {"a page made on request", true, true, true},
        {"a part that is no page, made with its parent", false, false, true},
        {"a part that is no page, made on request", false, true, false},
    };
    for (const Case& c : cases)
    {
        ControlsApplication app;
        ASSERT_EQ(app.factory->RegisterControlCreateFunction(u"Test.PagePanel",
                                                             c.page ? &LControl::CreateBound<PagePanel<true>>
                                                                    : &LControl::CreateBound<PagePanel<false>>),
                  S_OK);
        RCPtr<LControlDescriptor> panel = DescribeAs(u"Test.PagePanel", u"editor", {0, 0, 200, 100});
        RCPtr<LControlDescriptor> tabs = DescribeAs(u"Framework.Panel", u"tabs", {0, 0, 200, 100});
        RCPtr<LControlDescriptor> pages = DescribeAs(u"Framework.Panel", u"pageHolder", {0, 20, 200, 80});
        RCPtr<LControlDescriptor> page = DescribeAs(u"Framework.Panel", u"pageLooks", {0, 0, 200, 80});
        // The parameter goes on the page's own record, while its holder and the tab control are
        // made as usual, so the page is the one control on the path that may be absent when the
        // parts are bound.
        if (c.deferred)
            SetParams(page, {{u"DEFER_CREATE", u"true"}});
        AddChild(pages, page);
        AddChild(tabs, pages);
        AddChild(panel, tabs);
        RCPtr<LControl> made = app.Make(panel);
        EXPECT_EQ(bool(made), c.bound) << c.what;
        if (!made)
            continue;
        // In the deferred row the page has to be in its holder by now, since binding asked for it.
        RCPtr<LControl> shown =
            made->GetChildControl(u"tabs")->GetChildControl(u"pageHolder")->GetChildControl(u"pageLooks");
        ASSERT_TRUE(shown) << c.what;
        // The casts hold because the same flag chose the create function registered above.
        const RCPtr<LPanel>& bound = c.page ? static_cast<PagePanel<true>*>(made.Get())->mPage
                                            : static_cast<PagePanel<false>*>(made.Get())->mPage;
        EXPECT_EQ(bound.Get(), shown.Get()) << c.what;
    }
}

TEST(SkinPartBinding, InitialisationFailsNamingTheFirstPartMissing)
{
    for (const BindingCase& c : kBindingCases)
    {
        ControlsApplication app;
        // The framework's own rule: the control is kept, its failure only reported.
        ASSERT_EQ(app.factory->RegisterControlCreateFunction(u"Test.BoundPanel", &LControl::Create<BoundPanel>), S_OK);
        RCPtr<LControl> made = app.Make(DescribeBoundPanel(c));
        // The panel exists even when a part is missing, which lets the test read from it what was
        // reported.
        ASSERT_TRUE(made) << c.what;
        auto* panel = dynamic_cast<BoundPanel*>(made.Get());
        ASSERT_TRUE(panel) << c.what;
        EXPECT_EQ(Narrow(panel->missing), c.missing) << c.what;
        // Initialize is run again by hand, since the create function hands back the control and
        // not the result of the first run. The result has to agree with the name in `missing`:
        // S_OK when it is empty, E_FAIL otherwise.
        EXPECT_EQ(panel->Initialize(), std::string(c.missing).empty() ? S_OK : E_FAIL) << c.what;
        made->Close();
    }
}
}
