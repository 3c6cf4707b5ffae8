#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <algorithm>

namespace ControlTest
{
int ProbeLook::live = 0;
int ProbeControl::live = 0;

// Keeps only the low byte of each character, which is enough for ASCII names; U+0141, for one,
// would come out as "A".
std::string Narrow(const VX::StringW& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out += char(text.GetString()[i]);
    return out;
}

ProbeLook::ProbeLook(VX::RectT<int32_t> inset, bool withText) : inset(inset)
{
    ++live;
    if (withText)
        text = new VX::LFontText;
}

bool ProbeLook::SetSize(VX::PointT<int32_t> newSize)
{
    size = newSize;
    if (text)
    {
        // Each edge is a share of the size plus a pixel offset. With a size of 100, a left edge of
        // 0 plus 5 and a right edge of 1 minus 5, the width is 100 - 5 - 5 = 90. The result is not
        // clamped, so large offsets can make it negative.
        text->mBoxWidth =
            int32_t(float(size.x) * (textBox.rightRel - textBox.leftRel)) + textBox.rightAbs - textBox.leftAbs;
        text->mBoxHeight =
            int32_t(float(size.y) * (textBox.bottomRel - textBox.topRel)) + textBox.bottomAbs - textBox.topAbs;
        // Lines broken for the old box no longer fit the new one, so they are dropped.
        text->mLines.SetCount(0);
        text->mLineRects.SetCount(0);
    }
    return true;
}

// The inset's width and height hold the right and bottom margins. An inset of {2, 3, 4, 5} in a
// look of 20 by 10 gives {2, 3, 14, 2}; a look smaller than its margins gives a size of 0, never a
// negative one.
VX::RectT<int32_t> ProbeLook::GetClientRect() const
{
    return {inset.x, inset.y, std::max(0, size.x - inset.x - inset.width),
            std::max(0, size.y - inset.y - inset.height)};
}

// False only when the text object already holds this text, in which case its laid-out lines are
// kept. A look without a text object stores nothing and still answers true.
bool ProbeLook::SetText(const VX::StringW& newText)
{
    if (!text)
        return true;
    if (text->mText == newText)
        return false;
    text->mText = newText;
    text->mLines.SetCount(0);
    text->mLineRects.SetCount(0);
    return true;
}

HRESULT ProbeLook::SetBitmap(const RCPtr<VX::LBitmap>& bitmap, int32_t, bool)
{
    if (bitmapCalls)
        bitmapCalls->push_back(name + (bitmap ? " bitmap" : " none"));
    return bitmapResult;
}

ProbeControl::ProbeControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name, bool withLayout)
    : VX::LControl(parent, name)
{
    ++live;
    if (withLayout)
        SetLayout(new VX::LLayoutDescriptor);
}

void ProbeControl::OnChildRemoved(const RCPtr<VX::LControl>& child, int32_t position)
{
    log.push_back("removed " + Narrow(child->GetName()) + " at " + std::to_string(position));
}

void ProbeControl::NotifyClosing()
{
    // Logged before the base call, so whatever that call adds to this control's log comes after
    // it.
    log.push_back(Narrow(mName) + " closing");
    VX::LControl::NotifyClosing();
}

int32_t ProbeControl::WindowSized(VX::PointT<int32_t> size)
{
    log.push_back(Narrow(mName) + " sized " + std::to_string(size.x) + "x" + std::to_string(size.y));
    return VX::LControl::WindowSized(size);
}

int32_t ProbeControl::Note(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& notification,
                           int32_t extra)
{
    // Gives entries such as "name notification 3", followed by the payload's text if there is one.
    std::string entry = Narrow(mName) + " " + Narrow(notification->GetName()) + " " + std::to_string(extra);
    if (notification->GetParameter())
        entry += " " + Narrow(notification->GetParameter()->ToString());
    log.push_back(entry);
    return 1;
}

int32_t ProbeControl::MouseDown(const RCPtr<VX::LMouseButtonParam>& press)
{
    log.push_back(Narrow(mName) + " down at " + std::to_string(press->x) + "," + std::to_string(press->y));
    return 0;
}

StandInWindow::StandInWindow(int32_t width, int32_t height, const RCPtr<VX::LRenderer>& renderer)
    : VX::LRootWindow(renderer)
{
    SetWindowRect({0, 0, width, height});
}

RCPtr<VX::LControl> StandInWindow::GetControlAtPoint(const VX::PointT<int32_t>& windowPoint,
                                                     VX::PointT<int32_t>& localPoint)
{
    // Reset first, so a window without a root answers (0, 0) along with a null control.
    localPoint = {};
    if (!root)
        return nullptr;
    // The search expects a point relative to the root: with the root at x 10.6, rounded to 11, a
    // window x of 30 becomes 19.
    VX::PointT<int32_t> origin = VX::PointT<double>{root->GetRect().x, root->GetRect().y}.Round();
    RCPtr<VX::LControl> found;
    // The smallest value there is, so no level compared with it can be lower.
    int32_t level = INT32_MIN;
    root->GetControlAtPoint(found, {windowPoint.x - origin.x, windowPoint.y - origin.y}, true, localPoint, level);
    return found;
}

std::vector<VX::RectT<int32_t>> StandInWindow::Take()
{
    std::vector<VX::RectT<int32_t>> taken;
    taken.swap(invalidated);
    return taken;
}

RCPtr<StandInWindow> Show(const RCPtr<VX::LControl>& top, int32_t width, int32_t height,
                          const RCPtr<VX::LRenderer>& renderer)
{
    RCPtr<StandInWindow> window(new StandInWindow(width, height, renderer));
    // A plain pointer that does not keep the control alive: the caller has to hold `top` for as
    // long as the window may search it.
    window->root = top.Get();
    top->SetControlWindow(window);
    return window;
}

void SurfaceView::UseSurface(const RCPtr<VX::LRenderer>& renderer, VX::PointT<double> maxSize)
{
    RCPtr<VX::LRenderContextInfo> surface;
    renderer->InitRenderContextInfo({0, 0, 1, 1}, nullptr, /*offscreen*/ true, surface);
    UseOffscreenSurface(surface, maxSize);
}

std::vector<RCPtr<VX::LControl>> PaintTree(const RCPtr<VX::LRenderer>& renderer,
                                           const RCPtr<VX::LRenderContextInfo>& context, const RCPtr<VX::LControl>& top,
                                           const VX::RectList& region)
{
    VX::RCPtrArray<VX::LControl> setAside;
    renderer->RenderStart(context);
    top->Draw(renderer, region, setAside, false);
    std::vector<RCPtr<VX::LControl>> deferred;
    for (uint32_t i = 0; i < setAside.GetCount(); ++i)
        deferred.push_back(*setAside.GetAt(i));
    // Needs a layout on every control set aside. The sort is stable, so controls of equal z order
    // keep the order in which drawing reported them.
    std::stable_sort(deferred.begin(), deferred.end(),
                     [](const auto& a, const auto& b) { return a->GetLayout()->mZOrder < b->GetLayout()->mZOrder; });
    // An unclipped control sets aside its own unclipped children as it draws: they follow it.
    for (size_t i = 0; i < deferred.size(); ++i)
    {
        // Copied, not referenced: the push_back below can move the vector's storage while this
        // control is still in use. The loop reads the size anew each time and so reaches the
        // controls appended on the way; these come after the sort and are drawn in the order they
        // were added.
        RCPtr<VX::LControl> control = deferred[i];
        const RCPtr<VX::LControl>& parent = control->GetParent();
        VX::PointT<double> origin = parent->GetWindowOrigin();
        VX::RectT<double> client = parent->GetLookClientRect(-1);
        // Moves the origin to the parent's scrolled content. A parent at x 40 with its client area
        // at 2 and scrolled by 10 gives 40 + 2 - 10 = 32. PopState has to undo it before the next
        // control, which may have another parent.
        renderer->PushTranslation(
            {origin.x + client.x - parent->GetScrollOffset().x, origin.y + client.y - parent->GetScrollOffset().y});
        VX::RCPtrArray<VX::LControl> below;
        control->Draw(renderer, region, below, true);
        renderer->PopState();
        for (uint32_t k = 0; k < below.GetCount(); ++k)
            deferred.push_back(*below.GetAt(k));
    }
    renderer->RenderFinish(context);
    return deferred;
}

VX::RectList RegionOf(const VX::RectT<int32_t>& rect)
{
    VX::RectList region;
    // EdgeRect takes edges, not a size: {30, 20, 30, 20} becomes 30, 20, 60, 40.
    region.AddRect(VX::EdgeRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
    return region;
}

void Listener::ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                                   const RCPtr<VX::LNotification>& notification)
{
    std::string entry = Narrow(notification->GetName());
    // Only a sender that is a control puts its name in front; for another distributor the entry
    // starts with the notification's name.
    if (auto control = RCPtr<VX::LControl>::Downcast(sender))
        entry = Narrow(control->GetName()) + " " + entry;
    if (notification->GetParameter())
        entry += " " + Narrow(notification->GetParameter()->ToString());
    heard.push_back(entry);
}

std::vector<std::string> Listener::Take()
{
    std::vector<std::string> taken;
    taken.swap(heard);
    return taken;
}

RCPtr<ProbeControl> MakeControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name)
{
    return new ProbeControl(parent, name);
}

void Place(const RCPtr<VX::LControl>& control, VX::RectT<double> rect)
{
    control->SetLayoutRect({rect.x, rect.y}, {rect.width, rect.height});
}
}

namespace ControlTest
{
// Axis 0 is horizontal and axis 1 vertical. The control gets a whole new layout, so a z order or
// visibility set on the old one is lost and has to be set after this call.
void LayOut(const RCPtr<VX::LControl>& control, VX::RectT<double> rect, bool dockedX, bool dockedY)
{
    RCPtr<VX::LLayoutDescriptor> layout(new VX::LLayoutDescriptor);
    layout->mAxes[0].position.absOffset = rect.x;
    layout->mAxes[1].position.absOffset = rect.y;
    layout->mAxes[0].position.docked = dockedX;
    layout->mAxes[1].position.docked = dockedY;
    layout->mAxes[0].size.absOffset = rect.width;
    layout->mAxes[1].size.absOffset = rect.height;
    control->SetLayout(layout);
    control->UpdateLayoutRect();
}
}
