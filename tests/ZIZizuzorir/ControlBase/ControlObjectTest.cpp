// The control object's defaults, its support records and their pools, and the clip scope.
#include "ZIZizuzorir/Renderer/AutoClip.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using namespace ControlTest;
using VX::PointT;
using VX::RectT;

TEST(ControlObject, NewControlDefaults)
{
    // Made without a layout, so that the first IsDisplayed check meets a control that has none.
    // The layout is added further down.
    RCPtr<ProbeControl> top(new ProbeControl(nullptr, u"top", /*withLayout*/ false));
    EXPECT_FALSE(top->GetParent());
    EXPECT_FALSE(top->GetControlWindow());
    EXPECT_EQ(top->GetChildren().GetCount(), 0u);
    EXPECT_FALSE(top->IsFocusable());
    EXPECT_FALSE(top->IsDisplayed(1)); // no layout yet
    EXPECT_EQ(top->GetOpacity(), 1.0f);
    EXPECT_EQ(top->GetValue(), 0);
    EXPECT_EQ(top->GetMappedValue(), 0);
    EXPECT_EQ(top->GetRangeType(), 0);
    EXPECT_EQ(top->GetDragThreshold(), 1);

    top->SetLayout(new VX::LLayoutDescriptor);
    Place(top, {0, 0, 10, 10});
    EXPECT_TRUE(top->IsDisplayed(1));

    RCPtr<ProbeControl> first = MakeControl(top, u"first");
    RCPtr<ProbeControl> second = MakeControl(top, u"second");
    EXPECT_EQ(first->GetParent().Get(), top.Get());
    EXPECT_EQ(top->GetChildren().GetAt(1).Get(), second.Get()); // the last in insertion order
}

TEST(ControlObject, DisplayedNeedsAWidthAndHeightAboveZeroHereAndAboveWithModeOne)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    Place(child, {0, 0, 10, 10});
    EXPECT_TRUE(child->IsDisplayed(0));
    // The child has a size of its own, but mode 1 also asks its ancestors, and the parent has not
    // been placed yet.
    EXPECT_FALSE(child->IsDisplayed(1)); // the parent is 0 by 0
    // A width of 20 does not help: a zero in one direction is enough to count as not displayed.
    Place(top, {0, 0, 20, 0});
    EXPECT_FALSE(top->IsDisplayed(0));
    Place(top, {0, 0, 20, 20});
    EXPECT_TRUE(child->IsDisplayed(1));
    top->SetVisible(false);
    EXPECT_FALSE(child->IsDisplayed(1));
    // Mode 0 looks at the child alone, so the hidden parent makes no difference.
    EXPECT_TRUE(child->IsDisplayed(0));
}

TEST(ControlObject, NotificationsReachHandlersOnlyOnceCreated)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    ASSERT_EQ(control->GetHandlers()->RegisterGlobalHandler(ProbeControl::NoteHandler(), 7, u"NID_PING"), S_OK);
    control->SendNotificationTo(control, u"NID_PING", nullptr);
    // The notification is dropped, not stored. The log further down holds a single entry, the one
    // sent after SetCreated.
    EXPECT_TRUE(control->log.empty());
    control->SetCreated();
    control->SendNotificationTo(control, u"NID_PING", nullptr);
    EXPECT_EQ(control->log, std::vector<std::string>{"c NID_PING 7"});
}

TEST(ControlObject, BaseAnswersOfEditsDropsWheelAndKeys)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    EXPECT_FALSE(control->IsEditTarget());
    EXPECT_FALSE(control->GetEditTarget());
    EXPECT_FALSE(control->CanPerformEdit(0));
    EXPECT_FALSE(control->AcceptsDraggedControl(control));
    // The base gives its answer without needing the event, which is null in these three calls.
    EXPECT_EQ(control->OnMouseWheel(nullptr), 1);
    EXPECT_EQ(control->OnMouseHWheel(nullptr), 1);
    EXPECT_EQ(control->OnKeyDown(nullptr), 1);
    try
    {
        control->PerformEdit(0);
        FAIL() << "PerformEdit returned";
    }
    catch (const std::logic_error& error)
    {
        std::string text = error.what();
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // beginning and leaves the rest of the message open.
        EXPECT_EQ(text.rfind("Logic Error : LControl::PerformEdit must be overridden : ", 0), 0u) << text;
    }
}

TEST(ControlRecords, PooledRecordsReuseTheBlockOfTheLastReleased)
{
    // The temporary owner goes at the end of this statement, so the record is already released
    // here. The pointer is kept only to compare addresses and must not be followed.
    auto* first = VX::LMouseButtonParam::Create(1, {3, 4}, 2, 0, 0, 0).Get();
    auto reused = VX::LMouseButtonParam::Create(4, {0, 0}, 0, 0, 0, 0);
    EXPECT_EQ(reused.Get(), first);

    // The same check for the other record types: each Create must return the block that the same
    // type released just before.
    const void* value = VX::LValueParam::Create(0.5, 1).Get();
    EXPECT_EQ(VX::LValueParam::Create(0.25, 2).Get(), value);
    const void* point = VX::LPointWithModifiersParam::Create({1, 1}, 0, 0).Get();
    EXPECT_EQ(VX::LPointWithModifiersParam::Create({2, 2}, 0, 1).Get(), point);
    const void* conditions = VX::LConditionsParam::Create(0, 1, {}).Get();
    EXPECT_EQ(VX::LConditionsParam::Create(1, 0, {}).Get(), conditions);
}

TEST(ControlRecords, TextForms)
{
    EXPECT_EQ(Narrow(VX::LMouseButtonParam::Create(1, {3, 4}, 2, 0, 0, 0)->ToString()),
              "point(3, 4)  modifiers: 0x00000002");
    EXPECT_EQ(Narrow(VX::LPointParam(-1, 5).ToString()), "point(-1, 5)");
    // The number is written with six decimals, and the second argument does not appear in the
    // text.
    EXPECT_EQ(Narrow(VX::LValueParam::Create(0.25, 5)->ToString()), "ValueParam = 0.250000");
    EXPECT_EQ(Narrow(VX::LConditionsParam::Create(0, 4, {1.5, 2})->ToString()), "(1.5, 2)");
}

TEST(ControlRecords, SiblingKeyStartsWithPassOnMinusOneAndHoldsItsSource)
{
    RCPtr<ProbeControl> source = MakeControl(nullptr, u"source");
    auto key = VX::LSiblingKeyParam::Create(VX::KeyCode{}, source);
    EXPECT_EQ(key->passOn, -1);
    EXPECT_EQ(key->source.Get(), source.Get());
    // One reference is the test's own and the other is the record's, so a waiting record keeps its
    // source control alive.
    EXPECT_EQ(source->GetRefCount(), 2);
}

TEST(AutoClip, PopsExactlyTheStateItPushedAlsoWhenTheScopeRaises)
{
    RCPtr<TestSupport::Gui::LRecordingRenderer> renderer(new TestSupport::Gui::LRecordingRenderer);
    VX::ClipSpec clip;
    clip.flavour = VX::ClipSpec::kClipRect;
    clip.frame = {1, 2, 30, 40};
    clip.clip = {0, 0, 10, 10};
    VX::ClipSpec move;
    move.flavour = VX::ClipSpec::kTranslation;
    move.translation = {5, 6};
    try
    {
        VX::CAutoClip outer(renderer, VX::ClipSpec{});
        VX::CAutoClip inner(renderer, clip);
        VX::CAutoClip innermost(renderer, move);
        // Leaving by an exception destroys the scopes from the innermost outwards, so the pops
        // must happen without any call from the test.
        throw std::runtime_error("inside");
    }
    catch (const std::runtime_error&)
    {
    }
    std::vector<std::string> operations;
    for (const auto& call : renderer->Take())
        operations.push_back(call.Operation);
    // Each scope pushes one thing and pops one. A default spec pushes a plain state, and PopState
    // undoes a clip or a translation just as well.
    EXPECT_EQ(operations, (std::vector<std::string>{"PushState", "PushClipRect", "PushTranslation", "PopState",
                                                    "PopState", "PopState"}));

    VX::ClipSpec unknown;
    // The constructor raises, so no destructor runs and no pop would follow. It must therefore
    // refuse the flavour before it pushes, and the empty record confirms that. Take has already
    // removed the earlier calls.
    unknown.flavour = 3;
    EXPECT_THROW(VX::CAutoClip(renderer, unknown), std::runtime_error);
    EXPECT_TRUE(renderer->Take().empty());
    // Only the test's own reference is left: neither the finished scopes nor the failed
    // constructor kept one.
    EXPECT_EQ(renderer->GetRefCount(), 1);
}
}
