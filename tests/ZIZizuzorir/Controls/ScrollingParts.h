#pragma once
// Descriptors of the framework's scrolling controls for tests: a scroll view with its bars,
// each bar a channel holding a thumb (stand-in controls, as any control may serve), and
// content of a given size; an application whose factory knows the framework's types.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"
#include "ZIZizuzorir/Controls/ScrollView.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include <functional>

namespace ScrollingTests
{
using namespace VX;
using namespace SkinnedTests;

// How thick the bars are across.
constexpr double kBarThickness = 16;

// A descriptor of the type at the rectangle of its parent's client area.
RCPtr<LControlDescriptor> DescribeAs(const char16_t* type, const char16_t* name, RectT<double> rect);
// A bar that fills its parent's far edge across `axis` (1: vertical, at the right; 0:
// horizontal, at the bottom, stopping short of the vertical bar), docked on both axes, with a
// channel filling it and a thumb `thumbThickness` thick in the channel. Bar and channel, and the
// thumb, have solid looks of the colours when these are not 0.
RCPtr<LControlDescriptor> DescribeBar(const char16_t* name, int32_t axis, double thumbThickness = kBarThickness,
                                      uint32_t channelColor = 0, uint32_t thumbColor = 0);
// A stand-alone bar of `length` along the axis, its channel filling it; a horizontal one has
// empty arrows at its ends.
RCPtr<LControlDescriptor> DescribeLoneBar(int32_t axis, double length, double thumbThickness = kBarThickness);
// A scroll view of the size with the bars asked for and a stand-in child "content" of
// `content` pixels at its client origin.
RCPtr<LControlDescriptor> DescribeView(PointT<double> size, bool hBar, bool vBar, PointT<double> content,
                                       const char16_t* type = u"Framework.ScrollView");

// A skinned application whose factory registers the framework's control types, and a parent
// for the controls a test makes.
class ControlsApplication : public SkinnedApplication
{
public:
    ControlsApplication();
    // A control of the descriptor under a stand-in 400 by 300 top control.
    RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptor);

    RCPtr<LControl> top;
};

// A receiver counting the notifications of one name from one distributor.
class NotificationCounter : public LNotificationClient
{
public:
    // A counter registered with the sender for the name.
    static RCPtr<NotificationCounter> Listen(const RCPtr<LNotificationDistributor>& sender, const WCHAR* name);
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;

    int count = 0;
    // Called with each notification's parameter.
    std::function<void(const RCPtr<LRefCountedObject>&)> onReceive;
};
}
