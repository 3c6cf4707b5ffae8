// The skin editor's edits of an application skin: copies that share nothing one edit would
// change in the other, renaming that re-keys the children, finding a child by name, and new
// top-level controls made for a skin.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"

#include <functional>

using namespace DescriptorTests;

namespace
{
using AppSkinEditsTest = DescriptorTest;

// The text goes under language 9 only, whatever locale the table is given later.
LStringTable::Entries OneEntry(const char16_t* id, const char16_t* text)
{
    LStringTable::Entries entries;
    entries[W(id)].texts[9] = W(text);
    return entries;
}

// A child of the application skin with its own skin, layout, create parameters, strings and font.
RCPtr<LControlDescriptor> FullChild(const char16_t* name, const LAppSkin& skin)
{
    RCPtr<LControlDescriptor> child = LControlDescriptor::CreateInAppSkin(W(u"Framework.Panel"), W(name), skin);
    // A control made by CreateInAppSkin has no skin descriptor yet, so this must come before the
    // nested control is added through GetSkinDescriptor() below.
    child->SetSkinDescriptor(LSkinDescriptor::Create(W(u"Plain"), W(u"Framework.Panel"), W(u""), W(u""), W(u"")));
    child->mLayout = new LLayoutDescriptor;
    child->mLayout->mLayoutOrder = 3;
    LCreateParamTable::ParamMap params;
    child->mCreateParams = LCreateParamTable::Create(params);
    // The single parameter matters to the cloning cases, which count two once another has been
    // added.
    child->mCreateParams->AddParam(u"RANGE_MAX", W(u"10"), 0);
    child->mStringTable = LStringTable::Create(OneEntry(u"LABEL", u"Child"));
    child->mStringTable->locale = 7;
    // The font needs no creating, unlike the layout, since a new control already has one.
    child->mFont->mSize = 11;
    // A control nested in the child's skin, with a layout of its own.
    RCPtr<LControlDescriptor> nested;
    // The new control comes back through the last argument, with the child as its parent. Its
    // layout order 5 differs from the child's 3, so the two layouts cannot be mistaken for each
    // other.
    LControlDescriptor::Create(W(u"Framework.Label"), W(u"caption"), child.Get(), nested);
    nested->mLayout = new LLayoutDescriptor;
    nested->mLayout->mLayoutOrder = 5;
    child->GetSkinDescriptor()->GetSubControls()->Add(nested);
    return child;
}

// Builds a new skin on each call, with mainControl at index 0 and about at index 1; the tests rely
// on these positions. Font size 9 and language 7 are set so that a clone has values of its own to
// carry over.
RCPtr<LAppSkin> SourceSkin()
{
    RCPtr<LAppSkin> skin;
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    font->mSize = 9;
    RCPtr<LStringTable> strings = LStringTable::Create(OneEntry(u"TITLE", u"Main"));
    strings->locale = 7;
    LAppSkin::Create(skin, AppSkinName(W(u"Main"), Names({u"Large"})), font, strings, {});
    skin->GetControlDescriptors().Add(FullChild(u"mainControl", *skin));
    skin->GetControlDescriptors().Add(FullChild(u"about", *skin));
    return skin;
}

TEST_F(AppSkinEditsTest, ACloneSharesNothingThatAnEditOfOneWouldChangeInTheOther)
{
    struct Case
    {
        // Names the case in the trace of a failure.
        const char* what;
        // Edits the copy's object and tells whether the source's shows the edit.
        std::function<void(LAppSkin& copy)> edit;
        std::function<bool(const LAppSkin& source)> showsEdit;
    };
    // Gives the first child, mainControl. The pointer is not const although the skin is, so the
    // same helper serves both for editing the copy and for looking at the source.
    auto child = [](const LAppSkin& skin) { return skin.GetControlDescriptors().GetAt(0)->Get(); };
    auto nested = [&](const LAppSkin& skin) {
        return child(skin)->GetSkinDescriptor()->GetSubControls()->GetAt(0)->Get();
    };
    // The new values differ from those of SourceSkin, such as layout order 40 against 3 and font
    // size 40 against 11. Where something is added, the source is asked for the size it would have
    // if it were shared: one parameter plus X makes 2. The nested cases go one level further down,
    // which a copy of the child's own members alone would not reach.
    const Case cases[] = {
        {"skin font", [](LAppSkin& copy) { copy.GetFont()->mSize = 30; },
         [](const LAppSkin& source) { return source.GetFont()->mSize == 30; }},
        {"skin strings",
         [](LAppSkin& copy) {
             copy.GetStringTable()->SetEntry(u"TITLE", {W(u""), {{9, W(u"X")}}});
         },
         [](const LAppSkin& source) {
             StringW text;
             source.GetStringTable()->GetString(u"TITLE", text);
             return text == u"X";
         }},
        {"skin string language", [](LAppSkin& copy) { copy.GetStringTable()->locale = 12; },
         [](const LAppSkin& source) { return source.GetStringTable()->locale == 12; }},
        {"child layout", [&](LAppSkin& copy) { child(copy)->mLayout->mLayoutOrder = 40; },
         [&](const LAppSkin& source) { return child(source)->mLayout->mLayoutOrder == 40; }},
        {"child create parameters", [&](LAppSkin& copy) { child(copy)->mCreateParams->AddParam(u"X", W(u"1"), 0); },
         [&](const LAppSkin& source) {
             return source.GetControlDescriptors().GetAt(0)->Get()->mCreateParams->GetParams().size() == 2;
         }},
        {"child strings", [&](LAppSkin& copy) { child(copy)->mStringTable->SetEntry(u"HELP", {}); },
         [&](const LAppSkin& source) { return child(source)->mStringTable->entries.size() == 2; }},
        {"child font", [&](LAppSkin& copy) { child(copy)->mFont->mSize = 40; },
         [&](const LAppSkin& source) { return child(source)->mFont->mSize == 40; }},
        {"a nested control's layout", [&](LAppSkin& copy) { nested(copy)->mLayout->mLayoutOrder = 50; },
         [&](const LAppSkin& source) { return nested(source)->mLayout->mLayoutOrder == 50; }},
        {"the nested controls",
         [&](LAppSkin& copy) { child(copy)->GetSkinDescriptor()->GetSubControls()->RemoveItems(0, 1); },
         [&](const LAppSkin& source) { return child(source)->GetSkinDescriptor()->GetSubControls()->GetCount() == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new source and a new copy for each case, so that no edit is carried over into the
        // next.
        RCPtr<LAppSkin> source = SourceSkin();
        RCPtr<LAppSkin> copy = LAppSkin::Clone(source);
        ASSERT_TRUE(copy);
        c.edit(*copy);
        EXPECT_FALSE(c.showsEdit(*source));
    }
}

TEST_F(AppSkinEditsTest, ACloneHoldsTheSourcesContentsItsChildrenIdentifiedInIt)
{
    RCPtr<LAppSkin> source = SourceSkin();
    RCPtr<LAppSkin> copy = LAppSkin::Clone(source);
    EXPECT_TRUE(copy->GetName() == source->GetName());
    EXPECT_EQ(9.0f, copy->GetFont()->mSize);
    EXPECT_EQ(7, copy->GetStringTable()->locale);
    EXPECT_TRUE(LStringTable::EntriesEqual(copy->GetStringTable()->entries, source->GetStringTable()->entries));
    ASSERT_EQ(2u, copy->GetControlDescriptors().GetCount());
    // Kept as a reference and read again after the renaming below, so SetName has to give the
    // child its new identifier in place rather than replace the child.
    const LControlDescriptor& child = *copy->GetControlDescriptors().GetAt(1)->Get();
    EXPECT_NE(source->GetControlDescriptors().GetAt(1)->Get(), &child);
    EXPECT_TRUE(child.GetControlName() == u"about");
    EXPECT_EQ(7, child.mStringTable->locale);
    EXPECT_EQ(3, child.mLayout->mLayoutOrder);
    EXPECT_NE(source->GetControlDescriptors().GetAt(1)->Get()->GetSkinDescriptor().Get(),
              child.GetSkinDescriptor().Get());

    // Renamed, the copy's children are identified under its new name; the source's stay.
    copy->SetName(AppSkinName(W(u"Copy"), Names({u"s1", u"s2"})));
    // The identifier is built from the skin's name, "--", the further names joined by "_", and the
    // control's name: Copy with s1 and s2 gives ":Copy--s1_s2:about".
    EXPECT_TRUE(child.GetIdentifier()->ToString() == u":Copy--s1_s2:about");
    // Compares pointers: the control and its skin descriptor must hold one and the same identifier
    // object, so renaming has to update both.
    EXPECT_EQ(child.GetIdentifier().Get(), child.GetSkinDescriptor()->GetControlIdentifier().Get());
    EXPECT_TRUE(source->GetControlDescriptors().GetAt(1)->Get()->GetIdentifier()->ToString() == u":Main--Large:about");

    // Cloning a null skin gives null.
    EXPECT_FALSE(LAppSkin::Clone(RCPtr<LAppSkin>()));
    // A skin copied onto itself keeps its very children.
    const LControlDescriptor* first = source->GetControlDescriptors().GetAt(0)->Get();
    // A copy that first emptied the target would lose the children here, as source and target are
    // one object.
    source->CopyFrom(*source);
    EXPECT_EQ(first, source->GetControlDescriptors().GetAt(0)->Get());
}

// Names need not be unique in a skin. With a, b, a the search for "a" gives 2 and not 0; case
// counts, and an absent or empty name gives -1.
TEST_F(AppSkinEditsTest, FindChildIndexFindsTheLastOfTheNameExactly)
{
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(W(u"Main"), Names({})), nullptr, nullptr, {});
    for (const char16_t* name : {u"a", u"b", u"a"})
        skin->GetControlDescriptors().Add(LControlDescriptor::CreateInAppSkin(W(u"Framework.Panel"), W(name), *skin));
    struct Case
    {
        const char16_t* name;
        int32_t index;
    };
    for (const Case& c : {Case{u"a", 2}, Case{u"b", 1}, Case{u"A", -1}, Case{u"", -1}, Case{u"c", -1}})
        EXPECT_EQ(c.index, skin->FindChildIndex(W(c.name))) << StringW(c.name).ToNarrow().GetString();
}

TEST_F(AppSkinEditsTest, CreateInAppSkinIdentifiesANewControlOfTheSkin)
{
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(W(u"Main"), Names({u"Dark"})), nullptr, nullptr, {});
    RCPtr<LControlDescriptor> control =
        LControlDescriptor::CreateInAppSkin(W(u"ControlPanel.Meter"), W(u"meter"), *skin);
    EXPECT_TRUE(control->GetIdentifier()->ToString() == u":Main--Dark:meter");
    EXPECT_TRUE(control->GetClassName() == u"ControlPanel.Meter");
    // A new control starts without a skin descriptor and a layout, so code using it must create
    // them or check for null first; the font is there from the start.
    EXPECT_FALSE(control->GetSkinDescriptor());
    EXPECT_FALSE(control->mLayout);
    ASSERT_TRUE(control->mFont);
    const RegisteredList<LControlDescriptor>& registered = LControlDescriptor::GetRegistered();
    // Guards the subtraction below: the count is unsigned, so 0 - 1 would wrap to a huge index.
    ASSERT_GT(registered.GetCount(), 0u);
    // Creating the control also registers it, at the end of the list.
    EXPECT_EQ(control.Get(), registered.GetAt(registered.GetCount() - 1));
}
}
