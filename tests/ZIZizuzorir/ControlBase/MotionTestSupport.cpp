/*
 * Gives tests of idle steps and dragging a small control tree on a virtual clock. Building a
 * MotionTree switches the platform to virtual time before it makes the application, the window and
 * the top control; tests then add children and move time on with Step, which advances the clock
 * before it sends the window one idle notification. MoveTo and Fling stamp the application's
 * current tick into the control, so the clock must be moved between calls for time to pass. The
 * drop hooks append readable lines to `drops`.
 */
#include "tests/ZIZizuzorir/ControlBase/MotionTestSupport.h"

#include "Platform/Core/WaitClock.h"

namespace ControlTest
{
HCURSOR NamedCursorApplication::GetNamedCursor(const WCHAR* name)
{
    size_t index = 0;
    while (index < mNames.size() && mNames[index] != VX::StringW(name))
        ++index;
    if (index == mNames.size())
        mNames.push_back(name);
    // Handles are positions plus one, so that null stays free for "no cursor": the first name gets
    // 1, a second name 2, and the first name asked again gets 1.
    return reinterpret_cast<HCURSOR>(index + 1);
}

std::string NamedCursorApplication::CursorName(HCURSOR cursor) const
{
    size_t index = reinterpret_cast<size_t>(cursor);
    return index == 0 || index > mNames.size() ? "none" : Narrow(mNames[index - 1]);
}

MotionControl::MotionControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name)
{
    AddLook(new ProbeLook);
    SetLookWeight(0, 1.0f, false);
}

void MotionControl::UpdateConditions(const RCPtr<VX::LConditionsParam>& record)
{
    // Acts on the change only; later records with dragging in both fields leave the mode alone.
    if ((record->current & VX::kLeftDragging) && !(record->previous & VX::kLeftDragging))
        SetDragMode(dragMode, dragFlags);
}

void MotionControl::MoveTo(VX::PointT<int32_t> point)
{
    mLatestMoveTime = VX::LFrameworkApp::GetInstance()->GetTimeMilliseconds();
    UpdateDrag(VX::LPointWithModifiersParam::Create(point, 0, 0));
    mLastMoveTime = mLatestMoveTime;
}

void MotionControl::Fling(int32_t axis, double speed, double maximum)
{
    mFlingReleaseTime = VX::LFrameworkApp::GetInstance()->GetTimeMilliseconds();
    StartSmoothScroll(axis, speed, maximum, 0.0, nullptr);
    mSmoothScroll[axis].decelerating = true;
}

void MotionControl::OnDragEnter(const RCPtr<VX::LControl>& dragged)
{
    drops.push_back("enter " + Narrow(dragged->GetName()));
}

void MotionControl::OnDragOver(const RCPtr<VX::LControl>& dragged, const VX::PointT<double>& windowPoint)
{
    drops.push_back("over " + Narrow(dragged->GetName()) + " at " + std::to_string(int(windowPoint.x)) + "," +
                    std::to_string(int(windowPoint.y)));
}

void MotionControl::OnDragLeave(const RCPtr<VX::LControl>& dragged)
{
    drops.push_back("leave " + Narrow(dragged->GetName()));
}

HRESULT MotionControl::OnDrop(const RCPtr<VX::LControl>& dragged)
{
    drops.push_back("drop " + Narrow(dragged->GetName()));
    return S_OK;
}

MotionTree::MotionTree(uint32_t clockStart)
{
    Platform::UseVirtualTime();
    Platform::AdvanceVirtualTime(clockStart);
    app = new NamedCursorApplication;
    services.active = true;
    services.size = {300, 200};
    // The window keeps working over `services`, which is declared before it and so is destroyed
    // after it.
    window = new VX::LRootWindow(nullptr, &services);
    top = new MotionControl(nullptr, u"top");
    window->SetRootControl(top);
    top->SetCreated();
}

MotionTree::~MotionTree()
{
    window->ReleaseInternalReferences();
}

RCPtr<MotionControl> MotionTree::Add(const RCPtr<VX::LControl>& parent, const VX::StringW& name, VX::RectT<double> rect)
{
    RCPtr<MotionControl> control(new MotionControl(parent, name));
    LayOut(control, rect);
    control->SetCreated();
    return control;
}

void MotionTree::Idle()
{
    window->Distribute(VX::LNotification::Create(u"NID_IDLE", nullptr));
}

void MotionTree::Step(uint32_t milliseconds)
{
    Platform::AdvanceVirtualTime(milliseconds);
    Idle();
}
}
