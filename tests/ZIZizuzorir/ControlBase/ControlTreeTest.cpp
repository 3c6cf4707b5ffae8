// A whole tree's life: built with handlers, idle requests, menu-item updaters and value
// listeners; changed, with every notification in order and with its payload; closed and
// released with nothing left behind.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;
using Log = std::vector<std::string>;

// The top fills its window; the panel fills the top's client area; the items lie in the panel.
struct Tree
{
    Tree()
    {
        window->SetDistributor(window);
        top->AddLook(new ProbeLook({5, 5, 5, 5}));
        for (ProbeControl* filling : {top.Get(), panel.Get()})
        {
            RCPtr<VX::LLayoutDescriptor> fill(new VX::LLayoutDescriptor);
            for (auto& axis : fill->mAxes)
                axis.size = {VX::kSizeClient, {}, 1.0f, 0};
            filling->SetLayout(fill);
        }
        panel->AddLook(new ProbeLook({0, 10, 0, 0}));
        LayOut(first, {0, 0, 40, 20});
        LayOut(second, {0, 30, 40, 20}, /*dockedX*/ false, /*dockedY*/ true);
        for (ProbeControl* control : {top.Get(), panel.Get(), first.Get(), second.Get()})
            control->SetCreated();

        RCPtr<VX::LMenuItemUpdater> updater = first->GetMenuItemUpdater();
        panel->GetMenuItemUpdater();
        for (auto [item, extra] : {std::pair{first, 1}, {second, 2}})
            panel->GetHandlers()->RegisterHandler(ProbeControl::NoteHandler(), extra, item, u"NID_VALUE_CHANGE", 0);
        top->GetHandlers()->RegisterHandler(ProbeControl::NoteHandler(), 0, panel, u"NID_SCROLL_OFFSET_CHANGE", 0);
        listener->Register(first, u"NID_VALUE_CHANGE", 0);
        first->EnableIdleNotification(); // before the tree has a window
        top->SetControlWindow(window);
        second->EnableIdleNotification();
    }

    RCPtr<VX::LRootWindow> window{new VX::LRootWindow};
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> panel = MakeControl(top, u"panel");
    RCPtr<ProbeControl> first = MakeControl(panel, u"first");
    RCPtr<ProbeControl> second = MakeControl(panel, u"second");
    RCPtr<Listener> listener{new Listener};
};

Log Take(Log& log)
{
    Log taken;
    taken.swap(log);
    return taken;
}

TEST(ControlTree, BuiltChangedClosedAndReleasedWhole)
{
    {
        Tree tree;
        tree.first->SetValue(0.5);
        tree.second->SetValue(2);
        tree.first->SetValue(0.5);
        EXPECT_EQ(Take(tree.panel->log), (Log{"panel NID_VALUE_CHANGE 1 ValueParam = 0.500000",
                                              "panel NID_VALUE_CHANGE 2 ValueParam = 1.000000"}));
        EXPECT_EQ(tree.listener->Take(), Log{"first NID_VALUE_CHANGE ValueParam = 0.500000"});

        tree.panel->SetScrollOffset({0, 7.4});
        EXPECT_EQ(Take(tree.top->log), Log{"top NID_SCROLL_OFFSET_CHANGE 0"});
        EXPECT_EQ(tree.first->GetRect().y, 0);
        EXPECT_EQ(tree.second->GetRect().y, 37); // docked: it keeps its place in the visible area

        // The window takes a new size: the top follows it, the panel the top's client area.
        tree.window->SetWindowRect({0, 0, 300, 200});
        tree.top->WindowSized({300, 200});
        EXPECT_EQ(tree.top->GetRect().width, 300);
        EXPECT_EQ(Take(tree.top->log), Log{"top sized 300x200"});
        EXPECT_EQ(Take(tree.panel->log), Log{"panel sized 300x200"});
        EXPECT_EQ(tree.panel->GetRect().width, 290);
        EXPECT_EQ(tree.panel->GetRect().height, 190);
        EXPECT_EQ(Take(tree.first->log), Log{"first sized 290x190"});
        EXPECT_EQ(Take(tree.second->log), Log{"second sized 290x190"});

        tree.window->Distribute(VX::LNotification::Create(u"NID_IDLE", nullptr));
        EXPECT_EQ(Take(tree.second->log), Log{"second idle"});
        EXPECT_EQ(Take(tree.first->log), Log{"first idle"});

        // The items first, while the tree still has its window to withdraw their requests from.
        EXPECT_EQ(tree.first->Close(), S_OK);
        EXPECT_EQ(tree.second->Close(), S_OK);
        EXPECT_FALSE(tree.window->IsClientRegistered(tree.first));
        EXPECT_FALSE(tree.window->IsClientRegistered(tree.second));
        EXPECT_EQ(tree.top->Close(), S_OK);
        EXPECT_FALSE(tree.top->GetControlWindow());
        EXPECT_EQ(Take(tree.top->log), Log{"top closing"});
        EXPECT_EQ(Take(tree.panel->log), (Log{"removed first at 0", "removed second at 0", "panel closing"}));
        tree.listener->UnregisterAll();
    }
    EXPECT_EQ(ProbeControl::live, 0);
    EXPECT_EQ(ProbeLook::live, 0);
}

TEST(ControlTree, ReleasedWholeWithoutClosing)
{
    {
        Tree tree;
        tree.first->SetValue(1);
        tree.panel->log.clear();
    }
    EXPECT_EQ(ProbeControl::live, 0);
    EXPECT_EQ(ProbeLook::live, 0);
}
}
