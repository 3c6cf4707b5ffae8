/*
 * Builds descriptor trees for scrolling controls and turns them into live ones. Small helpers fill
 * layout records, from which a bar is put together with a channel and thumb nested in it, and a
 * view takes such bars beside its content child. The application object registers the framework's
 * types and makes the top control in its constructor, so a description passed to Make finds both a
 * create function and a parent. The counter is separate: it registers with a distributor and
 * tallies what arrives.
 */
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include "ZIZizuzorir/Application/ControlTypes.h"

namespace ScrollingTests
{
namespace
{
LayoutPosition Docked(int32_t reference, float relOffset, double absOffset)
{
    LayoutPosition position;
    position.reference = reference;
    position.relOffset = relOffset;
    position.absOffset = absOffset;
    position.docked = true;
    return position;
}

// The size refers to the control itself, so the absolute offset alone carries the extent;
// relOffset keeps its default.
LayoutSize Fixed(double size)
{
    LayoutSize fixed;
    fixed.reference = kSizeSelf;
    fixed.absOffset = size;
    return fixed;
}

// The whole client extent minus `less` pixels: for a client 100 wide, 16 gives 84 and 0 gives the
// full 100.
LayoutSize OfClient(double less)
{
    LayoutSize size;
    size.reference = kSizeClient;
    size.relOffset = 1;
    size.absOffset = -less;
    return size;
}
}

// The class name set here is what Make later looks up in the factory, so it decides which control
// type comes out.
RCPtr<LControlDescriptor> DescribeAs(const char16_t* type, const char16_t* name, RectT<double> rect)
{
    RCPtr<LControlDescriptor> descriptor = Describe(name, rect);
    descriptor->SetClassName(type);
    return descriptor;
}

namespace
{
// The channel filling the bar and the thumb at its start.
void AddChannel(const RCPtr<LControlDescriptor>& bar, int32_t axis, double thumbThickness, uint32_t channelColor = 0,
                uint32_t thumbColor = 0)
{
    RCPtr<LControlDescriptor> channel = DescribeAs(u"Test.Step", u"channel", {});
    channel->mLayout->mAxes[0].size = OfClient(0);
    channel->mLayout->mAxes[1].size = OfClient(0);
    RCPtr<LControlDescriptor> thumb = DescribeAs(u"Framework.Button", u"thumb", {0, 0, 10, 10});
    // A vertical bar (axis 1) fixes mAxes[0], the thumb's width. Along the bar the thumb keeps the
    // 10 pixels of its rectangle.
    thumb->mLayout->mAxes[axis == 1 ? 0 : 1].size = Fixed(thumbThickness);
    if (channelColor)
        SetLooks(channel, {SolidLook(channelColor)});
    if (thumbColor)
        SetLooks(thumb, {SolidLook(thumbColor)});
    AddChild(channel, thumb);
    AddChild(bar, channel);
}
}

RCPtr<LControlDescriptor> DescribeBar(const char16_t* name, int32_t axis, double thumbThickness, uint32_t channelColor,
                                      uint32_t thumbColor)
{
    RCPtr<LControlDescriptor> bar = DescribeAs(u"Framework.ScrollBar", name, {});
    // mAxes[0] is horizontal and mAxes[1] vertical, so a vertical bar is thick along index 0 and
    // long along index 1.
    LayoutAxis& across = bar->mLayout->mAxes[axis == 1 ? 0 : 1];
    LayoutAxis& along = bar->mLayout->mAxes[axis == 1 ? 1 : 0];
    // Starts at the parent's far edge and steps back by the thickness: in a parent 120 wide the
    // bar begins at 104.
    across.position = Docked(kPositionParent, 1, -kBarThickness);
    across.size = Fixed(kBarThickness);
    along.position = Docked(kPositionParent, 0, 0);
    along.size.reference = kSizeParent;
    along.size.relOffset = 1;
    // A horizontal bar leaves the corner free whether or not a vertical one exists: 120 - 16 = 104
    // long.
    along.size.absOffset = axis == 1 ? 0 : -kBarThickness;
    AddChannel(bar, axis, thumbThickness, channelColor, thumbColor);
    // A control draws its children through its looks.
    if (channelColor)
        SetLooks(bar, {SolidLook(channelColor)});
    return bar;
}

RCPtr<LControlDescriptor> DescribeLoneBar(int32_t axis, double length, double thumbThickness)
{
    // Maps a place and a length along the bar to a rectangle. With axis 0 and length 200, the
    // arrow at the end is {200, 0, 0, 16}: no length, so nothing of it covers the channel.
    auto along = [axis](double at, double size) {
        return axis == 1 ? RectT<double>{0, at, kBarThickness, size} : RectT<double>{at, 0, size, kBarThickness};
    };
    RCPtr<LControlDescriptor> bar = DescribeAs(u"Framework.ScrollBar", u"bar", along(0, length));
    AddChannel(bar, axis, thumbThickness);
    if (axis == 0)
    {
        // Only the arrows tell a bar that it lies across.
        AddChild(bar, DescribeAs(u"Framework.Button", u"dec", along(0, 0)));
        AddChild(bar, DescribeAs(u"Framework.Button", u"inc", along(length, 0)));
    }
    return bar;
}

RCPtr<LControlDescriptor> DescribeView(PointT<double> size, bool hBar, bool vBar, PointT<double> content,
                                       const char16_t* type)
{
    RCPtr<LControlDescriptor> view = DescribeAs(type, u"view", {0, 0, size.x, size.y});
    AddChild(view, Describe(u"content", {0, 0, content.x, content.y}));
    if (hBar)
        AddChild(view, DescribeBar(u"hBar", 0));
    if (vBar)
        AddChild(view, DescribeBar(u"vBar", 1));
    return view;
}

ControlsApplication::ControlsApplication()
{
    StringArrayT classNames;
    RegisterControlTypes(*factory, FrameworkControlTypes(), classNames);
    top = LControl::Create<StepControl>(nullptr, Describe(u"top", {0, 0, 400, 300}));
    // A top-level control takes its size from a window; these tests have none.
    top->SetLayoutRect({0, 0}, {400, 300});
}

// Returns null when the factory gives no create function for the class name, so a test should
// assert the result before using it.
RCPtr<LControl> ControlsApplication::Make(const RCPtr<LControlDescriptor>& descriptor)
{
    LControlFactory::CreateFunction create = nullptr;
    factory->GetControlCreateFunction(descriptor->GetClassName(), create);
    return create ? create(top, descriptor) : nullptr;
}

RCPtr<NotificationCounter> NotificationCounter::Listen(const RCPtr<LNotificationDistributor>& sender, const WCHAR* name)
{
    RCPtr<NotificationCounter> counter(new NotificationCounter);
    counter->Register(sender, name, 0);
    return counter;
}

// The count goes up before the callback runs, so onReceive already sees the present notification
// counted.
void NotificationCounter::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                              const RCPtr<LNotification>& notification)
{
    ++count;
    if (onReceive)
        onReceive(notification->GetParameter());
}
}
