#pragma once
// Controls and looks for the control-core tests (with the root windows they live in): a control that writes down what the base
// calls of its hooks, a look with a client inset and an optional label text, and a listener
// for a control's notifications. Each counts its live instances, so a test sees that a tree
// was freed whole.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"

#include <string>
#include <vector>

namespace ControlTest
{
using VX::RCPtr;

std::string Narrow(const VX::StringW& text);

class ProbeLook : public VX::IControlLook
{
public:
    // A client area inset by the given pixels on each side; a label text when `withText`.
    explicit ProbeLook(VX::RectT<int32_t> inset = {}, bool withText = false);
    ~ProbeLook() override { --live; }

    VX::PointT<int32_t> GetSize() const override { return size; }
    bool SetSize(VX::PointT<int32_t> newSize) override;
    VX::RectT<int32_t> GetClientRect() const override;
    bool SetText(const VX::StringW& text) override;
    RCPtr<VX::LFontText> GetTextObject() const override { return text; }
    // Keeps the font; a change of the font object counts as a change.
    bool SetFont(const RCPtr<VX::LFont>& newFont) override
    {
        bool changed = font != newFont;
        font = newFont;
        return changed;
    }
    VX::LookTextBox GetTextBox() const override { return textBox; }
    // The label text, if any, is laid out in a text box of its own, not by a skin's placement.
    const VX::LLookTextDescriptor* GetTextDescriptor() const override { return nullptr; }
    // Draws nothing, answers `color` everywhere and writes down the bitmaps it is given.
    int32_t DrawNonClient(VX::LRenderer&, const VX::RectList&) override { return 0; }
    int32_t DrawClient(VX::LRenderer&, const VX::RectList&) override { return 0; }
    int32_t DrawLabelText(VX::LRenderer&, const VX::RectList&, const VX::PointT<double>&) override { return 0; }
    uint32_t GetColorAtPoint(const VX::PointT<int32_t>&) const override { return color; }
    VX::RectT<int32_t> GetChildClipRect() const override { return GetClientRect(); }
    RCPtr<VX::LStencil> GetStencil() const override { return nullptr; }
    VX::RectList& GetRegion() override { return region; }
    HRESULT SetBitmap(const RCPtr<VX::LBitmap>& bitmap, int32_t resizeType, bool replacesClient) override;
    void SetTextPart(const RCPtr<VX::LVisualPart>& part) override { textPart = part; }
    RCPtr<VX::LVisualPart> GetTextPart() const override { return textPart; }

    VX::RectT<int32_t> inset; // left, top, right, bottom
    VX::PointT<int32_t> size;
    RCPtr<VX::LFontText> text;
    RCPtr<VX::LFont> font;
    VX::LookTextBox textBox;
    uint32_t color = 0xFF000000u;
    VX::RectList region;
    RCPtr<VX::LVisualPart> textPart;
    // The look's name and the bitmap's presence per SetBitmap call, into `bitmapCalls`.
    std::string name;
    std::vector<std::string>* bitmapCalls = nullptr;
    HRESULT bitmapResult = S_OK;
    static int live;
};

class ProbeControl : public VX::LControl
{
public:
    ProbeControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name, bool withLayout = true);
    ~ProbeControl() override { --live; }

    // Whatever a test wants to see of the base's calls, in order.
    HRESULT InvalidateRect(const VX::RectT<double>& rect, bool clip) override
    {
        invalidated.push_back(rect);
        return VX::LControl::InvalidateRect(rect, clip);
    }
    void OnChildRemoved(const RCPtr<VX::LControl>& child, int32_t position) override;
    void OnIdle() override { log.push_back(Narrow(mName) + " idle"); }
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>& press) override;
    void NotifyClosing() override;
    int32_t WindowSized(VX::PointT<int32_t> size) override;

    // A member handler: writes down the notification and its payload's text.
    int32_t Note(const RCPtr<VX::LNotificationDistributor>& sender, const RCPtr<VX::LNotification>& notification,
                 int32_t extra);
    static Handler NoteHandler() { return static_cast<Handler>(&ProbeControl::Note); }

    void SetTextOverflow(int32_t x, int32_t y)
    {
        mTextOverflowX = x;
        mTextOverflowY = y;
    }
    void UseFont(const RCPtr<VX::LFont>& font) { mFont = font; }
    HRESULT BindHotKey(VX::KeyCode key, const WCHAR* name) { return mHotKeys.AddBinding(key, name); }
    void TakeCapture() { mCaptured = true; }
    int32_t InternalReferences() const { return GetInternalRefCount(); }

    std::vector<VX::RectT<double>> invalidated;
    std::vector<std::string> log;
    static int live;
};

// A root window for a control tree that keeps the placement the test gives it (the tree is
// linked to the window, not installed as its root control): of the given client size, it
// writes down the rectangles it is asked to repaint and finds the control at a point through
// that tree. Its size requests are the root window's own (GetScreenRect shows the last).
class StandInWindow : public VX::LRootWindow
{
public:
    StandInWindow(int32_t width, int32_t height, const RCPtr<VX::LRenderer>& renderer = nullptr);

    using VX::LRootWindow::GetControlAtPoint;
    void InvalidateRect(const VX::RectT<int32_t>& rect) override { invalidated.push_back(rect); }
    RCPtr<VX::LControl> GetControlAtPoint(const VX::PointT<int32_t>& windowPoint,
                                          VX::PointT<int32_t>& localPoint) override;
    // The rectangles asked for since the last call, and forgets them.
    std::vector<VX::RectT<int32_t>> Take();

    VX::LControl* root = nullptr; // not counted: the control holds the window
    std::vector<VX::RectT<int32_t>> invalidated;
};

// A scroll view's part of a control: it draws its children through an offscreen surface.
class SurfaceView : public ProbeControl
{
public:
    // Its size is the one it is given: it follows no other control.
    SurfaceView(const RCPtr<VX::LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name)
    {
        mFollowsOthers = false;
    }
    // A surface made by the renderer, of up to `maxSize`, fitted to the bounds.
    void UseSurface(const RCPtr<VX::LRenderer>& renderer, VX::PointT<double> maxSize);
    const RCPtr<VX::LRenderContextInfo>& GetSurface() const { return mOffscreenSurface; }
};

// What the window's paint pass does with a tree, standing in for the frame's: the top control
// drawn into the context for the region, then the controls it set aside, by z order (equal
// ones in the order given), each at its parent's content origin in the window. The controls
// set aside, in the order drawn.
std::vector<RCPtr<VX::LControl>> PaintTree(const RCPtr<VX::LRenderer>& renderer,
                                           const RCPtr<VX::LRenderContextInfo>& context, const RCPtr<VX::LControl>& top,
                                           const VX::RectList& region);
// A region of one rectangle.
VX::RectList RegionOf(const VX::RectT<int32_t>& rect);

// Writes down every notification it hears, with its payload's text.
class Listener : public VX::LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                             const RCPtr<VX::LNotification>& notification) override;
    std::vector<std::string> Take();

    std::vector<std::string> heard;
};

// `top` as the root control of a new stand-in window of that size.
RCPtr<StandInWindow> Show(const RCPtr<VX::LControl>& top, int32_t width, int32_t height,
                          const RCPtr<VX::LRenderer>& renderer = nullptr);

// A control of the default layout, attached to `parent`.
RCPtr<ProbeControl> MakeControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name);
// Stores a rectangle as layout would, whatever the control's layout says.
void Place(const RCPtr<VX::LControl>& control, VX::RectT<double> rect);
// Gives the control a layout of that absolute rectangle in its parent's client area (docked on
// the axes asked for) and lays it out.
void LayOut(const RCPtr<VX::LControl>& control, VX::RectT<double> rect, bool dockedX = false, bool dockedY = false);
}
