// The control factory: create functions by type name, descriptors found in the current skin,
// top-level and child controls made through the functions, the current skin index and the
// skin's font.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace DescriptorTests;

namespace
{
// Shared by the whole file and bumped by CreatePlain, so a test can tell whether the factory
// really ran a create function or handed back null without calling one. SetUp sets it to zero, as
// a fixture's own state would not reach these free functions.
int gCreated = 0;

// Makes a plain control named after the descriptor, placed by the descriptor's layout.
RCPtr<LControl> CreatePlain(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    ++gCreated;
    RCPtr<LControl> control(new LControl(parent, descriptor->GetControlName()));
    if (descriptor->mLayout)
        control->SetLayout(descriptor->mLayout);
    return control;
}

// Behaves exactly like CreatePlain, and counts through it, but has an address of its own. The
// registration test needs that: it compares function pointers to see which of two registrations
// won.
RCPtr<LControl> CreateOther(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return CreatePlain(parent, descriptor);
}

class ControlFactoryTest : public DescriptorTest
{
protected:
    void SetUp() override { gCreated = 0; }
    void TearDown() override
    {
        // Members of a fixture are destroyed only after TearDown has returned. The factory is
        // dropped by hand so that it goes before the base class takes down its own part, not
        // after.
        factory = nullptr;
        DescriptorTest::TearDown();
    }

    // An application of two skins, "Main" and "Dark", each with the descriptors named.
    void LoadSkins(std::initializer_list<const char16_t*> names, const RCPtr<LFontDescriptor>& font = nullptr)
    {
        RCPtrArray<LAppSkin> skins;
        // The order fixes the indices the tests use: "Main" is skin 0 and "Dark" is skin 1.
        for (const char16_t* skinName : {u"Main", u"Dark"})
        {
            RCPtrArray<LControlDescriptor> descriptors;
            for (const char16_t* name : names)
            {
                RCPtr<LControlDescriptor> descriptor(
                    new LControlDescriptor(W(u"Test.Plain"), W(name), W(u""), W(skinName)));
                // Each descriptor gets a layout of its own, so a test that changes a flag on
                // "root" in one skin leaves the "root" of the other skin alone.
                descriptor->mLayout = new LLayoutDescriptor;
                descriptors.Add(descriptor);
            }
            RCPtr<LAppSkin> skin;
            // Both skins are given the same font object, which may be null.
            LAppSkin::Create(skin, AppSkinName(W(skinName), {}), font, nullptr, descriptors);
            skins.Add(skin);
        }
        RCPtr<LApplicationDescriptor> application;
        LApplicationDescriptor::Create(application, W(u"App"), skins);
        // Handing over the application does not choose a skin. A test that wants one calls
        // SetCurrentSkinIndex afterwards.
        factory->SetApplicationDescriptor(application);
    }

    // googletest builds a new fixture for each test, so each starts with a factory that has no
    // registrations and no skins. The source given here is the one CopiesTheSkinSourceRootWhenMade
    // reads back.
    RCPtr<LControlFactory> factory = LControlFactory::Create(W(u"::"));
};

TEST_F(ControlFactoryTest, KeepsTheFirstRegistrationAndFindsNamesCaseSensitively)
{
    EXPECT_EQ(0, factory->RegisterControlCreateFunction(W(u"Framework.Button"), CreatePlain));
    // The second registration also answers 0, so the result does not tell a caller that the
    // function was ignored. Only the lookup below shows that CreatePlain stayed.
    EXPECT_EQ(0, factory->RegisterControlCreateFunction(W(u"Framework.Button"), CreateOther));
    LControlFactory::CreateFunction found = nullptr;
    EXPECT_EQ(0, factory->GetControlCreateFunction(W(u"Framework.Button"), found));
    EXPECT_EQ(&CreatePlain, found);

    // A different case, one letter short, one letter long, and empty: the name must match as a
    // whole, and a shared beginning is not enough.
    for (const char16_t* missing : {u"framework.button", u"Framework.Butto", u"Framework.Buttons", u""})
    {
        // EXPECT_THROW would hide the message, and the message is what this test is after.
        try
        {
            factory->GetControlCreateFunction(W(missing), found);
            ADD_FAILURE() << "a function for a name not registered";
        }
        catch (const std::runtime_error& error)
        {
            const std::string text = error.what();
            // Position 0 means that the text starts with the prefix, where the checks below accept
            // a match anywhere.
            EXPECT_EQ(0u, text.find("Runtime Error : ")) << text;
            EXPECT_NE(std::string::npos, text.find("VX::LControlFactory::GetControlCreateFunction")) << text;
            // The user who meets it learns which class, and how such a class comes into the program.
            EXPECT_NE(std::string::npos, text.find("\"" + std::string(W(missing).ToNarrow().GetString()) + "\""))
                << text;
            EXPECT_NE(std::string::npos, text.find("skeleton")) << text;
        }
    }
}

TEST_F(ControlFactoryTest, AnIndexOutsideTheSkinsMeansNoCurrentSkin)
{
    EXPECT_EQ(-1, factory->GetCurrentSkinIndex());
    EXPECT_EQ(0u, factory->GetSkinCount());
    // An index set too early is not kept for later: once the skins are loaded below, there is
    // still no current skin.
    factory->SetCurrentSkinIndex(0); // no skins yet
    EXPECT_EQ(-1, factory->GetCurrentSkinIndex());

    LoadSkins({u"root"});
    const RCPtr<LAppSkin> dark = *factory->GetApplicationDescriptor()->GetSkins().GetAt(1);
    // No current skin: nothing is found, not even in a skin that is named.
    EXPECT_FALSE(factory->GetControlDescriptor(W(u"root"), dark));
    EXPECT_FALSE(factory->GetSkinStringTable());

    const struct
    {
        // With two skins, 0 and 1 are valid and 2 is the first index past the end. The rows run on
        // the same factory, so {2, -1} also shows that a bad index clears the skin 0 chosen just
        // before it instead of leaving it in place.
        int32_t index, current;
    } cases[] = {{1, 1}, {0, 0}, {2, -1}, {-5, -1}, {INT32_MAX, -1}};
    for (const auto& c : cases)
    {
        // The answer is 0 for a bad index too. A caller has to ask GetCurrentSkinIndex to learn
        // whether the skin was taken.
        EXPECT_EQ(0, factory->SetCurrentSkinIndex(c.index));
        EXPECT_EQ(c.current, factory->GetCurrentSkinIndex()) << c.index;
        // A descriptor must be found exactly when the index is valid, so both directions are
        // checked in one line.
        EXPECT_EQ(c.current >= 0, static_cast<bool>(factory->GetControlDescriptor(W(u"root"), nullptr))) << c.index;
    }
}

TEST_F(ControlFactoryTest, FindsDescriptorsByExactNameInTheGivenOrCurrentSkin)
{
    LoadSkins({u"root", u"other"});
    factory->SetCurrentSkinIndex(0);
    const RCPtrArray<LAppSkin>& skins = factory->GetApplicationDescriptor()->GetSkins();
    const RCPtr<LAppSkin> main = *skins.GetAt(0), dark = *skins.GetAt(1);

    // The factory hands out the very object held by the skin, not a copy, so a change made through
    // the result changes the skin's descriptor.
    EXPECT_EQ(*main->GetControlDescriptors().GetAt(0), factory->GetControlDescriptor(W(u"root"), nullptr));
    // "other" is the second name loaded, hence index 1. It comes from "Dark" although "Main" is
    // current: a skin passed in goes before the current one.
    EXPECT_EQ(*dark->GetControlDescriptors().GetAt(1), factory->GetControlDescriptor(W(u"other"), dark));
    EXPECT_FALSE(factory->GetControlDescriptor(W(u"Root"), nullptr));
    EXPECT_FALSE(factory->GetControlDescriptor(W(u"missing"), nullptr));
}

TEST_F(ControlFactoryTest, CreatesVisibleTopLevelControlsAndChildrenThroughTheCachedFunction)
{
    LoadSkins({u"root", u"child"});
    factory->SetCurrentSkinIndex(0);
    factory->RegisterControlCreateFunction(W(u"Test.Plain"), CreatePlain);
    const RCPtr<LControlDescriptor> descriptor = factory->GetControlDescriptor(W(u"root"), nullptr);
    // Hidden beforehand, because otherwise the visible flag checked after the creation would prove
    // nothing.
    descriptor->mLayout->mVisible = false;

    RCPtr<LControl> root = factory->CreateControl(W(u"root"), nullptr, nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(u"root", std::u16string(root->GetName().GetString()));
    EXPECT_TRUE(root->GetLayout()->mVisible);
    // The flag is also turned on in the descriptor's own layout, so creating a top-level control
    // leaves a lasting change in the skin.
    EXPECT_TRUE(descriptor->mLayout->mVisible);
    // After the first creation the descriptor itself holds the function that was looked up by
    // class name.
    EXPECT_EQ(&CreatePlain, descriptor->mCreateFunction);

    RCPtr<LControl> child = factory->CreateChildControl(factory->GetControlDescriptor(W(u"child"), nullptr), root);
    ASSERT_TRUE(child);
    EXPECT_EQ(root, child->GetParent());
    EXPECT_EQ(child, root->GetChildControl(W(u"child")));
    EXPECT_EQ(2, gCreated);

    // An unknown descriptor name gives null, where an unregistered class raises. The count stays
    // at 2, so no create function ran.
    EXPECT_FALSE(factory->CreateControl(W(u"missing"), nullptr, nullptr));
    EXPECT_EQ(2, gCreated);
    root->Close();
    root->ReleaseInternalReferences();
}

TEST_F(ControlFactoryTest, AnUnregisteredClassRaisesAndAnEmptyFunctionCreatesNothing)
{
    LoadSkins({u"root"});
    factory->SetCurrentSkinIndex(0);
    // The descriptor is found, but nothing is registered for its class "Test.Plain", so the
    // failure comes from the function lookup.
    EXPECT_THROW(factory->CreateControl(W(u"root"), nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(factory->CreateChildControl(factory->GetControlDescriptor(W(u"root"), nullptr), nullptr),
                 std::runtime_error);

    // A null function counts as a registration: the lookup no longer raises, and both creation
    // methods return null instead. The failed attempts above left nothing behind that would block
    // this registration.
    factory->RegisterControlCreateFunction(W(u"Test.Plain"), nullptr);
    EXPECT_FALSE(factory->CreateControl(W(u"root"), nullptr, nullptr));
    EXPECT_FALSE(factory->CreateChildControl(factory->GetControlDescriptor(W(u"root"), nullptr), nullptr));
    EXPECT_EQ(0, gCreated);
}

TEST_F(ControlFactoryTest, CopiesOutWhatTheSkinFontSets)
{
    const struct
    {
        // Each value is copied only if the font sets it. An empty family, a size of 0 or 0.5 and a
        // style of -1 leave the caller's value alone, while size 1 and style 0 are copied. In the
        // first row only the size 12 gets through, and the result is 0. In the second row nothing
        // does, and the result is 1.
        const char16_t* family;
        float size;
        int32_t style;
        HRESULT result;
        const char16_t* familyOut;
        float sizeOut;
        int32_t styleOut;
    } cases[] = {
        {u"", 12, -1, 0, u"unset", 12, 77},
        {u"", 0.5f, -1, 1, u"unset", -3, 77},
        {u"Sans", 0, 2, 0, u"Sans", -3, 2},
        {u"", 1, 0, 0, u"unset", 1, 0},
    };
    for (const auto& c : cases)
    {
        RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
        font->mFamily = W(c.family);
        font->mSize = c.size;
        font->mStyle = c.style;
        LoadSkins({}, font);
        // These three starting values occur in no font of the table, so one that is still there
        // afterwards was not written.
        StringW family = W(u"unset");
        float size = -3;
        int32_t style = 77;
        // Without a current skin the call fails, which differs from the 1 given for a skin whose
        // font sets nothing.
        EXPECT_EQ(E_FAIL, factory->GetSkinFont(family, size, style));
        factory->SetCurrentSkinIndex(0);
        EXPECT_EQ(c.result, factory->GetSkinFont(family, size, style)) << c.size;
        EXPECT_EQ(std::u16string(c.familyOut), family.GetString());
        EXPECT_EQ(c.sizeOut, size);
        EXPECT_EQ(c.styleOut, style);
        // Puts the factory back to having no current skin, which the E_FAIL check at the start of
        // the next round depends on.
        factory->SetCurrentSkinIndex(-1);
    }
    LoadSkins({});
    factory->SetCurrentSkinIndex(0);
    StringW family;
    float size = 0;
    int32_t style = 0;
    EXPECT_EQ(1, factory->GetSkinFont(family, size, style)); // no font at all
}

TEST_F(ControlFactoryTest, CopiesTheSkinSourceRootWhenMade)
{
    EXPECT_EQ(u"::", std::u16string(factory->GetSource().GetString()));
    // The fixture made this factory before any root was set, so its copy is empty.
    EXPECT_TRUE(factory->GetSkinSourceRoot().IsEmpty());
    SkinUtils::SetSkinSourceRoot(W(u"/skins"));
    RCPtr<LControlFactory> made = LControlFactory::Create(W(u"/app"));
    // The root is shared by the whole program, so it is emptied again before the checks. That
    // keeps it from reaching other tests, and it shows that the new factory holds its own copy:
    // "/skins" survives the change.
    SkinUtils::SetSkinSourceRoot(StringW());
    EXPECT_EQ(u"/skins", std::u16string(made->GetSkinSourceRoot().GetString()));
    EXPECT_TRUE(SkinUtils::GetSkinSourceRoot().IsEmpty());
}

TEST(ControlFactorySources, TheMarkerAloneMeansResourcesAndAnythingElseAFolder)
{
    const struct
    {
        // Only the bare marker selects the resource names. "::Skins" begins with it and is still
        // joined like a folder. A slash at the end is not doubled, and an empty source gives the
        // file names with no slash in front.
        const char16_t *source, *applicationStrings, *frameworkStrings, *skins;
    } cases[] = {
        {u"::", u"::APP_STRINGS", u"::FRAMEWORK_STRINGS", u"::APP_SKINS"},
        {u"::Skins", u"::Skins/StringTables.xml", u"::Skins/FrameworkStrings.xml", u"::Skins/Skins.xml"},
        {u"/app/skin", u"/app/skin/StringTables.xml", u"/app/skin/FrameworkStrings.xml", u"/app/skin/Skins.xml"},
        {u"/app/skin/", u"/app/skin/StringTables.xml", u"/app/skin/FrameworkStrings.xml", u"/app/skin/Skins.xml"},
        {u"", u"StringTables.xml", u"FrameworkStrings.xml", u"Skins.xml"},
    };
    for (const auto& c : cases)
    {
        StringW applicationStrings, frameworkStrings, skins;
        LControlFactory::ResolveSkinSources(W(c.source), applicationStrings, frameworkStrings, skins);
        EXPECT_EQ(std::u16string(c.applicationStrings), applicationStrings.GetString());
        EXPECT_EQ(std::u16string(c.frameworkStrings), frameworkStrings.GetString());
        EXPECT_EQ(std::u16string(c.skins), skins.GetString());
    }
}

TEST(ControlFactoryLanguage, ChoosesALanguageEveryTableServes)
{
    // A table whose one entry has texts in the languages given.
    auto table = [](const std::vector<int32_t>& languages) {
        // Only the set of languages matters to the choice, so one entry with the same text in each
        // of them is enough.
        LStringTable::Entry entry;
        for (int32_t language : languages)
            entry.texts[language] = W(u"text");
        return LStringTable::Create({{W(u"ID"), entry}});
    };
    const struct
    {
        // A language counts only if both tables have it. 0x407 is not in {9, 7}, but its low ten
        // bits give 7, which both serve. With {9, 7} and {9}, the 7 is missing from the second
        // table, so the choice falls to 9.
        std::vector<int32_t> first, second;
        int32_t requested, chosen;
    } cases[] = {
        {{9, 7}, {9, 7}, 0x407, 7},              // the primary language of German (Germany)
        {{9, 7}, {9, 7}, 7, 7},                  // served as asked
        {{9, 0x7C04}, {0x7C04}, 0xC04, 0x7C04},  // Chinese (Hong Kong) falls back on Traditional
        {{9, 0x7C04}, {0x7C04}, 0x1404, 0x7C04}, // so does Chinese (Macao)
        {{9}, {9}, 0x40C, 9},                    // French served by neither: English
        {{9, 7}, {9}, 0x407, 9},                 // one table lacking German makes it unserved
        {{9, 4}, {9, 4}, 0x804, 4},              // Chinese (PRC) by its primary language
    };
    for (const auto& c : cases)
    {
        SkinStringTables tables = {{{W(u""), W(u"App")}, table(c.first)}, {{W(u"App"), W(u"ok")}, table(c.second)}};
        EXPECT_EQ(c.chosen, LControlFactory::ChooseLanguage(tables, c.requested)) << std::hex << c.requested;
    }
    // With nothing to contradict it, the requested language comes back unchanged, without being
    // cut down to its primary language.
    EXPECT_EQ(0x40C, LControlFactory::ChooseLanguage({}, 0x40C)); // no tables serve every language
}

TEST_F(ControlFactoryTest, DescriptorsMadeFromATemplateTakeTheirNameAndLayout)
{
    RCPtr<LControlDescriptor> model(new LControlDescriptor(W(u"Test.Plain"), W(u"model"), W(u""), W(u"Main")));
    model->mLayout = new LLayoutDescriptor;
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    // Makes this layout differ from the template's default one. Without it the two would be equal,
    // and the last SetLayoutDescriptor call below would keep the old layout and answer 1.
    layout->mTabStop = 3;

    RCPtr<LControlDescriptor> made = LControlFactory::CreateDescriptorFromTemplate(model, layout, W(u"copy"));
    ASSERT_TRUE(made);
    EXPECT_EQ(u"copy", std::u16string(made->GetControlName().GetString()));
    EXPECT_EQ(u"Test.Plain", std::u16string(made->GetClassName().GetString()));
    // The layout passed in is used as it is, not cloned, so the caller and the new descriptor
    // share it.
    EXPECT_EQ(layout, made->mLayout);
    EXPECT_NE(layout, model->mLayout); // the template keeps its own
    EXPECT_FALSE(LControlFactory::CreateDescriptorFromTemplate(nullptr, layout, W(u"copy")));

    // Replacing a layout: null refused, an equal one kept, another one taken.
    EXPECT_EQ(E_INVALIDARG, made->SetLayoutDescriptor(nullptr));
    EXPECT_EQ(layout, made->mLayout);
    // A clone has equal contents but is another object, so the checks below can tell "kept the old
    // one" from "took the new one".
    RCPtr<LLayoutDescriptor> equal = layout->Clone();
    EXPECT_EQ(1, made->SetLayoutDescriptor(equal));
    EXPECT_EQ(layout, made->mLayout);
    EXPECT_EQ(0, made->SetLayoutDescriptor(model->mLayout));
    EXPECT_EQ(model->mLayout, made->mLayout);
}
}
