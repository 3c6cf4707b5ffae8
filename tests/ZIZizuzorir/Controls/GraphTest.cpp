// The graph of the fixture skin: its skin's sub-controls are not made, "pointTemplate" becomes
// its point template; the polyline through its points as a recording renderer sees it and as
// the screen shows it; moving a child tells the listeners; each graph anchors its vertices by
// its own template; a child without a descriptor is given a clone of the template.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Controls/Graph.h"
#include "tests/ZIZizuzorir/Controls/AuxScene.h"
#include "tests/support/Gui/RecordingRenderer.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

// Writes down the parameter objects of what it hears.
class Heard : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        payloads.push_back(notification->GetParameter());
    }
    std::vector<RCPtr<LRefCountedObject>> payloads;
};

RCPtr<LLayoutDescriptor> LayoutAt(double x, double y, double size, float anchor = 0)
{
    RCPtr<LLayoutDescriptor> layout = new LLayoutDescriptor;
    const double at[2] = {x, y};
    for (int axis = 0; axis < 2; ++axis)
    {
        layout->mAxes[axis].position = {anchor, kPositionClient, {}, 0, at[axis], false};
        layout->mAxes[axis].size = {kSizeSelf, {}, 0, size};
    }
    return layout;
}

class GraphTest : public AuxScene
{
protected:
    void SetUp() override
    {
        AuxScene::SetUp();
        graph = Get<LGraph>("graph");
        ASSERT_TRUE(graph);
    }

    // A child of the graph 6 by 6 at (x, y), added to its points.
    RCPtr<LControl> AddPoint(LGraph& to, const char16_t* name, double x, double y)
    {
        RCPtr<LControl> point(new LControl(RCPtr<LControl>(&to), StringW(name)));
        point->SetLayout(LayoutAt(x, y, 6));
        point->UpdateLayoutRect();
        to.AddPoint(point);
        return point;
    }
    std::vector<RenderCall> Lines(LGraph& of)
    {
        RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
        of.DrawOverlay(renderer);
        return renderer->Take("DrawLine");
    }

    RCPtr<LGraph> graph;
};

TEST_F(GraphTest, TheSkinsSubControlsAreNotMadeAndTheTemplateIsKept)
{
    EXPECT_EQ(graph->GetChildren().GetCount(), 0u) << "neither \"pointTemplate\" nor \"marker\"";
    ASSERT_TRUE(graph->GetPointTemplate());
    EXPECT_EQ(graph->GetPointTemplate()->GetControlName(), StringW(u"pointTemplate"));
}

TEST_F(GraphTest, AChildWithoutADescriptorTakesACloneOfTheTemplateAndStaysWhereItIs)
{
    RCPtr<LControl> point(new LControl(RCPtr<LControl>(graph), StringW(u"point")));
    point->SetLayout(LayoutAt(40, 20, 8));
    point->UpdateLayoutRect();
    ASSERT_GE(graph->ApplyChildDescriptor(point, nullptr), 0);

    const RCPtr<LControlDescriptor>& given = point->GetDescriptor();
    ASSERT_TRUE(given);
    EXPECT_NE(given.Get(), graph->GetPointTemplate().Get()) << "a clone";
    EXPECT_EQ(given->GetControlName(), StringW(u"pointTemplate"));
    EXPECT_EQ(point->GetRect(), (RectT<double>{40, 20, 8, 8}));
    EXPECT_EQ(graph->GetPointTemplate()->mLayout->mAxes[0].size.absOffset, 6) << "the template keeps its layout";
    // The template's black look on the graph's white.
    Image shot = Shot();
    const RectT<double> at = graph->GetRect();
    EXPECT_TRUE(RegionIsColor(shot, {int(at.x) + 40, int(at.y) + 20, int(at.x) + 48, int(at.y) + 28}, kBlack));
    EXPECT_TRUE(RegionIsColor(shot, {int(at.x) + 50, int(at.y) + 20, int(at.x) + 60, int(at.y) + 28}, kWhite));
}

TEST_F(GraphTest, ThreePointsGiveTwoSegmentsFromTheTemplatesAnchor)
{
    AddPoint(*graph, u"p0", 10, 10);
    EXPECT_TRUE(Lines(*graph).empty()) << "one point";
    AddPoint(*graph, u"p1", 70, 10);
    AddPoint(*graph, u"p2", 70, 50);
    std::vector<RenderCall> lines = Lines(*graph);
    ASSERT_EQ(lines.size(), 2u);
    // The template is 6 by 6 and anchored at its centre: 3 into each point.
    EXPECT_EQ(lines[0].Point, (PointT<double>{13, 13}));
    EXPECT_EQ(lines[0].Other, (PointT<double>{73, 13}));
    EXPECT_EQ(lines[1].Point, (PointT<double>{73, 13}));
    EXPECT_EQ(lines[1].Other, (PointT<double>{73, 53}));
    for (const RenderCall& line : lines)
    {
        EXPECT_EQ(line.Width, 1.0f);
        EXPECT_EQ(line.Color.alpha, 1.0f);
        EXPECT_EQ(line.Color.red + line.Color.green + line.Color.blue, 0.0f);
    }

    // On the screen: black lines on the graph's white, each pixel within one of the line.
    Image shot = Shot();
    const RectT<double> at = graph->GetRect();
    Image drawn = Image::Filled(int(at.width), int(at.height), kWhite);
    for (int y = 0; y < drawn.Height; ++y)
        for (int x = 0; x < drawn.Width; ++x)
            drawn.At(x, y) = shot.At(int(at.x) + x, int(at.y) + y);
    Image expected = Image::Filled(drawn.Width, drawn.Height, kWhite);
    expected.Fill({13, 13, 74, 14}, kBlack);
    expected.Fill({73, 13, 74, 54}, kBlack);
    EXPECT_TRUE(EqualWithinEdgeTolerance(drawn, expected));
}

TEST_F(GraphTest, MovingAnyChildTellsTheListenersAndRepaints)
{
    RCPtr<Heard> heard(new Heard);
    heard->Register(graph, u"NID_GRAPH_POINT_MOVED", 0);
    RCPtr<LControl> first = AddPoint(*graph, u"p0", 10, 10);
    AddPoint(*graph, u"p1", 70, 10);
    RCPtr<LControl> loose(new LControl(RCPtr<LControl>(graph), StringW(u"loose")));
    loose->SetLayout(LayoutAt(0, 0, 4));
    loose->UpdateLayoutRect();
    heard->payloads.clear();

    LayoutPosition position;
    LayoutSize size;
    first->GetPlacement(1, position, size);
    position.absOffset = 40;
    first->SetPlacement(1, position, size);
    loose->GetPlacement(0, position, size);
    position.absOffset = 30;
    loose->SetPlacement(0, position, size);
    ASSERT_EQ(heard->payloads.size(), 2u);
    EXPECT_EQ(heard->payloads[0].Get(), static_cast<LRefCountedObject*>(first.Get()));
    EXPECT_EQ(heard->payloads[1].Get(), static_cast<LRefCountedObject*>(loose.Get()));
    // The slanted line from (13, 43) to (73, 13) now: its middle is inked, the old line's not.
    Image shot = Shot();
    const RectT<double> at = graph->GetRect();
    auto dark = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if ((shot.At(int(at.x) + x, int(at.y) + y + dy) & 0xFFu) < 0x80u)
                return true;
        return false;
    };
    EXPECT_TRUE(dark(43, 28));
    EXPECT_FALSE(dark(43, 13));
    heard->UnregisterAll();
}

TEST_F(GraphTest, EachGraphAnchorsItsVerticesByItsOwnTemplate)
{
    AddPoint(*graph, u"p0", 10, 10);
    AddPoint(*graph, u"p1", 70, 10);
    ASSERT_EQ(Lines(*graph).at(0).Point, (PointT<double>{13, 13}));

    RCPtr<LGraph> other(new LGraph(top, StringW(u"other")));
    other->SetLayout(LayoutAt(0, 100, 90));
    other->UpdateLayoutRect();
    // A template of its own, 10 by 10 and anchored at its far edges.
    RCPtr<LControlDescriptor> pointTemplate = graph->GetPointTemplate()->Clone(StringW());
    pointTemplate->SetLayoutDescriptor(LayoutAt(0, 0, 10, 1.0f));
    ASSERT_EQ(other->ApplyChildDescriptor(nullptr, pointTemplate), S_OK);
    EXPECT_EQ(other->ApplyChildDescriptor(nullptr, graph->GetPointTemplate()->Clone(StringW(u"marker"))), E_FAIL);
    AddPoint(*other, u"q0", 10, 10);
    AddPoint(*other, u"q1", 20, 10);
    EXPECT_EQ(Lines(*other).at(0).Point, (PointT<double>{20, 20})) << "a far-edge anchor of 10";
    EXPECT_EQ(Lines(*graph).at(0).Point, (PointT<double>{13, 13}));
    other->Close();
}
}
