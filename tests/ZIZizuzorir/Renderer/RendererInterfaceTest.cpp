// The renderer interface's own operations: the factory, the stack of contexts and the drawing
// state (translation, clip, alpha, stencil), through the recording renderer of the test kit.
#include "Platform/Core/DebugOutput.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VX;
using TestSupport::Gui::LRecordingRenderer;

namespace
{
// Expects rather than asserts, because gtest's ASSERT macros need a function that returns void.
// The context has no window and is made as an offscreen one, 100 by 100.
RCPtr<LRenderContextInfo> MakeContext(LRenderer& renderer)
{
    RCPtr<LRenderContextInfo> context;
    EXPECT_EQ(renderer.InitRenderContextInfo({0, 0, 100, 100}, nullptr, true, context), S_OK);
    return context;
}

// The text of what `action` raised; empty when it raised nothing.
std::string Raised(const std::function<void()>& action)
{
    // Only exceptions derived from std::exception become text. Anything else passes through and
    // fails the test that called.
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

TEST(RendererFactory, MakesTheBackEndOfEachBuiltType)
{
    EXPECT_EQ(LRenderer::Create(1, {}, nullptr)->GetType(), 1);
    EXPECT_EQ(LRenderer::Create(2, {}, nullptr)->GetType(), 2);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(Raised([] { LRenderer::Create(3, {}, nullptr); }).rfind("Domain Error : VX::LRenderer::Create", 0), 0u);
    EXPECT_EQ(Raised([] { LRenderer::Create(-1, {}, nullptr); }).rfind("Domain Error", 0), 0u);
    // OpenGL without a display to draw on: the warning on the debug output, then the error.
    Platform::CaptureDebugOutput(true);
    // Capture is switched on before the call and off after it. Raised swallows the exception, so
    // the two lines that collect the warning and end the capture still run.
    std::string openGl = Raised([] { LRenderer::Create(0, {}, nullptr); });
    std::string warning = Platform::TakeDebugOutput();
    Platform::CaptureDebugOutput(false);
    EXPECT_EQ(openGl.rfind("Runtime Error : ChoosePixelFormat failed.Updating your video card driver", 0), 0u)
        << openGl;
    EXPECT_NE(openGl.find("VX::LGLRenderer::LGLRenderer"), std::string::npos) << openGl;
    EXPECT_NE(warning.find("OpenGL Error: ChoosePixelFormat failed."), std::string::npos) << warning;
}

// Walks one stack through outer, then inner, and tries a wrong call at each depth. Each refused
// call must leave the stack alone, or the count of 2 and the two matching finishes at the end
// would fail.
TEST(RendererContextStack, RefusesNullAndReenteredContextsAndMismatchedFinishes)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer());
    RCPtr<LRenderContextInfo> outer = MakeContext(*renderer), inner = MakeContext(*renderer);
    EXPECT_EQ(Raised([&] { renderer->RenderStart(nullptr); }).rfind("Runtime Error : Render context is NULL : ", 0),
              0u);
    renderer->RenderStart(outer);
    EXPECT_EQ(Raised([&] { renderer->RenderStart(outer); }).rfind("Runtime Error : Render context reentered. : ", 0),
              0u);
    renderer->RenderStart(inner);
    EXPECT_EQ(Raised([&] { renderer->RenderStart(outer); }).rfind("Runtime Error : Render context reentered.", 0), 0u)
        << "also deeper in the stack";
    // Inner is on top here, so finishing outer is out of order even though outer is on the stack.
    std::string mismatch = Raised([&] { renderer->RenderFinish(outer); });
    EXPECT_EQ(mismatch.rfind("Runtime Error : RenderFinish context does not match RenderStart context : ", 0), 0u)
        << mismatch;
    EXPECT_EQ(renderer->GetContextCount(), 2u) << "the stack is as it was";
    EXPECT_EQ(renderer->GetCurrentContext(), inner.Get());
    renderer->RenderFinish(inner);
    renderer->RenderFinish(outer);
    EXPECT_EQ(renderer->GetContextCount(), 0u);
    EXPECT_FALSE(Raised([&] { renderer->RenderFinish(outer); }).empty()) << "nothing left to finish";
}

// One row of the table: a starting origin, the calls to make, and the state they must leave
// behind. Rectangles are left, top, width and height.
struct StateCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    PointT<double> origin; // of the context before the action
    std::function<void(LRenderer&)> action;
    PointT<double> expectedOrigin;
    // Relative to the origin, so a clip that stays on the same pixels gets new numbers when the
    // origin moves.
    RectT<double> expectedClip; // stored, in local coordinates
    size_t expectedSaved;       // saved states left
};

class RenderStates : public testing::TestWithParam<StateCase>
{};

// The clip a context starts with. Cases that never clip, or that pop back to the start, expect {U,
// U, E, E}.
constexpr double U = RenderState::kUnclippedOrigin, E = RenderState::kUnclippedExtent;

TEST_P(RenderStates, MoveTheOriginAndClipAsTheStateOperationsSay)
{
    const StateCase& c = GetParam();
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer());
    RCPtr<LRenderContextInfo> context = MakeContext(*renderer);
    // Set before the pass begins, so the cases also depend on RenderStart keeping the state it is
    // given. The pass stays open while the results are read.
    context->mState.mOrigin = c.origin;
    renderer->RenderStart(context);
    c.action(*renderer);
    EXPECT_EQ(context->mState.mOrigin, c.expectedOrigin);
    EXPECT_EQ(context->mState.mClipRect, c.expectedClip);
    EXPECT_EQ(context->mSavedStates.size(), c.expectedSaved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStates,
    testing::Values(
        StateCase{"TranslationRoundsHalfAwayFromZeroAndKeepsTheClipsPixels",
                  {0, 0},
                  [](LRenderer& r) {
                      r.SetClipRect({10, 10, 20, 20});
                      // The shift rounds to (1, -1). The clip's corner at pixel (10, 10) is then
                      // 10 - 1 = 9 and 10 + 1 = 11 in local coordinates, with its size unchanged.
                      r.PushTranslation({0.5, -0.5});
                  },
                  {1, -1},
                  {9, 11, 20, 20},
                  1},
        // With no state saved yet, the push still saves one, and its PopState takes it back.
        StateCase{"TranslationWithoutSavedStatesIsUndoneByItsPop",
                  {3, 4},
                  [](LRenderer& r) {
                      r.PushTranslation({10, 20});
                      // Checked between push and pop, since a push that did nothing would also end
                      // at (3, 4).
                      EXPECT_EQ(r.GetCurrentContext()->mState.mOrigin, (PointT<double>{13, 24}));
                      r.PopState();
                  },
                  {3, 4},
                  {U, U, E, E},
                  0},
        StateCase{"RelativeClipIntersectsAndMovesTheOriginToThePlacement",
                  {10, 10},
                  [](LRenderer& r) {
                      // The placement is added to the origin: 10 + 5 = 15. Its 20 by 20 area
                      // limits the larger clip.
                      r.PushClipRect({5, 5, 20, 20}, {0, 0, 100, 100}, nullptr, true);
                  },
                  {15, 15},
                  {0, 0, 20, 20},
                  1},
        StateCase{"AbsoluteClipSnapsOutToWholePixels",
                  {0, 0},
                  [](LRenderer& r) {
                      // With the last argument false the 1 by 1 placement does not cut the clip,
                      // which keeps its size of 10 while its corner goes from 0.5 down to 0.
                      r.PushClipRect({0, 0, 1, 1}, {0.5, 0.5, 10.0, 10.0}, nullptr, false);
                  },
                  {0, 0},
                  {0, 0, 10, 10},
                  1},
        StateCase{"NegativeEdgesSnapDown",
                  {0, 0},
                  [](LRenderer& r) {
                      // Rounding towards zero would give 0 here instead of -1.
                      r.PushClipRect({0, 0, 1, 1}, {-0.5, 0, 1, 1}, nullptr, false);
                  },
                  {0, 0},
                  {-1, 0, 1, 1},
                  1},
        StateCase{"AbsoluteClipPutsTheOriginOnThePlacement",
                  {7, 3},
                  [](LRenderer& r) {
                      // The old origin (7, 3) is replaced, not added to, and the placement rounds
                      // to the nearest pixel: 20.4 to 20 and 30.6 to 31.
                      r.PushClipRect({20.4, 30.6, 5, 5}, {0, 0, 5, 5}, nullptr, false);
                  },
                  {20, 31},
                  {0, 0, 5, 5},
                  1},
        // Rectangles that do not meet give an empty clip, not one spanning the gap.
        StateCase{"RelativeClipsThatDoNotMeetAreEmpty",
                  {0, 0},
                  [](LRenderer& r) {
                      // The placement ends at 10 and the clip begins at 20, so plain edge
                      // arithmetic would give a width of 10 - 20 = -10. The size must stop at
                      // zero.
                      r.PushClipRect({0, 0, 10, 10}, {20, 30, 5, 5}, nullptr, true);
                  },
                  {0, 0},
                  {20, 30, 0, 0},
                  1},
        StateCase{"PopOnNoSavedStateDoesNothing", {2, 2}, [](LRenderer& r) { r.PopState(); }, {2, 2}, {U, U, E, E}, 0},
        StateCase{"NestedPushesPopBackInOrder",
                  {0, 0},
                  [](LRenderer& r) {
                      // A relative clip is given in the coordinates before the push. The placement
                      // covers 10 to 60 and the clip 0 to 50, so 10 to 50 is left, which is {0, 0,
                      // 40, 40} from the new origin. The two pops must return to exactly this
                      // state.
                      r.PushClipRect({10, 10, 50, 50}, {0, 0, 50, 50}, nullptr, true);
                      r.PushTranslation({5, 5});
                      r.PushClipRect({1, 1, 10, 10}, {0, 0, 10, 10}, nullptr, true);
                      r.PopState();
                      r.PopState();
                  },
                  {10, 10},
                  {0, 0, 40, 40},
                  1}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(RenderStatesPop, RestoresOriginClipAlphaStencilAndItsUseExactly)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer());
    RCPtr<LRenderContextInfo> context = MakeContext(*renderer);
    renderer->RenderStart(context);
    RCPtr<LStencil> first = LStencil::Create({8, 6});
    renderer->PushClipRect({1.25, 2, 30, 30}, {0, 0, 30, 30}, first, true);
    context->mState.mAlpha = 0.25f;
    // A copy, so the later changes to the live state do not reach it.
    RenderState before = context->mState;

    RCPtr<LStencil> second = LStencil::Create({3, 3});
    renderer->PushClipRect({2, 2, 5, 5}, {0, 0, 5, 5}, second, true);
    EXPECT_NE(context->mState.mStencil.Get(), second.Get()) << "a second stencil while one is in use is fresh";
    EXPECT_NE(context->mState.mStencil.Get(), first.Get());
    EXPECT_EQ(context->mState.mStencil->mSize, (PointT<int32_t>{3, 3}));
    EXPECT_EQ(context->mState.mStencil->mBounds, (RectT<int32_t>{0, 0, 3, 3}));
    // Alpha and the stencil flag are changed by hand, so the pop has to bring both back and cannot
    // pass by leaving them as they were.
    context->mState.mAlpha = 0.5f;
    context->mState.mStencilInUse = false;
    renderer->PopState();

    const RenderState& after = context->mState;
    EXPECT_EQ(after.mOrigin, before.mOrigin);
    EXPECT_EQ(after.mClipRect, before.mClipRect);
    EXPECT_EQ(after.mAlpha, 0.25f);
    EXPECT_EQ(after.mStencil.Get(), first.Get());
    EXPECT_TRUE(after.mStencilInUse);
}

// No RenderStart has run, so there is no current context. Every call must cope with that, and
// SetViewport still reports success.
TEST(RenderStatesOutsideAPass, DoNothing)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer());
    renderer->PushTranslation({1, 1});
    renderer->PushClipRect({0, 0, 5, 5}, {0, 0, 5, 5}, LStencil::Create({1, 1}), true);
    renderer->PushState();
    renderer->PopState();
    renderer->SetClipRect({0, 0, 1, 1});
    renderer->Translate({1, 1});
    EXPECT_EQ(renderer->SetViewport({0, 0, 1, 1}), S_OK);
    EXPECT_EQ(renderer->GetCurrentContext(), nullptr);
}

TEST(RecordingRenderer, WritesDownTheCallersCallsWithTheirArgumentsAndOrigin)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer());
    RCPtr<LRenderContextInfo> context = MakeContext(*renderer);
    // Empties the record, so nothing from the setup can appear in the list compared below.
    renderer->Take();
    renderer->RenderStart(context);
    renderer->PushTranslation({4, 5});
    renderer->FillRect({1, 2, 3, 4}, ColorRGBA{1, 0, 0, 1}, false);
    PolylineT<float> line;
    line.SetPoints({{0, 0}, {10, 0}});
    renderer->DrawPolyline(line, ColorRGBA{0, 1, 0, 1}, {1, 1}, {2, 2}, true);
    renderer->PopState();
    renderer->RenderFinish(context);

    std::vector<std::string> operations;
    for (const auto& call : renderer->All())
        operations.push_back(call.Operation);
    EXPECT_EQ(operations, (std::vector<std::string>{"RenderStart", "PushTranslation", "FillRect", "DrawPolyline",
                                                    "PopState", "RenderFinish"}))
        << "the Translate and SetClipRect the pushes make are not the caller's";
    // Gives back only the fills but clears the whole record, as the last check shows.
    std::vector<TestSupport::Gui::RenderCall> fills = renderer->Take("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Rect, (RectT<double>{1, 2, 3, 4}));
    EXPECT_FALSE(fills[0].Flag);
    // The origin at the time of the call, kept although the translation has since been popped. The
    // rectangle stays in local coordinates.
    EXPECT_EQ(fills[0].Origin, (PointT<double>{4, 5}));
    EXPECT_TRUE(renderer->All().empty());
}
}
