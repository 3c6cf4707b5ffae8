// Which control lies under a point, which takes a dragged control, a control's current look,
// the text descriptor its font and looks give its label, its shortcut keys, and its value
// mapped between its range and 0..1.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/ControlBase/Look.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ControlTest;
using VX::PointT;
using VX::RectT;

namespace
{
// The two differ in the top byte, 0xFF against 0x00. The transparent colour keeps nonzero lower
// bytes, so a hit test that looked at the colour bits instead of the opacity would fail.
constexpr uint32_t kOpaque = 0xFF102030u, kTransparent = 0x00FFFFFFu;

// A control of the rectangle in its parent with one look of that colour everywhere.
RCPtr<ProbeControl> Solid(const RCPtr<VX::LControl>& parent, const VX::StringW& name, RectT<double> rect,
                          uint32_t color = kOpaque, int32_t zOrder = 0, bool clip = true)
{
    RCPtr<ProbeControl> control = MakeControl(parent, name);
    RCPtr<ProbeLook> look(new ProbeLook);
    look->color = color;
    control->AddLook(look);
    // The control is new, so its one look is at index 0; the positive weight makes it the current
    // look.
    control->SetLookWeight(0, 1.0f, false);
    LayOut(control, rect);
    control->GetLayout()->mZOrder = zOrder;
    control->SetClipToParent(clip);
    // The z-order was written straight into the layout, past the parent's child list, so the list
    // is marked as changed by hand. The top of a tree has no parent and skips this.
    if (parent)
        parent->GetChildren().MarkChanged();
    return control;
}

// A top-level control of the rectangle shown in a stand-in window of its size.
struct Tree
{
    explicit Tree(RectT<double> rect = {0, 0, 100, 100})
    {
        top = Solid(nullptr, u"top", rect);
        window = Show(top, int32_t(rect.width), int32_t(rect.height));
        // Laid out again once the window exists, so that a test starts from this rectangle
        // whatever Show did with the layout.
        LayOut(top, rect);
    }
    // This runs in the destructor body, while both handles below are still alive.
    ~Tree() { top->ReleaseInternalReferences(); }

    // The name of the control at the window point and the point in its coordinates.
    std::string At(PointT<int32_t> point, PointT<int32_t>* local = nullptr)
    {
        PointT<int32_t> where;
        RCPtr<VX::LControl> found = window->GetControlAtPoint(point, where);
        // Copied on a miss as well: the table of TheControlAtAPoint expects {0, 0} for a point
        // outside.
        if (local)
            *local = where;
        return found ? Narrow(found->GetName()) : "none";
    }

    // Members are destroyed in reverse order, so the window handle goes before the one to its top
    // control.
    RCPtr<ProbeControl> top;
    RCPtr<StandInWindow> window;
};

// Agrees to whatever is dragged, so a search that reaches it must return it. Plain ProbeControls
// keep the inherited answer, and the drop test relies on that being no for the top control.
class DropTarget : public ProbeControl
{
public:
    using ProbeControl::ProbeControl;
    bool AcceptsDraggedControl(const RCPtr<VX::LControl>&) const override { return true; }
};
}

TEST(ControlHitTest, ContainsPointHasItsLeftEdgeInsideAndItsRightEdgeOutside)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    // Placed at 10 and 20 wide, the control has 0 to 19 as its own x range. The cases are in these
    // coordinates: read in the parent's, where it covers 10 to 29, x = 0 would be outside and x =
    // 20 inside, so a mix-up shows.
    Place(control, {10, 0, 20, 5});
    struct Case
    {
        int32_t x;
        bool inside;
    } cases[] = {{0, true}, {19, true}, {-1, false}, {20, false}};
    for (const Case& c : cases)
        EXPECT_EQ(control->ContainsPoint({c.x, 2}), c.inside) << c.x;
}

TEST(ControlHitTest, TheControlAtAPoint)
{
    Tree tree;
    // Rectangles are relative to the parent. In the window the panel covers 10 to 60 on both axes,
    // clippedOver x 50 to 80 and y 10 to 30, and unclippedOver x 50 to 80 and y 40 to 50, so both
    // children stick out 20 units to the right of the panel.
    RCPtr<ProbeControl> panel = Solid(tree.top, u"panel", {10, 10, 50, 50});
    Solid(tree.top, u"glass", {20, 20, 20, 20}, kTransparent, 1);
    Solid(panel, u"clippedOver", {40, 0, 30, 20});
    Solid(panel, u"unclippedOver", {40, 30, 30, 10}, kOpaque, 0, /*clip*/ false);
    // Covers x 60 to 90 and y 35 to 65, so it shares the point {75, 45} with unclippedOver. Its
    // z-order of 5 against 0 does not help it there: an unclipped control comes before the clipped
    // ones.
    Solid(tree.top, u"later", {60, 35, 30, 30}, kOpaque, 5);
    struct Case
    {
        // The local point is the window point less the found control's origin in the window: {75,
        // 45} less {50, 40} is {25, 5} for unclippedOver, and {75, 60} less {60, 35} is {15, 25}
        // for later.
        PointT<int32_t> point;
        const char* found;
        PointT<int32_t> local;
    } cases[] = {
        {{5, 5}, "top", {5, 5}},
        {{25, 25}, "panel", {15, 15}},        // through the transparent glass above it
        {{55, 15}, "clippedOver", {5, 5}},    // inside its parent
        {{65, 15}, "top", {65, 15}},          // its overhang cannot be hit
        {{75, 45}, "unclippedOver", {25, 5}}, // its overhang can, above a later sibling
        {{75, 60}, "later", {15, 25}},        // below the unclipped child
        {{100, 50}, "none", {0, 0}},          // outside the window's control
    };
    for (const Case& c : cases)
    {
        PointT<int32_t> local;
        EXPECT_EQ(tree.At(c.point, &local), c.found) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(local, c.local) << c.point.x << ", " << c.point.y;
    }
}

TEST(ControlHitTest, OfTwoOverlappingUnclippedControlsTheGreaterZOrderIsFound)
{
    // The same two controls, each once the deeper one in the tree and once the later one.
    struct Case
    {
        // The z-order of the control inside the box, and below it that of the one directly under
        // the top.
        int32_t deepZ;
        int32_t shallowZ;
        const char* found;
    } cases[] = {{5, 7, "shallow"}, {7, 5, "deep"}};
    for (const Case& c : cases)
    {
        Tree tree;
        RCPtr<ProbeControl> box = Solid(tree.top, u"box", {10, 10, 30, 30});
        // In the window this covers 20 to 60 on both axes and the shallow one 30 to 70, so {45,
        // 45} lies in both. It also lies outside the box, which ends at 40: the deep control can
        // be hit there only because it is unclipped.
        Solid(box, u"deep", {10, 10, 40, 40}, kOpaque, c.deepZ, /*clip*/ false);
        Solid(tree.top, u"shallow", {30, 30, 40, 40}, kOpaque, c.shallowZ, /*clip*/ false);
        EXPECT_EQ(tree.At({45, 45}), c.found) << c.deepZ << " " << c.shallowZ;
        // An unclipped control reports its own z-order as its level. The clipped box reports
        // INT32_MIN, although it has an unclipped child: the level is not passed up to the parent.
        EXPECT_EQ(tree.top->GetChildControl(u"box")->GetChildControl(u"deep")->GetUnclippedZLevel(), c.deepZ);
        EXPECT_EQ(box->GetUnclippedZLevel(), INT32_MIN);
    }
}

TEST(ControlHitTest, FindDropTargetLooksBelowTheDraggedControl)
{
    Tree tree;
    // Solid makes a plain ProbeControl, so the look, its weight and the rectangle are given by
    // hand here.
    RCPtr<DropTarget> target(new DropTarget(tree.top, u"target"));
    target->AddLook(new ProbeLook);
    target->SetLookWeight(0, 1.0f, false);
    LayOut(target, {10, 10, 40, 40});
    RCPtr<ProbeControl> dragged = Solid(tree.top, u"dragged", {20, 20, 20, 20}, kOpaque, 3, /*clip*/ false);
    // The search has to pass over the children of the dragged control too, not just the control
    // itself.
    Solid(dragged, u"handle", {0, 0, 10, 10});
    // Shows that the handle covers the target at this point; without that the search below would
    // prove nothing.
    ASSERT_EQ(tree.At({25, 25}), "handle");

    // The point is fractional and in the window's coordinates. The target covers 10 to 50 there
    // and the dragged control 20 to 40, so both contain 25.4.
    EXPECT_EQ(dragged->FindDropTarget(dragged, {25.4, 25.4}).Get(), target.Get());
    EXPECT_EQ(tree.At({25, 25}), "handle");                   // nothing is left ignoring the pointer
    EXPECT_FALSE(dragged->FindDropTarget(dragged, {80, 80})); // the top takes no drops
}

TEST(ControlLooks, GetLookAndGetLookIndex)
{
    // The current look is the lowest-indexed one that is present and has a weight above 0, not the
    // heaviest: weights 0, 0.3 and 1 give index 1. With no such look GetLookIndex is -1, while
    // GetLook(-1) still falls back to the first look present, if there is one. An index within the
    // list gives that slot whatever its weight.
    struct Case
    {
        std::vector<float> weights;
        std::vector<bool> present;
        int32_t index;        // the argument of GetLook
        int32_t look;         // the look it gives, -1 for none
        int32_t currentIndex; // GetLookIndex
    } cases[] = {
        {{0, 0.3f, 1}, {true, true, true}, -1, 1, 1},   {{0, 0, 0}, {true, true, true}, -1, 0, -1},
        {{0, 0, 0}, {false, true, true}, -1, 1, -1},    {{0, 0, 1}, {true, true, true}, 0, 0, 2},
        {{1, 0, 0}, {true, true, true}, 3, 0, 0},      // past the looks: the current one
        {{1, 0.5f, 0}, {false, true, true}, 0, -1, 1}, // an empty slot stays empty
        {{0, 0, 0}, {false, false, false}, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
        std::vector<RCPtr<ProbeLook>> looks;
        for (size_t i = 0; i < c.weights.size(); ++i)
        {
            // A missing look is added as a null slot, so that the later looks keep their indices.
            // The vector keeps the looks for the comparison by address below.
            looks.emplace_back(c.present[i] ? new ProbeLook : nullptr);
            control->AddLook(looks.back());
            control->SetLookWeight(uint32_t(i), c.weights[i], false);
        }
        const VX::IControlLook* expected = c.look < 0 ? nullptr : looks[size_t(c.look)].Get();
        EXPECT_EQ(control->GetLook(c.index).Get(), expected) << c.index;
        EXPECT_EQ(control->GetLookIndex(), c.currentIndex);
    }
}

namespace
{
// What a look of the text-descriptor table says about its label text.
enum class LookText
{
    None,
    Base,           // the skin look's base has the text
    Override,       // the skin look's own text over a base with another
    NoTextOverride, // "no text" over a base with text
    Inkless,        // text without a part to paint it with
};

// The defaults stand for "not set": an empty family, style -1, size 0 and kTextOverflowNotSet
// leave the field to the next look or to the control. With relative set, size is a factor instead
// of a size in points.
struct FontOverrides
{
    const char16_t* family = u"";
    int32_t style = -1;
    float size = 0;
    bool relative = false;
    int32_t xOverflow = VX::kTextOverflowNotSet;
};

// A text descriptor whose placement is marked by its left offset.
RCPtr<VX::LLookTextDescriptor> TextOf(int32_t marker, const FontOverrides& overrides, bool ink = true)
{
    RCPtr<VX::LFontDescriptor> font = VX::LFontDescriptor::Create();
    font->mFamily = VX::StringW(overrides.family);
    font->mStyle = overrides.style;
    font->mSize = overrides.size;
    font->mSizeIsRelative = overrides.relative;
    font->mXOverflow = overrides.xOverflow;
    VX::TextPlacement placement;
    placement.mLeftAbs = marker;
    // Without ink the descriptor has a null foreground part, which is what the Inkless case needs.
    return RCPtr<VX::LLookTextDescriptor>(
        new VX::LLookTextDescriptor(placement, ink ? SkinTests::ColorPart({0, 0, 0, 1}, {1, 1}) : nullptr, font.Get()));
}

RCPtr<VX::LLook> TextLook(int32_t marker, LookText text, const FontOverrides& overrides)
{
    RCPtr<VX::LDockedPart> client = SkinTests::Client(SkinTests::ColorPart({0.5f, 0.5f, 0.5f, 1}, {1, 1}));
    // No case expects marker 99, this family or size 50, so a base that shows through an override
    // is noticed.
    RCPtr<VX::LLookTextDescriptor> baseText = TextOf(99, {u"Base family", -1, 50});
    RCPtr<VX::LLookDescriptor> descriptor;
    switch (text)
    {
    case LookText::None:
        descriptor = SkinTests::LookOf(client);
        break;
    case LookText::Base:
        descriptor = SkinTests::LookOf(client, nullptr, TextOf(marker, overrides));
        break;
    case LookText::Override:
        descriptor = SkinTests::LookOf(client, nullptr, baseText);
        // Set on the look itself, while LookOf has put the other text in its base.
        descriptor->mTextDescriptor = TextOf(marker, overrides);
        break;
    case LookText::NoTextOverride:
        descriptor = SkinTests::LookOf(client, nullptr, baseText);
        // Having no text must be said outright: the Base case leaves this field alone and gets the
        // text of the base.
        descriptor->mTextDescriptor = VX::LLookTextDescriptor::GetNoText();
        break;
    case LookText::Inkless:
        descriptor = SkinTests::LookOf(client, nullptr, TextOf(marker, overrides, false));
        break;
    }
    return VX::LLook::Create(descriptor, false);
}
}

TEST(ControlLooks, EffectiveTextDescriptor)
{
    struct Look
    {
        float weight;
        LookText text;
        FontOverrides overrides;
    };
    // Looks without weight or text are skipped. The lowest-indexed one left gives the placement,
    // and without ink it ends the search with no descriptor. Each font field comes from the first
    // of these looks that sets it, else from the control. Relative sizes multiply the next size
    // found: 0.5 over 14 gives 7, past the unweighted 40, and 1.5 over the control's 10 gives 15.
    // A factor behind an absolute size is ignored, so 12 stays 12 before a relative 2. With
    // neither a size nor a font the result is 0.
    struct Case
    {
        const char* what;
        bool withFont; // "Sans" 10 points, style 0; else none
        std::vector<Look> looks;
        int32_t placementOf; // the look whose placement results; -1 for no descriptor
        std::u16string family;
        int32_t style;
        float size;
        int32_t xOverflow; // the control's codes are 1 and 0
    } cases[] = {
        {"no look has text", true, {{1, LookText::None, {}}, {1, LookText::NoTextOverride, {}}}, -1, u"", 0, 0, 0},
        {"only an unweighted look has text",
         true,
         {{0, LookText::Base, {}}, {1, LookText::None, {}}},
         -1,
         u"",
         0,
         0,
         0},
        {"the lowest-indexed look has no ink",
         true,
         {{1, LookText::Inkless, {}}, {1, LookText::Base, {}}},
         -1,
         u"",
         0,
         0,
         0},
        {"the control's font", true, {{1, LookText::None, {}}, {1, LookText::Base, {}}}, 1, u"Sans", 0, 10, 1},
        {"overrides", true, {{1, LookText::Override, {u"Serif", 2, 12, false, 2}}}, 0, u"Serif", 2, 12, 2},
        {"a relative size", true, {{1, LookText::Base, {u"", -1, 1.5f, true}}}, 0, u"Sans", 0, 15, 1},
        {"the lowest-indexed look wins",
         true,
         {{0.5f, LookText::Base, {u"", 1, 12}}, {1, LookText::Override, {u"Mono", 2, 2, true, 2}}},
         0,
         u"Mono",
         1,
         12,
         2},
        {"relative over the next look's size",
         true,
         {{1, LookText::Base, {u"", -1, 0.5f, true}},
          {0, LookText::Base, {u"", -1, 40}},
          {1, LookText::Base, {u"", -1, 14}}},
         0,
         u"Sans",
         0,
         7,
         1},
        {"no font", false, {{1, LookText::Base, {u"", -1, 2, true}}}, 0, u"", -1, 0, 1},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
        if (c.withFont)
            control->UseFont(VX::LFont::GetFont(VX::StringW(u"Sans"), 10, 0));
        // The codes are for x and y in this order. The looks set just the x code, so y is expected
        // to stay 0 throughout.
        control->SetTextOverflow(1, 0);
        for (size_t i = 0; i < c.looks.size(); ++i)
        {
            // The index doubles as the placement marker, so mLeftAbs tells below which look the
            // placement came from.
            control->AddLook(TextLook(int32_t(i), c.looks[i].text, c.looks[i].overrides));
            control->SetLookWeight(uint32_t(i), c.looks[i].weight, false);
        }
        RCPtr<VX::LLookTextDescriptor> text = control->GetEffectiveTextDescriptor();
        if (c.placementOf < 0)
        {
            EXPECT_FALSE(text) << c.what;
            continue;
        }
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(text->mPlacement.mLeftAbs, c.placementOf) << c.what;
        EXPECT_TRUE(text->mForegroundPart) << c.what;
        const VX::LFontDescriptor& font = *text->mFont;
        EXPECT_EQ(font.mFamily, VX::StringW(c.family.c_str())) << c.what;
        EXPECT_EQ(font.mStyle, c.style) << c.what;
        EXPECT_EQ(font.mSize, c.size) << c.what;
        // The factors are already worked into the size, even in the case without a font, so a
        // caller can use it as it is.
        EXPECT_FALSE(font.mSizeIsRelative) << c.what;
        EXPECT_EQ(font.mXOverflow, c.xOverflow) << c.what;
        EXPECT_EQ(font.mYOverflow, 0) << c.what;
    }
}

TEST(ControlLooks, ShortcutKeysAreTheControlsOwn)
{
    const VX::KeyCode f1 = VX::KeyCode::FromString(VX::StringW(u"Ctrl+VKEY_F1"));
    const VX::KeyCode f2 = VX::KeyCode::FromString(VX::StringW(u"VKEY_F2"));
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    RCPtr<ProbeControl> other = MakeControl(nullptr, u"other");
    ASSERT_EQ(control->BindHotKey(f1, u"NID_PLAY"), S_OK);
    // A second key for the same command; GetShortcutKey is to keep giving the first one bound.
    ASSERT_EQ(control->BindHotKey(f2, u"NID_PLAY"), S_OK);
    // The same key on another control for another command: it succeeds and must not show up in the
    // first control's answers.
    ASSERT_EQ(other->BindHotKey(f2, u"NID_STOP"), S_OK);
    const struct
    {
        const char16_t* name;
        bool bound;
        VX::KeyCode key;
    } cases[] = {
        {u"NID_PLAY", true, f1},  // the first of its keys
        {u"NID_STOP", false, {}}, // bound by another control only
        {u"", false, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(control->HasShortcutKey(c.name), c.bound) << Narrow(VX::StringW(c.name));
        EXPECT_EQ(control->GetShortcutKey(c.name), c.key) << Narrow(VX::StringW(c.name));
    }
    // The table compares with a default KeyCode only; this pins the code that stands for "no key".
    EXPECT_EQ(control->GetShortcutKey(u"NID_STOP").code, 0x80000000u);
}

TEST(ControlValue, MappingBetweenTheRangeAndTheFraction)
{
    struct Case
    {
        double minimum, maximum;
        // 0 maps linearly and 1 logarithmically. Halfway from 20 to 20000 the latter gives 20 *
        // sqrt(1000), about 632.46; a quarter of the way from 10 down to 0 the former gives 7.5.
        int32_t type;
        double fraction, value; // NormalizedToValue(fraction) is value
        // Values outside the range are held at its nearer end: 5 gives 0 and 30000 gives 1 for 20
        // to 20000, and -3 gives 1 for the reversed range 10 to 0. A range of no width gives 0
        // instead of dividing by zero.
        double asked, back;     // ValueToNormalized(asked) is back
    } cases[] = {
        {20, 20000, 1, 0, 20, 5, 0},
        {20, 20000, 1, 0.5, 632.4555320336759, 632.4555320336759, 0.5},
        {20, 20000, 1, 1, 20000, 30000, 1},
        {10, 0, 0, 0, 10, 10, 0},
        {10, 0, 0, 1, 0, 0, 1},
        {10, 0, 0, 0.25, 7.5, -3, 1},
        {0, 100, 0, 0.5, 50, 25, 0.25},
        {5, 5, 0, 0.5, 5, 7, 0},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
        // Reversed and zero-width ranges must be accepted too.
        ASSERT_EQ(control->SetValueRange(c.minimum, c.maximum, c.type), S_OK);
        EXPECT_NEAR(control->NormalizedToValue(c.fraction), c.value, 1e-9) << c.minimum << ".." << c.maximum;
        // The tolerance is tighter than for the value because the result lies within 0 to 1.
        EXPECT_NEAR(control->ValueToNormalized(c.asked), c.back, 1e-12) << c.minimum << ".." << c.maximum;
    }
}
