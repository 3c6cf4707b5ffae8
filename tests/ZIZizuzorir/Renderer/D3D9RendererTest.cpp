// The Direct3D 9 back-end: it makes contexts, opens no pass, draws and measures nothing, and
// answers E_NOTIMPL between contexts.
#include "ZIZizuzorir/Renderer/D3D9Renderer.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"

#include <gtest/gtest.h>

using namespace VX;

namespace
{
TEST(D3D9Renderer, MakesContextsAndRunsPassesWithoutDrawingOrRaising)
{
    // Type 2 selects this back-end, as the downcast of the context to LD3D9RenderContextInfo
    // confirms.
    RCPtr<LRenderer> renderer = LRenderer::Create(2, {}, nullptr);
    ASSERT_EQ(renderer->GetType(), 2);
    RCPtr<LRenderContextInfo> context;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 50, 40}, nullptr, true, context), S_OK);
    ASSERT_TRUE(RCPtr<LD3D9RenderContextInfo>::Downcast(context));
    EXPECT_EQ(context->GetMaxTextureSize(), (PointT<int32_t>{0, 0}));
    EXPECT_EQ(context->mViewport, (RectT<int32_t>{0, 0, 50, 40}));

    // This context is initialized but not passed to RenderStart, so finishing it covers a finish
    // without a matching start.
    RCPtr<LRenderContextInfo> neverStarted;
    renderer->InitRenderContextInfo({0, 0, 5, 5}, nullptr, false, neverStarted);
    EXPECT_EQ(renderer->RenderFinish(neverStarted), S_OK) << "no error for a context never started";
    EXPECT_EQ(renderer->RenderFinish(nullptr), S_OK);

    EXPECT_EQ(renderer->RenderStart(context), S_OK);
    EXPECT_EQ(renderer->RenderStart(context), S_OK) << "nothing pushed, so nothing reentered";
    // Starting does not make the context current, so the count stays 0 even after two starts. The
    // pushes below therefore find no context whose origin or clip they could change.
    EXPECT_EQ(renderer->GetContextCount(), 0u);
    renderer->PushTranslation({5, 5});
    renderer->PushClipRect({1, 1, 5, 5}, {0, 0, 5, 5}, nullptr, true);
    EXPECT_EQ(context->mState.mOrigin, (PointT<double>{0, 0})) << "no current context: states stay";
    EXPECT_TRUE(context->mSavedStates.empty());
    PolylineT<float> line;
    // SetPoints leaves the line marked as modified. The mark is still there after DrawPolygon,
    // which shows that the call did not take over the new points.
    line.SetPoints({{0, 0}, {5, 5}});
    renderer->FillRect({0, 0, 10, 10}, ColorRGBA{1, 0, 0, 1}, false);
    renderer->DrawFilledRect({0, 0, 10, 10}, ColorRGBA{1, 0, 0, 1}, ColorRGBA{0, 1, 0, 1}, 1);
    renderer->DrawPolygon(line, ColorRGBA{1, 0, 0, 1}, {0, 0}, {1, 1}, true);
    // A null bitmap is accepted, since nothing is drawn from it.
    renderer->DrawBitmap(nullptr, {0, 0, 10, 10}, 9);
    EXPECT_TRUE(line.IsModified()) << "nothing cached, nothing taken";
    EXPECT_EQ(renderer->CopyFromRenderContext(context, {0, 0}, {0, 0, 5, 5}), E_NOTIMPL);
    EXPECT_EQ(renderer->ScrollRenderContext(context, {0, -10}), E_NOTIMPL);
    EXPECT_EQ(renderer->RenderFinish(context), S_OK);
}

TEST(D3D9Renderer, MeasuresNothingAndWritesZeroMetrics)
{
    RCPtr<LRenderer> renderer = LRenderer::Create(2, {}, nullptr);
    // The start values are all nonzero, so the zeros checked below prove that the call wrote each
    // output and did not just return S_OK.
    int32_t height = 17, ascent = -12, descent = 5;
    EXPECT_EQ(renderer->GetFontMetrics(RendererTests::NoFont(), height, ascent, descent), S_OK);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(ascent, 0);
    EXPECT_EQ(descent, 0);
    // Filled in beforehand for the same reason: MeasureText must overwrite all four values, even
    // for text that is not empty.
    RectT<float> bounds{1, 2, 3, 4};
    renderer->MeasureText(bounds, u"text", RendererTests::NoFont());
    EXPECT_EQ(bounds, (RectT<float>{0, 0, 0, 0}));
}
}
