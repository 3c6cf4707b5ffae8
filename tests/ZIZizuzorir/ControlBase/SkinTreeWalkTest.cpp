// Walks of descriptor trees without recursion: the order, parents and depths the walk gives,
// the count of the controls a tree with shared sub-control lists makes, and the string-table
// walks over a tree far deeper than a small stack could recurse through.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"
#include "tests/support/StackRun.h"

using namespace DescriptorTests;

namespace
{
class SkinTreeWalkTest : public DescriptorTest
{
protected:
    // A control of class "T.Box" named so under the parent, with a skin "K" of its own.
    static RCPtr<LControlDescriptor> Box(const char16_t* name, LControlDescriptor& parent)
    {
        RCPtr<LControlDescriptor> child;
        LControlDescriptor::Create(W(u"T.Box"), W(name), &parent, child);
        child->SetSkinDescriptor(new LSkinDescriptor(W(u"K"), W(u"T.Box"), child->GetIdentifier()));
        parent.AddSubControl(child.Get());
        return child;
    }

    static RCPtr<LControlDescriptor> Root()
    {
        RCPtr<LControlDescriptor> root(new LControlDescriptor(W(u"T.Box"), W(u"root"), W(u""), W(u"Main")));
        root->SetSkinDescriptor(new LSkinDescriptor(W(u"K"), W(u"T.Box"), root->GetIdentifier()));
        return root;
    }
};

TEST_F(SkinTreeWalkTest, ParentsComeBeforeTheirChildrenWithTheirDepths)
{
    RCPtr<LControlDescriptor> root = Root();
    RCPtr<LControlDescriptor> a = Box(u"a", *root);
    RCPtr<LControlDescriptor> b = Box(u"b", *root);
    Box(u"a1", *a);
    Box(u"a2", *a);
    // "b" uses the sub-controls of "a": the walk meets them once per use.
    b->GetSkinDescriptor()->SetSubControlList(a->GetSkinDescriptor()->GetSubControls());

    std::vector<std::u16string> visits;
    ForEachSubControl(*root, [&](const LControlDescriptor& parent, LControlDescriptor& control, uint32_t depth) {
        visits.push_back(std::u16string(parent.GetControlName().GetString()) + u">" +
                         control.GetControlName().GetString() + u"@" + char16_t(u'0' + depth));
    });
    EXPECT_EQ(visits,
              (std::vector<std::u16string>{u"root>a@1", u"a>a1@2", u"a>a2@2", u"root>b@1", u"b>a1@2", u"b>a2@2"}));

    RCPtrArray<LControlDescriptor> roots;
    roots.Add(root);
    EXPECT_EQ(7u, CountExpandedControls(roots, 100));
    EXPECT_EQ(7u, CountExpandedControls(roots, 7));
    EXPECT_EQ(7u, CountExpandedControls(roots, 6));
    EXPECT_EQ(0u, CountExpandedControls(RCPtrArray<LControlDescriptor>(), 0));
}

TEST_F(SkinTreeWalkTest, SharedListsAreCountedPerUseWithoutWalkingEachUse)
{
    // Forty levels of two uses of the next level: 2^41 - 1 controls, far past any limit, counted
    // by one visit of each level.
    RCPtr<LControlDescriptor> root = Root();
    LControlDescriptor* level = root.Get();
    std::vector<RCPtr<LControlDescriptor>> held;
    for (int depth = 0; depth < 40; ++depth)
    {
        RCPtr<LControlDescriptor> first = Box(u"x", *level);
        RCPtr<LControlDescriptor> second = Box(u"y", *level);
        second->GetSkinDescriptor()->SetSubControlList(first->GetSkinDescriptor()->GetSubControls());
        held.push_back(second);
        level = first.Get();
    }
    RCPtrArray<LControlDescriptor> roots;
    roots.Add(root);
    EXPECT_EQ(100001u, CountExpandedControls(roots, 100000));
    EXPECT_EQ((uint64_t(1) << 41) - 1, CountExpandedControls(roots, uint64_t(1) << 50));

    // A list inside itself counts as past the limit.
    RCPtr<LControlDescriptor> loop = Root();
    Box(u"inner", *loop)->GetSkinDescriptor()->SetSubControlList(loop->GetSkinDescriptor()->GetSubControls());
    RCPtrArray<LControlDescriptor> loops;
    loops.Add(loop);
    EXPECT_EQ(11u, CountExpandedControls(loops, 10));
    RCPtr<LControlDescriptor> taken;
    loop->RemoveSubControl(0, taken);
}

TEST_F(SkinTreeWalkTest, StringTablesReachEveryLevelOfADeepTreeOnASmallStack)
{
    constexpr int kDepth = 20000;
    // Descriptors are built and freed recursively: a large stack for that.
    TestSupport::RunOnStack(size_t(512) << 20, [&] {
        RCPtr<LControlDescriptor> root(new LControlDescriptor(W(u"T.Box"), W(u"c"), W(u""), W(u"Main")));
        root->SetSkinDescriptor(new LSkinDescriptor(W(u"K"), W(u"T.Box"), root->GetIdentifier()));
        RCPtr<LControlDescriptor> deepest = root;
        for (int depth = 0; depth < kDepth; ++depth)
            deepest = Box(u"c", *deepest);
        deepest->mStringTable = LStringTable::Create({{W(u"Id"), {}}});

        SkinStringTables tables;
        tables.emplace(SkinKey{W(u"c"), W(u"c")}, LStringTable::Create({{W(u"Given"), {}}}));
        int assigned = 0;
        TestSupport::RunOnStack(256 << 10, [&] {
            AssignSubControlStringTables(*root, 9, tables);
            ForEachSubControl(*root, [&](const LControlDescriptor&, LControlDescriptor& control, uint32_t) {
                assigned += control.mStringTable && control.mStringTable->entries.count(W(u"Given")) ? 1 : 0;
            });
        });
        EXPECT_EQ(kDepth, assigned);

        deepest->mStringTable = LStringTable::Create({{W(u"Deepest"), {}}});
        SkinStringTables collected;
        TestSupport::RunOnStack(256 << 10, [&] { root->CollectStringTables(collected); });
        // One owner for all (every level is "c" of class "T.Box"): the first met, the top one.
        ASSERT_EQ(1u, collected.size());
        EXPECT_EQ(1u, collected.begin()->second->entries.count(W(u"Given")));
    });
}
}
