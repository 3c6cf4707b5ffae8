// Where skins and controls are defined: an application skin "Main--Large" with a panel "root"
// of its own skin "Blue" holding "ok", found from the descriptors that use them, paths of names
// walked, and the class names of every descriptor.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"

using namespace DescriptorTests;

namespace
{
// "root" has an empty owner class and so belongs to the application skin, while "ok" belongs to
// the class skin Framework.Panel:Blue that "root" carries. The tests rest on this difference,
// since the two kinds of owner are looked up in different places.
class SkinDefinitionsTest : public DescriptorTest
{
protected:
    void SetUp() override
    {
        root = new LControlDescriptor(W(u"Framework.Panel"), W(u"root"), W(u""), W(u"Main"));
        root->SetSkinDescriptor(new LSkinDescriptor(W(u"Blue"), W(u"Framework.Panel"), root->GetIdentifier()));
        LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), root.Get(), ok);
        root->AddSubControl(ok.Get());
        RCPtrArray<LControlDescriptor> controls;
        controls.Add(root);
        RCPtrArray<LAppSkin> skins;
        // A null entry comes before the real skin, so a search through the application's skins has
        // to pass over it, and MainSkin() reads index 1.
        skins.Add(nullptr);
        skins.Add(nullptr);
        LAppSkin::Create(*skins.GetAt(1), AppSkinName(W(u"Main"), Names({u"Large"})), nullptr, nullptr, controls);
        LApplicationDescriptor::Create(application, W(u"App"), skins);
    }
    void TearDown() override
    {
        // gtest destroys a fixture's members only after TearDown, so they are let go here;
        // otherwise the base's teardown would run with these descriptors still held.
        root = ok = nullptr;
        application = nullptr;
        DescriptorTest::TearDown();
    }

    const RCPtr<LAppSkin>& MainSkin() const { return *application->GetSkins().GetAt(1); }

    RCPtr<LControlDescriptor> root, ok;
    RCPtr<LApplicationDescriptor> application;
};

TEST_F(SkinDefinitionsTest, FindsTheSkinsAndDefinitionsOfControls)
{
    EXPECT_EQ(MainSkin(), root->FindAppSkin(*application));
    EXPECT_FALSE(ok->FindAppSkin(*application)); // of a class's skin
    EXPECT_FALSE(root->FindSkinDefinition(*application));
    EXPECT_EQ(root, root->FindDefinition(*application));

    // A copy of "ok" elsewhere, identified in the skin "Blue" of Framework.Panel.
    RCPtr<LControlDescriptor> copy(
        new LControlDescriptor(W(u"Framework.Button"), W(u"ok"), W(u"Framework.Panel"), W(u"Blue")));
    // The copy's owner is Framework.Panel:Blue, the skin "root" carries, so "root" defines its
    // skin and the original "ok" defines the control, though the copy was never added to the tree.
    EXPECT_EQ(root, copy->FindSkinDefinition(*application));
    EXPECT_EQ(ok, copy->FindDefinition(*application));
    RCPtr<LControlDescriptor> stranger(
        new LControlDescriptor(W(u"Framework.Button"), W(u"ok"), W(u"Framework.Panel"), W(u"Red")));
    EXPECT_FALSE(stranger->FindSkinDefinition(*application));
    EXPECT_FALSE(stranger->FindDefinition(*application));

    EXPECT_EQ(root, root->FindInTree(W(u"Framework.Panel"), W(u"Blue")));
    // Class names match by exact case: "Framework.panel" differs in one letter and finds nothing.
    EXPECT_FALSE(root->FindInTree(W(u"Framework.panel"), W(u"Blue")));
}

TEST_F(SkinDefinitionsTest, ResolvesPathsOfNames)
{
    // A path needs the skin's full name and at least one control name. A walk that fails keeps the
    // controls it had reached: "deeper" is not under "ok", so the result is E_FAIL with "root" and
    // "ok" still in the list.
    const struct
    {
        std::initializer_list<const char16_t*> names;
        HRESULT result;
        std::vector<std::u16string> found;
    } cases[] = {
        {{u"Main--Large"}, E_INVALIDARG, {}},
        {{u"Main--Large", u"missing"}, E_FAIL, {}},
        {{u"Main", u"root"}, E_FAIL, {}},
        {{u"Main--Large", u"root"}, 0, {u"root"}},
        {{u"Main--Large", u"root", u"ok"}, 0, {u"root", u"ok"}},
        {{u"Main--Large", u"root", u"ok", u"deeper"}, E_FAIL, {u"root", u"ok"}},
    };
    for (const auto& c : cases)
    {
        RCPtrArray<LControlDescriptor> out;
        out.Add(ok); // cleared first
        EXPECT_EQ(c.result, application->ResolveControlPath(Names(c.names), out)) << c.names.size();
        std::vector<std::u16string> found;
        for (uint32_t i = 0; i < out.GetCount(); ++i)
            found.emplace_back(out.GetAt(i)->Get()->GetControlName().GetString());
        EXPECT_EQ(c.found, found);
    }
}

TEST_F(SkinDefinitionsTest, ListsEveryClassOnce)
{
    // With "root" and "ok" there are five descriptors, of the classes Panel, Button, Button,
    // App.Meter and an empty one. The repeated Button counts once and the empty name not at all,
    // which leaves three. These new ones are in no application skin and are listed all the same.
    RCPtr<LControlDescriptor> more[] = {
        new LControlDescriptor(W(u"Framework.Button"), W(u"a"), W(u""), W(u"")),
        new LControlDescriptor(W(u"App.Meter"), W(u"b"), W(u""), W(u"")),
        new LControlDescriptor(W(u""), W(u"c"), W(u""), W(u"")),
    };
    StringArrayT names;
    names.AddString(W(u"stale"));
    EXPECT_EQ(3, LControlDescriptor::GetAllClassNames(names));
    EXPECT_EQ((std::vector<std::u16string>{u"App.Meter", u"Framework.Button", u"Framework.Panel"}), ToVector(names));
}
}
