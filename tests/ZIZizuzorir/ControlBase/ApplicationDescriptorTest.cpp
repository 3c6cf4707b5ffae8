// Application skins on descriptions built in code: display names, skins made with their
// controls identified in them, the skin of a name and suffixes, and the application's
// languages reaching every string table.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"

using namespace DescriptorTests;

namespace
{
using ApplicationDescriptorTest = DescriptorTest;

// Gives each skin an empty string table of its own. A failed Create is recorded with EXPECT_EQ
// because the ASSERT macros need a function that returns void, so the handle is returned either
// way.
RCPtr<LAppSkin> Skin(const char16_t* name, std::initializer_list<const char16_t*> suffixes,
                     const RCPtrArray<LControlDescriptor>& controls = {})
{
    RCPtr<LAppSkin> skin;
    EXPECT_EQ(
        0, LAppSkin::Create(skin, AppSkinName(W(name), Names(suffixes)), nullptr, LStringTable::Create({}), controls));
    return skin;
}

// The full name puts "--" between name and suffixes and "_" between the suffixes; without suffixes
// there is no separator at all. ToString of a skin leaves the suffixes out.
TEST_F(ApplicationDescriptorTest, DisplayNamesJoinTheSuffixes)
{
    EXPECT_TRUE(AppSkinName(W(u"Main"), Names({})).GetFullName() == u"Main");
    EXPECT_TRUE(AppSkinName(W(u"Main"), Names({u"Large", u"Dark"})).GetFullName() == u"Main--Large_Dark");
    EXPECT_TRUE(Skin(u"Main", {u"Large"})->ToString() == u"Main");
}

TEST_F(ApplicationDescriptorTest, CreateIdentifiesTheControlsInTheSkin)
{
    RCPtrArray<LControlDescriptor> controls;
    controls.Add(new LControlDescriptor(W(u"ControlPanel.MainControl"), W(u"mainControl"), W(u""), W(u"Loading")));
    RCPtr<LAppSkin> skin = Skin(u"Standard", {u"Large"}, controls);
    const LControlDescriptor& control = *skin->GetControlDescriptors().GetAt(0)->Get();
    // The skin holds the very descriptor it was given, so the identifier checked next has been
    // written into the caller's object as well.
    EXPECT_EQ(controls.GetAt(0)->Get(), &control);
    // The identifier is a colon, the full name of the skin, a colon and the control's name:
    // "Standard--Large" and "mainControl" give ":Standard--Large:mainControl".
    EXPECT_TRUE(control.GetIdentifier()->ToString() == u":Standard--Large:mainControl");
    // A control made for the skin is identified in it at once.
    RCPtr<LControlDescriptor> dialog(new LControlDescriptor(W(u"Framework.Dialog"), W(u"about"), *skin));
    EXPECT_TRUE(dialog->GetIdentifier()->ToString() == u":Standard--Large:about");

    RCPtr<LApplicationDescriptor> application;
    RCPtrArray<LAppSkin> skins;
    skins.Add(skin);
    EXPECT_EQ(0, LApplicationDescriptor::Create(application, W(u"Tolvar"), skins));
    EXPECT_TRUE(application->GetName() == u"Tolvar");
    EXPECT_EQ(1u, application->GetSkins().GetCount());
    // Before a call of SetLocales the language is 9, and 9 is also the single entry in the list of
    // locales.
    EXPECT_EQ(9u, application->GetLanguage());
    ASSERT_EQ(1u, application->GetLocales().GetCount());
    EXPECT_EQ(9u, *application->GetLocales().GetAt(0));
}

TEST_F(ApplicationDescriptorTest, FindSkinMatchesNameAndSuffixesIgnoringCaseTheLastFirst)
{
    RCPtrArray<LAppSkin> skins;
    skins.Add(Skin(u"Main", {}));
    skins.Add(Skin(u"Main", {u"Large", u"Dark"}));
    // Differs from the skin before it in case alone, so one request matches both and the result
    // shows which of them is preferred.
    skins.Add(Skin(u"MAIN", {u"large", u"DARK"}));
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, W(u"Tolvar"), skins);

    struct Case
    {
        const char16_t* name;
        std::initializer_list<const char16_t*> suffixes;
        int32_t found; // index of the skin; -1 none
    };
    const Case cases[] = {
        {u"main", {}, 0},
        {u"Main", {u"Large", u"Dark"}, 2}, // of two matches the later
        {u"Main", {u"Large"}, -1},         // the suffix count must match
        {u"Main", {u"Dark", u"Large"}, -1},
        {u"Other", {}, -1},
    };
    for (const Case& c : cases)
    {
        const RCPtr<LAppSkin>& found = application->FindSkin(AppSkinName(W(c.name), Names(c.suffixes)));
        // Compares addresses, since the names could not tell skins 1 and 2 apart. A request
        // without a match gives an empty handle, which equals the null pointer expected for -1.
        EXPECT_EQ(c.found < 0 ? nullptr : skins.GetAt(static_cast<uint32_t>(c.found))->Get(), found.Get());
    }
}

// The tables to switch sit at three depths: in the skins, in a control of a skin and in a
// sub-control of that control. Each is a separate object, so one that the walk misses would keep
// its old locale.
TEST_F(ApplicationDescriptorTest, SetLocalesSwitchesEveryStringTableUnlessTheLanguageIsMissing)
{
    RCPtr<LControlDescriptor> main(
        new LControlDescriptor(W(u"ControlPanel.MainControl"), W(u"mainControl"), W(u""), W(u"Standard")));
    main->mStringTable = LStringTable::Create({});
    main->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u"ControlPanel.MainControl"), main->GetIdentifier()));
    RCPtr<LControlDescriptor> child = Placed(u"labelProductName", 0, 0, 0, u"ControlPanel.MainControl", u"Main");
    child->mStringTable = LStringTable::Create({});
    main->AddSubControl(child.Get());
    RCPtrArray<LControlDescriptor> controls;
    controls.Add(main);
    RCPtrArray<LAppSkin> skins;
    skins.Add(Skin(u"Standard", {}, controls));
    // A second skin without controls shows that the switch does not stop at the first skin.
    skins.Add(Skin(u"Large", {}));
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, W(u"Tolvar"), skins);

    struct Case
    {
        std::vector<uint32_t> ids;
        uint32_t current;
        HRESULT result;
        int32_t language; // of every table afterwards
    };
    // The rows run in order on one application, so each starts from the language the row before
    // left. Row two asks for 7, which is not in {9, 12}: the call fails and the tables keep the 7
    // of row one. Row three then moves them from 7 to 12.
    const Case cases[] = {
        {{9, 7}, 7, 0, 7},
        {{9, 12}, 7, E_FAIL, 7}, // the list is replaced; the language stays
        {{12}, 12, 0, 12},
    };
    for (const Case& c : cases)
    {
        Array<uint32_t> ids;
        for (uint32_t id : c.ids)
            ids.Add(id);
        EXPECT_EQ(c.result, application->SetLocales(ids, c.current));
        // Holds for the failing row too, so a caller that gets E_FAIL must expect the list of
        // locales to have changed already.
        EXPECT_TRUE(ids == application->GetLocales());
        EXPECT_EQ(static_cast<uint32_t>(c.language), application->GetLanguage());
        for (const LAppSkin* skin : {skins.GetAt(0)->Get(), skins.GetAt(1)->Get()})
            EXPECT_EQ(c.language, skin->GetStringTable()->locale);
        EXPECT_EQ(c.language, main->mStringTable->locale);
        EXPECT_EQ(c.language, child->mStringTable->locale);
    }
}
}
