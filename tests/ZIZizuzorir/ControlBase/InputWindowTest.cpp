// Mouse and key input of a control tree in a window on an Xvfb of the test's own, put in as real
// X input (XTest) at controls found by their paths, the virtual clock stepped between events:
// what the listeners hear of presses, moves and releases; a fling of scrolling content; Tab,
// Shift+Tab and Ctrl+Tab walking nested containers and on to a second window; hot keys of the
// window's root control and of the application.
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace TestSupport::Gui;
using ControlTest::Narrow;
using ControlTest::ProbeControl;
using VX::LControl;
using Log = std::vector<std::string>;

// A control that takes mouse input as the base does.
class Node : public ProbeControl
{
public:
    Node(const RCPtr<LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name) {}
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>& press) override { return LControl::MouseDown(press); }
};

// A focusable node in a solid look (0xRRGGBB), laid out at the rectangle when it has a parent.
RCPtr<Node> MakeNode(const RCPtr<LControl>& parent, const VX::StringW& name, VX::RectT<double> rect, uint32_t rgb)
{
    RCPtr<Node> node(new Node(parent, name));
    ControlTest::AddSolidLook(node, rgb);
    if (parent)
        ControlTest::LayOut(node, rect);
    node->SetNotFocusable(false);
    return node;
}

// A node that scrolls its content with the pointer and flings it on a fast release, as a scroll
// view does.
class ScrollingNode : public Node
{
public:
    using Node::Node;
    void UpdateConditions(const RCPtr<VX::LConditionsParam>& record) override
    {
        if (record->current & ~record->previous & VX::kLeftDragging)
            SetDragMode(6, 1);
    }
};

// Writes down the notifications it hears: the name and, of pointer events, the point.
class Heard : public VX::LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&,
                             const RCPtr<VX::LNotification>& notification) override
    {
        std::string entry = Narrow(notification->GetName());
        if (auto point = RCPtr<VX::LPointWithModifiersParam>::Downcast(notification->GetParameter()))
            entry += " " + std::to_string(point->x) + "," + std::to_string(point->y);
        log.push_back(entry);
    }
    Log Take()
    {
        PumpMessages();
        Log taken;
        taken.swap(log);
        return taken;
    }
    Log log;
};

class InputWindow : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new TestApplication;
        app->Start();
        window = TestWindow::Create({100, 100, 420, 260}, u"input", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window);
        // The root holds two boxes of two leaves each and a spot for the mouse; its string table
        // gives the window a hot key.
        root = MakeNode(nullptr, u"root", {}, 0xFFFFFF);
        RCPtr<VX::LControlDescriptor> descriptor(new VX::LControlDescriptor(u"Test.Node", u"root", u"", u"App"));
        descriptor->mStringTable = VX::LStringTable::Create(
            {{u"GHK.NID_WINDOW_SAVE", {{}, {{VX::kLcidEnglish, VX::StringW(u"Ctrl+VKEY_S")}}}}});
        root->InitStringTable(*descriptor);
        window->SetRootControl(root);
        ControlTest::LayOut(root, {0, 0, 320, 160});
        box1 = MakeNode(root, u"box1", {0, 0, 100, 60}, 0x808080);
        a1 = MakeNode(box1, u"a1", {5, 5, 40, 40}, 0xFF0000);
        a2 = MakeNode(box1, u"a2", {55, 5, 40, 40}, 0x00FF00);
        box2 = MakeNode(root, u"box2", {110, 0, 100, 60}, 0x808080);
        b1 = MakeNode(box2, u"b1", {5, 5, 40, 40}, 0x0000FF);
        b2 = MakeNode(box2, u"b2", {55, 5, 40, 40}, 0xFFFF00);
        spot = MakeNode(root, u"spot", {20, 80, 60, 40}, 0xFF8000);
        spot->SetNotFocusable(true);
        ::SetActiveWindow(window->m_hWnd);
        PumpMessages();
        ASSERT_EQ(::GetActiveWindow(), window->m_hWnd);
    }
    void TearDown() override
    {
        for (TestWindow* each : {window, other})
            if (each)
                each->DestroyWindow();
        PumpMessages();
    }

    // The name of the window's focus control ("none" without one).
    std::string Focus(TestWindow* in)
    {
        PumpMessages();
        const RCPtr<LControl>& holder = in->GetRootWindow()->GetFocusControl();
        return holder ? Narrow(holder->GetName()) : "none";
    }
    // A key typed with the modifiers held.
    void Type(ControlInput& input, int key, std::vector<int> modifiers = {})
    {
        for (int modifier : modifiers)
            ASSERT_TRUE(input.Key(modifier, true));
        ASSERT_TRUE(input.Key(key, true));
        ASSERT_TRUE(input.Key(key, false));
        for (auto each = modifiers.rbegin(); each != modifiers.rend(); ++each)
            ASSERT_TRUE(input.Key(*each, false));
    }

    RCPtr<TestApplication> app;
    TestWindow* window = nullptr; // the window objects go with their windows
    TestWindow* other = nullptr;
    RCPtr<Node> root, box1, a1, a2, box2, b1, b2, spot;
};

TEST_F(InputWindow, PressMoveAndReleaseGiveTheirNotificationsAndAClickOrNone)
{
    RCPtr<Heard> heard(new Heard);
    for (const WCHAR* name :
         {u"NID_MOUSE_DOWN", u"NID_MOUSE_MOVE", u"NID_MOUSE_UP", u"NID_LEFT_CLICK", u"NID_RIGHT_CLICK"})
        spot->RegisterClient(heard, name, 0);
    ControlInput input(window->m_hWnd, root, InputRoute::XTest);
    ASSERT_TRUE(input.Move("spot", {10, 10}));
    heard->Take();

    ASSERT_TRUE(input.Click("spot", 1, {10, 10}));
    EXPECT_EQ(heard->Take(), (Log{"NID_MOUSE_DOWN 10,10", "NID_MOUSE_UP 10,10", "NID_LEFT_CLICK 10,10"}));
    EXPECT_FALSE(window->GetRootWindow()->GetCaptureControl());

    // A move of one pixel is first replayed at the press point; without drag mode the release
    // over the control is still a click.
    ASSERT_TRUE(input.Press("spot", 1, {10, 10}));
    ASSERT_TRUE(input.Move("spot", {11, 10}));
    EXPECT_EQ(spot->GetConditions() & 0x3F0, VX::kLeftDragging);
    ASSERT_TRUE(input.Release("spot", 1, {11, 10}));
    EXPECT_EQ(heard->Take(), (Log{"NID_MOUSE_DOWN 10,10", "NID_MOUSE_MOVE 10,10", "NID_MOUSE_MOVE 11,10",
                                  "NID_MOUSE_UP 11,10", "NID_LEFT_CLICK 11,10"}));

    // Pressed inside, released outside: the release still comes, as no click.
    ASSERT_TRUE(input.Press("spot", 4, {10, 10}));
    heard->Take();
    ASSERT_TRUE(input.Move("box1/a1"));
    ASSERT_TRUE(input.Release("box1/a1", 4));
    Log log = heard->Take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"NID_MOUSE_MOVE 5,-55", "NID_MOUSE_UP 5,-55"}))
        << "no click after the release";
    EXPECT_FALSE(window->GetRootWindow()->GetCaptureControl());
    spot->UnregisterClientAll(heard);
}

// The fling from an application tick of 0 and from one just before the tick's 32-bit wrap.
class InputWindowFling : public InputWindow, public testing::WithParamInterface<uint32_t>
{
protected:
    // Moves the clock on to the tick, reading the application's time on the way in steps it
    // counts forwards (at most half the tick's range).
    void StartAt(uint32_t tick)
    {
        while (timeGetTime() != tick)
        {
            Platform::AdvanceVirtualTime(std::min<uint32_t>(tick - timeGetTime(), 0x40000000u));
            app->GetTime();
        }
    }
};

TEST_P(InputWindowFling, AFastDragOfScrollingContentFlingsItOnThenItSlowsDownToAStop)
{
    StartAt(GetParam());
    RCPtr<ScrollingNode> view(new ScrollingNode(root, u"view"));
    ControlTest::AddSolidLook(view, 0x4080C0);
    ControlTest::LayOut(view, {220, 70, 90, 80});
    view->SetCreated(); // it hears the window's idle passes
    ControlInput input(window->m_hWnd, root, InputRoute::XTest);
    ASSERT_TRUE(input.Press("view", 1, {80, 40}));
    for (int32_t x : {60, 40, 20}) // 20 units every 10 ms: 2000 units per second
    {
        input.Step(10);
        ASSERT_TRUE(input.Move("view", {x, 40}));
    }
    EXPECT_EQ(view->GetScrollOffset().x, 60) << "the content followed the pointer";
    EXPECT_EQ(view->GetDragVelocity().x, 2000.0);
    ASSERT_TRUE(input.Release("view", 1, {20, 40}));
    ASSERT_TRUE(view->IsSmoothScrolling(0));

    // Full speed for a second after the release, then 1000 units per second less each second.
    input.Step(990);
    EXPECT_EQ(view->GetSmoothScrollSpeed(0), 2000.0);
    EXPECT_NEAR(view->GetScrollOffset().x, 60 + 2000 * 0.99, 40);
    int32_t ticks = 990;
    while (view->IsSmoothScrolling(0) && ticks < 5000)
    {
        input.Step(10);
        ticks += 10;
    }
    // The idle passes come with the window's messages, at most a redraw period (33 ms) apart.
    EXPECT_NEAR(ticks, 3000, 70) << "stopped when the speed would have crossed 0";
    EXPECT_NEAR(view->GetScrollOffset().x, 60 + 2000 * 1 + 2000 * 2 / 2, 150);
    double stopped = view->GetScrollOffset().x;
    input.Step(500);
    EXPECT_EQ(view->GetScrollOffset().x, stopped);
}

// The release comes about 30 ticks before the wrap; the slowing down runs across it.
INSTANTIATE_TEST_SUITE_P(Clock, InputWindowFling, testing::Values(0u, 0xFFFFFFFFu - 60));

TEST_F(InputWindow, TabShiftTabAndCtrlTabWalkTheContainersAndThePressedControlTakesTheFocus)
{
    ControlInput input(window->m_hWnd, root, InputRoute::XTest);
    ASSERT_TRUE(input.Click("box1/a1"));
    ASSERT_EQ(Focus(window), "a1");
    const struct
    {
        int key;
        std::vector<int> modifiers;
        const char* holder;
    } steps[] = {
        {VK_TAB, {}, "a2"},
        {VK_TAB, {}, "a1"}, // plain Tab stays in its container
        {VK_TAB, {VK_SHIFT}, "a2"},
        {VK_TAB, {VK_CONTROL}, "b1"}, // the next container
        {VK_TAB, {}, "b2"},
        {VK_TAB, {VK_CONTROL}, "a1"},           // from the last one through the window to the first
        {VK_TAB, {VK_CONTROL, VK_SHIFT}, "b2"}, // backwards: the last container's last control
    };
    for (const auto& step : steps)
    {
        Type(input, step.key, step.modifiers);
        EXPECT_EQ(Focus(window), step.holder);
    }
}

TEST_F(InputWindow, TabPastTheLastControlActivatesTheOtherWindow)
{
    other = TestWindow::Create({500, 100, 600, 200}, u"other", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(other);
    RCPtr<Node> lone = MakeNode(nullptr, u"lone", {}, 0x00FFFF);
    other->SetRootControl(lone);
    ControlTest::LayOut(lone, {0, 0, 100, 100});
    ::SetActiveWindow(window->m_hWnd);
    PumpMessages();
    ControlInput input(window->m_hWnd, root, InputRoute::XTest);
    ASSERT_TRUE(input.Click("box2/b2"));
    ASSERT_EQ(Focus(window), "b2");

    Type(input, VK_TAB, {VK_CONTROL});
    EXPECT_EQ(::GetActiveWindow(), other->m_hWnd) << "past the last container";
    EXPECT_EQ(Focus(other), "lone");
    // The other window's only control is its top: a plain Tab leaves it.
    Type(input, VK_TAB);
    EXPECT_EQ(::GetActiveWindow(), window->m_hWnd);
    EXPECT_EQ(Focus(window), "b2") << "the window's focus came back";
}

TEST_F(InputWindow, AHotKeyFiresTheWindowsBindingBeforeTheApplications)
{
    app->GetHotKeyManager()->hotKeyMap.AddBinding(VX::KeyCode::FromString(u"Ctrl+VKEY_S"), u"NID_APP_SAVE");
    app->GetHotKeyManager()->hotKeyMap.AddBinding(VX::KeyCode::FromString(u"VKEY_F6"), u"NID_APP_ONLY");
    RCPtr<Heard> heard(new Heard);
    for (const WCHAR* name : {u"NID_WINDOW_SAVE", u"NID_APP_SAVE", u"NID_APP_ONLY"})
    {
        window->GetRootWindow()->RegisterClient(heard, name, 0);
        VX::GetApplicationNotificationCenter()->RegisterClient(heard, name, 0);
    }
    ControlInput input(window->m_hWnd, root, InputRoute::XTest);
    ASSERT_TRUE(input.Click("box2/b1"));
    ASSERT_EQ(Focus(window), "b1");

    Type(input, 'S', {VK_CONTROL});
    EXPECT_EQ(heard->Take(), (Log{"NID_WINDOW_SAVE"}));
    Type(input, VK_F1 + 5); // F6
    EXPECT_EQ(heard->Take(), (Log{"NID_APP_ONLY"}));
    window->GetRootWindow()->UnregisterClientAll(heard);
    VX::GetApplicationNotificationCenter()->UnregisterClientAll(heard);
}
}
