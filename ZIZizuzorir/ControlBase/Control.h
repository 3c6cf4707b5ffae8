#pragma once
// The base of every control: a node of a tree with a parent (or, at the top, a window),
// children in three orders, looks that paint it, a layout descriptor that places it, a text, a
// value with a range, and a table of notification handlers. Controls are made with new, owned
// through RCPtr handles and used on the GUI thread only.
//
// Coordinates are doubles. mRect lies in the parent's content coordinates: the parent's own
// coordinates moved by its current look's client origin and by minus its scroll offset.
//
// A parent and its children hold counted references to each other, and so do a control and
// its menu-item updater; the references that point back to the control count as its internal
// references, so when its last outside handle goes ReleaseInternalReferences breaks the links
// and the tree is freed.
//
// Operations that do nothing here are hooks for derived controls, which call the base for
// what they do not replace.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Application/HotKeyMap.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ChildControlList.h"
#include "ZIZizuzorir/ControlBase/ControlLook.h"
#include "ZIZizuzorir/ControlBase/ControlRecords.h"
#include "ZIZizuzorir/ControlBase/ControlWindow.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/UITarget.h"
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "ZIZizuzorir/Notification/NotificationHandler.h"
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Renderer/AutoClip.h"

namespace VX
{
class LControlDescriptor;
class LControlFactory;
class LKeyParam;
class LLookTextDescriptor;
class LNotificationCenter;

// The bits of a control's condition mask.
constexpr uint32_t kHasFocus = 0x1;
constexpr uint32_t kContainsFocus = 0x2;
constexpr uint32_t kHover = 0x4;
constexpr uint32_t kCaptured = 0x8;
constexpr uint32_t kLeftPressed = 0x10;  // middle 0x20, right 0x40
constexpr uint32_t kLeftDragging = 0x80; // middle 0x100, right 0x200
constexpr uint32_t kEnabled = 0x400;
constexpr uint32_t kDisplayed = 0x800;
constexpr uint32_t kHoverOrHighlighted = 0x1000;

class LControl : public LNotificationClient, public UITarget, public LNotificationDistributor, public LTaggableObject
{
public:
    using ChildControlList = VX::ChildControlList;
    using Handler = LNotificationHandler<LControl>::Handler;

    // Attached to `parent` as its last child when one is given.
    LControl(const RCPtr<LControl>& parent, const StringW& name);
    ~LControl() override;

    // Notifications and handlers.

    // Calls the handler registered for the sender and id, once the control is created.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    // Drops the handler entry, then the registration with the sender.
    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override;
    const RCPtr<LNotificationHandler<LControl>>& GetHandlers() const { return mHandlers; }
    // Hands a notification of `name` with `payload` straight to the receiver, with no sender.
    void SendNotificationTo(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name,
                            const RCPtr<LRefCountedObject>& payload);
    // Counted requests for the window's "NID_IDLE": the handler is registered while the count
    // is above 0 and the tree has a window.
    HRESULT EnableIdleNotification();
    HRESULT DisableIdleNotification();
    int32_t GetIdleRequestCount() const { return mIdleRequests; }
    // The "NID_IDLE" handler: one step of the smooth scrolling and size animation of each axis,
    // then the children waiting for removal are detached, then OnIdle. 0.
    int32_t IdleStep(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                     int32_t extra);
    // Hides the child and detaches it at the next idle step. 0; E_INVALIDARG when it is not
    // this control's child.
    HRESULT RemoveChildDeferred(const RCPtr<LControl>& child);
    // Closes the children queued for removal. 0.
    HRESULT RemoveDeferredChildren();
    // Registers the idle handler again at the tree's window (the count drops to 0 without one),
    // then asks every child, last first.
    virtual void RegisterNotifications();
    virtual void OnIdle() {}

    // Smooth scrolling and size animations, stepped by the idle handler.

    // Scrolls the content along the axis (0 x, 1 y) at `speed` units per second (negative
    // towards the origin), the offset held within [minimum, maximum]; `tracking` (may be null)
    // is a dragged control that keeps following the pointer while the content moves. A running
    // axis only takes the new values. 0; E_INVALIDARG for another axis.
    HRESULT StartSmoothScroll(int32_t axis, double speed, double maximum, double minimum,
                              const RCPtr<LControl>& tracking);
    // Ends the axis's scroll (and its slowing down) and releases its idle request. 0; 1 when
    // the axis was not scrolling (its tracking control is let go all the same).
    HRESULT StopSmoothScroll(int32_t axis);
    bool IsSmoothScrolling(int32_t axis) const { return (axis == 0 || axis == 1) && mSmoothScroll[axis].running; }
    double GetSmoothScrollSpeed(int32_t axis) const { return (axis == 0 || axis == 1) ? mSmoothScroll[axis].speed : 0; }
    // Starts growing a self-sized axis from its current size by one unit per millisecond until
    // its maximum holds it. 0; 1 when it grows already; E_FAIL for another axis, a size that
    // follows something else, or a maximum that is named or 0.
    HRESULT StartExpandAnimation(int32_t axis);
    bool IsExpanding(int32_t axis) const { return (axis == 0 || axis == 1) && mSizeAnimation[axis].expanding; }
    void SetCreated() { mCreated = true; }
    bool IsCreated() const { return mCreated; }

    // Value, text, scroll offset and rectangle.

    // Stores the value limited to 0..1 and distributes "NID_VALUE_CHANGE" when it changed; the
    // stored value.
    virtual double SetValue(double value);
    virtual void UpdateValueDisplay() {}
    // E_INVALIDARG unless the type is 0 (linear) or 1 (logarithmic) with both bounds above 0.
    virtual HRESULT SetValueRange(double minimum, double maximum, int32_t rangeType);
    double GetValue() const { return mValue; }
    double GetMappedValue() const;
    int32_t GetRangeType() const { return mRangeType; }
    // The value in the range at the fraction t, and the fraction of a value (clamped into the
    // range; 0 for an empty range).
    double NormalizedToValue(double t) const;
    double ValueToNormalized(double value) const;
    // UpdateText with relayout: 0 when the text changed, 1 when it did not.
    virtual HRESULT SetText(const StringW& text);
    // True when the text changed, or always with `force` (new looks take the unchanged text):
    // then every look shows it, the window of a top-level control takes it as its title, the
    // control is laid out again when its minimum size follows its text (with `autoSize`), and
    // its area is invalidated.
    bool UpdateText(const StringW& text, bool autoSize, bool force = false);
    const StringW& GetText() const { return mText; }

    // The control's own copy of the descriptor's string table (entries and language); none
    // when the descriptor has none.
    void InitStringTable(const LControlDescriptor& descriptor);
    // May be null.
    RCPtr<LStringTable> GetStringTable() const { return mStringTable; }

    // Tool tips. A control without tool-tip text of its own may show its parent's instead.
    virtual StringW GetToolTipText() const { return mToolTipText; }
    bool UsesParentToolTip() const { return mUseParentToolTip; }
    void SetUseParentToolTip(bool use) { mUseParentToolTip = use; }
    // Shows the tool-tip text in a new child "toolTip" made from the current skin (an earlier
    // one closed first), or hides the one shown. Nothing without text, without that skin
    // description or when it makes no tool tip. 0.
    virtual HRESULT CreateToolTip(bool show);
    // The control takes typed text, so the window tells a text-input service when it gains the
    // focus.
    bool AsksForTextInput() const { return mAsksForTextInput; }
    // Moves the content to the offset rounded to whole numbers; the stored offset.
    virtual const PointT<double>& SetScrollOffset(const PointT<double>& offset);
    const PointT<double>& GetScrollOffset() const { return mScrollOffset; }
    // Stores a rectangle computed by layout and tells the looks, children, siblings, parent and
    // window. 1 when nothing changed, else 0.
    HRESULT SetLayoutRect(const PointT<double>& position, const PointT<double>& size);
    const RectT<double>& GetRect() const { return mRect; }

    // Layout.

    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayout; }
    // The control's own layout descriptor (kept; never null afterwards); the parent's orders are
    // rebuilt and the unclipped counts follow the clip flag. Not laid out.
    void SetLayout(const RCPtr<LLayoutDescriptor>& layout);
    HRESULT GetPlacement(int32_t axis, LayoutPosition& position, LayoutSize& size) const;
    HRESULT GetMinMaxSize(int32_t axis, LayoutLimit& minimum, LayoutLimit& maximum) const;
    // Stores the axis's position and size records and lays the control out: 0 when the layout
    // holds them afterwards, else 1.
    HRESULT SetPlacement(int32_t axis, const LayoutPosition& position, const LayoutSize& size);
    // Both axes at once, laid out once: 0 when the layout holds all four records afterwards.
    HRESULT SetPlacements(const LayoutPosition& positionX, const LayoutSize& sizeX, const LayoutPosition& positionY,
                          const LayoutSize& sizeY);
    // Stores the axis's minimum and maximum records and lays the control out: 0 when the
    // layout holds them afterwards, else 1.
    HRESULT SetMinMaxSize(int32_t axis, const LayoutLimit& minimum, const LayoutLimit& maximum);
    // Recomputes the rectangle from the layout: 1 unchanged, 0 changed, E_FAIL without a layout
    // or, for a created top-level control, without a window.
    HRESULT UpdateLayoutRect();
    // The minimum and maximum rules on a computed position and size: 0 unchanged, 1 changed,
    // E_FAIL when an anchor prevents growing toward the needed side.
    HRESULT ComputeMinSize(PointT<double>& position, PointT<double>& size);
    HRESULT ComputeMaxSize(PointT<double>& position, PointT<double>& size);
    // The far edge of children first..last (insertion order) on an axis, in this control's
    // coordinates, plus the current look's far margin; 0 when there is none.
    double GetChildrenExtent(int32_t first, int32_t last, int32_t axis);
    // The bounds of the children docked on neither axis; all 0 when there is none.
    RectT<double> GetChildrenBounds();
    RectT<double> GetLookClientRect(int32_t lookIndex) const;
    virtual RectT<double> GetClientRect() const;
    // The visible part of the content: at the scroll offset, of the client's size.
    virtual RectT<double> GetBounds() const;
    RectT<double> GetVisibleContentRect() const;
    virtual double GetMinExtent(int32_t axis);
    PointT<double> GetMinSize() { return {GetMinExtent(0), GetMinExtent(1)}; }
    virtual double GetMaxExtent(int32_t axis);
    PointT<double> GetMaxSize() { return {GetMaxExtent(0), GetMaxExtent(1)}; }
    // The control's origin in its window's client coordinates.
    PointT<double> GetWindowOrigin() const;
    PointT<double> GetWindowToLocalOffset() const;
    // A point of `other` in this control's coordinates (both origins rounded first).
    PointT<double> MapPointFromControl(const LControl* other, const PointT<double>& point) const;
    // The part of the content that is visible; unbounded here, scroll views give their viewport.
    virtual RectT<double> GetVisibleArea(const LControl* asking) const;
    // Lays the control out again when the parent scrolled and it is docked. 0.
    virtual int32_t OnParentSizeChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset);
    // A child's rectangle changed: lays out again when the limits follow other controls. 0.
    virtual int32_t OnPositionChanged(const RCPtr<LControl>& child);
    int32_t WindowSized(PointT<int32_t> size) override;

    // Children.

    ChildControlList& GetChildren() { return mChildren; }
    const RCPtr<LControl>& GetParent() const { return mParent; }
    // Leaves the old parent and joins the new one (null: none). 1 when it is the parent
    // already; 0; or the new parent's refusal (a child of that name is there), the control then
    // being without a parent.
    HRESULT SetParent(const RCPtr<LControl>& parent);
    virtual void OnChildRemoved(const RCPtr<LControl>& child, int32_t position) {}
    // The last child of that name, or null.
    RCPtr<LControl> GetChildControl(const StringW& name) const;
    // The last child of that name as a T: null when there is none or it is not a T.
    template <class T>
    RCPtr<T> GetPart(const StringW& name) const
    {
        return RCPtr<T>(dynamic_cast<T*>(GetChildControl(name).Get()));
    }
    int32_t GetChildIndex(const LControl* child, uint32_t order) { return mChildren.IndexOf(child, order); }
    // Every descendant, depth first: their number.
    int32_t GetDescendants(RCPtrArray<LControl>& out) const;
    int32_t FindDescendantsByName(const StringW& name, RCPtrArray<LControl>& out) const;
    // The next child after `child` in tab order (before it with `backwards`) that is displayed
    // and enabled; null when none.
    virtual RCPtr<LControl> FindChild(const RCPtr<LControl>& child, bool backwards);
    RCPtr<LControl> GetRootControl() const;
    // The window of the tree: the top-most ancestor's; null when it has none.
    RCPtr<IControlWindow> GetControlWindow() const;
    const StringW& GetName() const { return mName; }

    // State.

    // Visible with width and height above 0; with `mode` 1 every ancestor as well.
    bool IsDisplayed(int32_t mode) const;
    // The layout's enabled flag; with `withAncestors` every ancestor's as well.
    bool IsEnabled(bool withAncestors) const;
    // Set the layout's flags: hiding or disabling a control that has or contains the focus
    // hands it to the parent, showing or enabling one under a parent that has the focus gives
    // it the focus; the conditions are checked and the area invalidated. 0; 1 when the flag was
    // set already or there is no layout.
    virtual HRESULT SetVisible(bool visible);
    virtual HRESULT SetEnabled(bool enabled);
    // Sets the layout's clip flag, keeping the ancestors' unclipped counts; invalidates the area
    // outside the parent. The flag.
    bool SetClipToParent(bool clip);
    // One more (less) unclipped descendant here and in every ancestor.
    void IncrementUnclippedCount();
    void DecrementUnclippedCount();
    int32_t GetUnclippedCount() const { return mUnclippedCount; }
    bool IsCaptured() const { return mCaptured; }
    float GetOpacity() const { return mOpacity; }
    int32_t GetDragThreshold() const { return mDragThreshold; }

    // Looks.

    // Appends a look with weight 0; what the append returned.
    int32_t AddLook(const RCPtr<IControlLook>& look);
    // The first look of weight above 0, else the first there is; null when none. Looks are
    // added with weight 0.
    RCPtr<IControlLook> GetCurrentLook() const;
    // The look at the index (may be null); for an index outside the list (-1 asks for it) the
    // current look.
    RCPtr<IControlLook> GetLook(int32_t index) const;
    // The first look that is there and weighs above 0; -1 when none.
    int32_t GetLookIndex() const;
    float GetLookWeight(uint32_t index) const;
    uint32_t GetLookCount() const { return mLooks.GetCount(); }
    // The look's name as the skin editor lists it: "Look Index %02u:" below the number of
    // looks, else "Undefined Look Index %02u:". Controls with named looks give their names.
    virtual StringW GetLookName(uint32_t index) const;
    // The colour of the look at the index at the point; 0x00FFFFFF without that look.
    virtual uint32_t GetLookColorAtPoint(const PointT<int32_t>& point, int32_t lookIndex) const;
    void ClearLookRegions();
    void ClearLookRegion(int32_t lookIndex);
    // Look a is limited to the control's area outside look b's region. 0; E_INVALIDARG when
    // either look is missing.
    HRESULT SetLookRegionOutside(int32_t a, int32_t b);
    // How the label text is laid out: the placement and ink of the lowest-indexed weighted look
    // that has text, in the control's font and overflow codes changed by the font overrides of
    // every weighted look with text (the lowest-indexed applied last); null when no weighted
    // look has text or that lowest-indexed one has no ink.
    RCPtr<LLookTextDescriptor> GetEffectiveTextDescriptor() const;
    // The control's font; null until one is applied, the text then being in no set font.
    const RCPtr<LFont>& GetFont() const { return mFont; }

    // Look and placement setters: each invalidates the control when what it shows changed.

    // Stores a weight within 0..1 (another is ignored); `exclusive` sets every other weight to
    // 0. 0; E_INVALIDARG for an index past the weights.
    HRESULT SetLookWeight(uint32_t index, float weight, bool exclusive);
    // SetLookWeight (index, 1, exclusive): that look alone. Controls whose text follows the
    // look extend it.
    virtual HRESULT SetLookIndex(uint32_t index) { return SetLookWeight(index, 1.0f, true); }
    // Copies the region into the look's. 0; E_INVALIDARG without that look.
    HRESULT SetLookRegion(int32_t lookIndex, const RectList& region);
    // The look's SetBitmap; E_FAIL without that look.
    HRESULT SetLookBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, int32_t lookIndex, bool replacesClient);
    // Every look's, the last first, while none fails; the last result (0 without looks).
    HRESULT SetAllLooksBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool replacesClient);
    // The part the look paints its label text with; nothing is invalidated. 0; E_FAIL without
    // that look; E_INVALIDARG for a null part.
    HRESULT SetLookClientPart(const RCPtr<LVisualPart>& part, int32_t lookIndex);
    virtual HRESULT SetDragMode(int32_t mode, int32_t flags);
    // 0; E_INVALIDARG below 0.
    HRESULT SetDragThreshold(int32_t threshold);
    // Starts shrinking a self-sized axis from its current size. 0; 1 when it shrinks already;
    // E_FAIL for an axis whose size or minimum follows something else.
    HRESULT StartCollapseAnimation(int32_t axis);
    bool IsCollapsing(int32_t axis) const { return (axis == 0 || axis == 1) && mSizeAnimation[axis].collapsing; }

    // Focus and keyboard navigation. At most one control of a tree has the focus; its
    // ancestors contain it.

    // Without `withAncestors` the control's not-focusable flag; with it, whether a control
    // upwards has the flag, the walk ending at a focus boundary or at the top.
    bool IsNotFocusable(bool withAncestors) const;
    bool IsFocusable() const { return !mNotFocusable; }
    // A container: usable, focusable, and some child can hold the focus.
    virtual bool CanTakeFocus();
    // A leaf that can hold the focus itself: usable, focusable, no container, and no
    // not-focusable ancestor below a focus boundary.
    bool CanReceiveFocus();
    bool HasFocus() const { return mHasFocus; }
    bool ContainsFocus() const { return mContainsFocus; }
    bool HasOrContainsFocus() const { return mHasFocus || mContainsFocus; }
    // The last child that has or contains the focus; null when none.
    RCPtr<LControl> GetFocusChild() const;
    // The first (last) child in tab order that can hold the focus or take it; null when none.
    RCPtr<LControl> GetFirstFocusableChild();
    RCPtr<LControl> GetLastFocusableChild();
    // Gives the focus to the control or, for a container, to its first (`forward`) or last
    // focusable descendant, keeping a holder it contains already. S_OK; E_FAIL when the holder
    // refuses to let go or nothing can take the focus; S_FALSE when the control can hold the
    // focus in no way (its stale focus marks are then cleared).
    virtual HRESULT SetFocus(bool forward);
    // Stores the flag, with the sign of the layout's tab stop following it; a control that
    // stops being focusable hands its focus to its parent, one that becomes focusable takes
    // it from a parent holding it.
    virtual void SetNotFocusable(bool notFocusable);
    // The child (or the ancestor of the control) that just took the focus: marks this control
    // and tells the previous holder. False when no previous holder was found.
    bool OnChildFocused(const RCPtr<LControl>& child);
    bool KillFocus() override;
    // Moves the focus on from the last control of the key's visited list (a Tab, backwards with
    // Shift); Ctrl+Tab and a walk that wraps without the stay-inside flag go up a level.
    virtual void MoveFocus(const RCPtr<LKeyParam>& key);
    // Offers an unhandled key to the receivers of "NID_SIBLING_KEY" here, the sender's
    // preceding siblings first: 0 when one handled it, else 1.
    virtual int32_t PostSiblingKey(const RCPtr<LKeyParam>& key);
    // The order in which PostSiblingKey offers the key, read from the end. 0.
    virtual int32_t OrderSiblingKeyReceivers(const RCPtr<LKeyParam>& key,
                                             const RCPtrArray<LNotificationReceiver>& clients, Array<uint32_t>& order);
    void SetFocusBoundary(bool boundary) { mFocusBoundary = boundary; }

    // Conditions and capture.

    // The condition mask: kHasFocus .. kHoverOrHighlighted.
    uint32_t GetConditions() const;
    // Re-evaluates the mask and, when it changed, distributes "NID_CONDITION_CHANGE" and the
    // notifications of the bits that changed.
    void CheckConditions();
    // Called by CheckConditions with the updated record before any notification.
    virtual void UpdateConditions(const RCPtr<LConditionsParam>& record) {}
    int32_t BeginCapture(int32_t button, int32_t x, int32_t y) override;
    int32_t ReleaseCapture() override;
    int32_t MouseEnter() override;
    int32_t MouseLeave() override;
    // Dragged files: a control that does not take them asks its parent and hands it the drop;
    // without a parent nothing takes them (false, 1).
    bool CanDrop(const RCPtr<DragData>& names) override;
    int32_t Drop(const RCPtr<DragData>& names) override;
    bool IsHovered() const { return mHover; }
    void SetHighlighted(bool highlighted);
    // The cursor shown while the pointer is over the control (null: the application's arrow).
    void SetCursor(HCURSOR cursor);
    // The control's cursor on its window: the cursor it replaced.
    HCURSOR ApplyCursor();
    const PointT<double>& GetPressPoint() const { return mPressPoint; }

    // Hit testing.

    // Whether a point of the control's coordinates lies in its rectangle (far edges outside).
    virtual bool ContainsPoint(const PointT<int32_t>& point) const;
    // True when every weighted look is transparent at the point.
    virtual bool HitTest(const PointT<int32_t>& point) const;
    // The deepest control under the point (control coordinates) in `found`, with the point in
    // its coordinates; `search`: clipped controls may answer; `level`: the unclipped level a
    // hit must pass, the winner's afterwards.
    virtual void GetControlAtPoint(RCPtr<LControl>& found, const PointT<int32_t>& point, bool search,
                                   PointT<int32_t>& localPoint, int32_t& level);
    // The largest z order of the control and its ancestors that are not clipped to their
    // parents; INT32_MIN when all are.
    int32_t GetUnclippedZLevel() const;
    // The control that accepts `dragged` at the window point: this one or, up through clipped
    // ancestors, one of them, or what lies below an unclipped one; null when none.
    virtual RCPtr<LControl> FindDropTarget(const RCPtr<LControl>& dragged, const PointT<double>& windowPoint);
    void SetIgnoresPointer(bool ignores) { mIgnoresPointer = ignores; }

    // Drawing.

    // Draws the control, its looks and children in the renderer's current context, whose
    // local coordinates are the parent's content coordinates; controls not clipped to their
    // parents are appended to `setAside` for the window's second pass (`unclippedPass`). 0;
    // E_INVALIDARG when the pass does not fit the control's clip flag.
    virtual HRESULT Draw(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                         RCPtrArray<LControl>& setAside, bool unclippedPass);
    // The control's own content, under the children and over them; once per repaint
    // rectangle that meets the control, clipped to it. 0.
    virtual int32_t DrawContent(const RCPtr<LRenderer>& renderer) { return 0; }
    virtual int32_t DrawOverlay(const RCPtr<LRenderer>& renderer) { return 0; }
    // Appends the controls not clipped to their parent (with `includeSelf` this one too) of
    // the subtree, hidden subtrees skipped with `skipHidden`; the number appended.
    int32_t CollectUnclippedDescendants(RCPtrArray<LControl>& setAside, bool skipHidden, bool includeSelf);

    // Invalidation and the offscreen surface.

    // Marks a rectangle of the control's coordinates for repainting; `clip`: cut by the
    // ancestors the control is clipped to. 0 when handed on, 1 when nothing is visible.
    virtual HRESULT InvalidateRect(const RectT<double>& rect, bool clip);
    // The same with the rectangle in window coordinates and the part left so far in
    // `clipRect` (control coordinates).
    virtual HRESULT InvalidateRectInWindow(const RectT<double>& windowRect, bool clip, RectT<double> clipRect);
    // Marks a content rectangle pending in the surface; with `show` also its visible part for
    // repainting.
    void InvalidateContentRect(const RectT<double>& rect, bool show);
    // Marks the areas of the unclipped descendants for repainting (and the control's own when
    // it is unclipped).
    virtual void InvalidateUnclippedAreas();
    void InvalidateAll();
    bool HasOffscreenSurface() const { return mUsesOffscreenSurface; }
    virtual void SaveClientRect();
    // Refits the surface when the client size changed since SaveClientRect.
    virtual void CheckClientRectChanged();
    // Follows the control's bounds with the surface's picture and regions. 0.
    virtual int32_t UpdateClipRegion();
    // Marks a child's area pending in the surface when it matters.
    virtual void UpdateDirtyRegion(const RCPtr<LControl>& child);
    // Fits the surface to the bounds, or drops it when they are larger than its maximum.
    void UpdateOffscreenSurface();
    const RectList& GetSurfacePending() const { return mSurfacePending; }
    const RectList& GetSurfaceValid() const { return mSurfaceValid; }
    // Whether the label's text is wider than its text box.
    bool IsTextClipped();

    // Edits, drops and invalidation.

    virtual bool IsEditTarget() const { return false; }
    // Self when an edit target, else the parent's; null at the top.
    virtual RCPtr<LControl> GetEditTarget();
    virtual bool CanPerformEdit(int32_t edit) const { return false; }
    // Raises "Logic Error": controls that are edit targets override it.
    virtual HRESULT PerformEdit(int32_t edit);
    virtual bool AcceptsDraggedControl(const RCPtr<LControl>& control) const { return false; }

    // Dragging with the left button: by the drag mode the control moves inside its parent (1 to
    // 3; 1 over drop targets), is resized by its edges (4, 5) or scrolls its own content with
    // the pointer (6 and above; 6 flings on release). Modes 3 and 5 scroll the parent when the
    // pointer nears its visible edges. Flags: 1 x and 2 y follow the pointer; 4 right, 8 left,
    // 0x10 top, 0x20 bottom edge.

    int32_t GetDragMode() const { return mDragMode; }
    int32_t GetDragFlags() const { return mDragFlags; }
    // Units per second of the content's movement in the latest drag steps (mode 6).
    const PointT<double>& GetDragVelocity() const { return mDragVelocity; }
    // The control a mode-1 drag is over that accepts it; null when none.
    const RCPtr<LControl>& GetDropTarget() const { return mDropTarget; }
    // The drag starts: records the size, the parent's scroll offset and the placement offsets;
    // mode 1 docks the positions and lifts the clipping for the drag.
    virtual void ApplyDragPlacement();
    // Re-anchors a running drag where the latest step left it.
    virtual void BeginDrag();
    // One step with the pointer at the event's point (control coordinates).
    virtual void UpdateDrag(const RCPtr<LPointWithModifiersParam>& event);
    virtual void OnDragUpdated(const RCPtr<LPointWithModifiersParam>& event) {}
    // The drag ends: mode 1 restores the placement and clipping and drops on the target.
    virtual void EndDrag();
    // May narrow the rectangle (the parent's visible content) the press point may be dragged to.
    virtual void GetDragBounds(RectT<double>& bounds) {}
    // Asked of a drop target: the directions it scrolls while a control is dragged near its
    // edges: 4 right, 8 left, 0x10 up, 0x20 down.
    virtual int32_t GetDropScrollDirections(const RCPtr<LControl>& dragged) { return 0; }
    virtual void OnDragEnter(const RCPtr<LControl>& dragged) {}
    // The pointer in window coordinates.
    virtual void OnDragOver(const RCPtr<LControl>& dragged, const PointT<double>& windowPoint) {}
    virtual void OnDragLeave(const RCPtr<LControl>& dragged) {}
    // 0 when the target took the control.
    virtual HRESULT OnDrop(const RCPtr<LControl>& dragged) { return E_FAIL; }

    // Input hooks that control classes override. A press that can still become a click ends in
    // OnClick, which calls the button's click operation: its action hook, then its notification.

    virtual void OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnLeftMouseUp(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnMiddleMouseDown(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnMiddleMouseUp(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnRightMouseDown(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnRightMouseUp(const RCPtr<LMouseButtonParam>& param) {}
    virtual void OnMouseMove(const RCPtr<LPointWithModifiersParam>& param) {}
    // 1 when the step was not handled; any other result ends the wheel dispatch.
    virtual int32_t OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel) { return 1; }
    virtual int32_t OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel) { return 1; }
    virtual int32_t OnClick(const RCPtr<LMouseButtonParam>& param);
    virtual int32_t OnLeftClick(const RCPtr<LMouseButtonParam>& param);
    virtual int32_t OnMiddleClick(const RCPtr<LMouseButtonParam>& param);
    // The context menu, when the control has one, shows before the notification goes out.
    virtual int32_t OnRightClick(const RCPtr<LMouseButtonParam>& param);
    virtual void LeftClickAction(const RCPtr<LMouseButtonParam>& param) {}
    virtual void MiddleClickAction(const RCPtr<LMouseButtonParam>& param) {}
    virtual void RightClickAction(const RCPtr<LMouseButtonParam>& param) {}
    // 1 when the control did not handle the key.
    virtual int32_t OnKeyDown(const RCPtr<LKeyParam>& key) { return 1; }
    // Called on a parent with a key its child left unhandled: offers it to the siblings and to the
    // hot keys of the root window and the application.
    virtual void OnKeyUp(const RCPtr<LKeyParam>& key);

    // Mouse and key input as the root window delivers it. Only a reachable control reacts (shown
    // with its ancestors, enabled, under an enabled parent), unless it holds the capture. A
    // press asks for the focus, calls the button's hook, tells the listeners and takes the
    // capture; a move of at least the drag threshold turns the pending presses into the first
    // button's drag; a release over the control that completes a press is a click. 0; 1 when
    // ignored; E_INVALIDARG for a null event or a button other than 1, 2, 4.
    int32_t MouseDown(const RCPtr<LMouseButtonParam>& param) override;
    int32_t MouseMove(const RCPtr<LPointWithModifiersParam>& param) override;
    int32_t MouseUp(const RCPtr<LMouseButtonParam>& param) override;
    int32_t MouseWheel(const RCPtr<LPointWithModifiersParam>& wheel) override { return DispatchMouseWheel(wheel); }
    int32_t MouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel) override { return DispatchMouseWheel(wheel); }
    // Offers a wheel step (point in window coordinates) to the control, then up the tree; past a
    // control that may stick out of its parent, to whatever lies under the point once every
    // control asked so far is left out. The last hook's answer: 1 when nobody took the step; -1
    // for a null event.
    int32_t DispatchMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel);
    // A key for the focus control: its own hot keys, then OnKeyDown, then up the tree (a Tab
    // moves the focus, other keys go to the parent's OnKeyUp or, at the top, to the hot keys of
    // the window and the application). Ignored (1) when the control is not reachable.
    int32_t KeyDown(const RCPtr<LKeyParam>& key) override;
    // A child (the base does not read which) asks for the focus: the control takes it when it
    // can hold it at its place in the tree, else hands the request to its parent. 0.
    virtual int32_t RequestFocus(const RCPtr<LControl>& asking);
    // The handler of a menu command that has a keyboard shortcut: the command goes to the
    // receiver of the window's hot keys when they bind it, else to the application's. 1.
    int32_t ForwardShortcutCommand(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);

    // Hot keys.

    // The first key the control binds to the notification name; no key when it binds none.
    KeyCode GetShortcutKey(const WCHAR* name) const;
    bool HasShortcutKey(const WCHAR* name) const { return mHotKeys.Contains(name); }

    // Menus.

    // Made on first use; its reference to the control counts as an internal reference.
    RCPtr<LMenuItemUpdater> GetMenuItemUpdater();
    // Asked by a popup menu for each item before it shows: the control may change the state.
    // The base changes nothing: 1.
    virtual HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                        MenuItemState& state);
    // The receiver of the context menu's commands (null: the popup's own owner). 0.
    HRESULT SetMenuReceiver(const RCPtr<LNotificationReceiver>& receiver);
    // The menu a right click shows (may be null); the hot keys of the old menu's commands stop
    // reaching the control before the new one's start. 0.
    HRESULT SetContextMenu(const RCPtr<LMenuDescriptor>& menu);
    const RCPtr<LMenuDescriptor>& GetContextMenu() const { return mContextMenu; }
    // For every command of the menu and its sub-menus that a hot key of the window or the
    // application binds: registers (or removes) ForwardShortcutCommand as its handler from any
    // sender. 0; E_INVALIDARG for a null menu.
    HRESULT RegisterMenuHotKeys(const RCPtr<LMenuDescriptor>& menu, bool add);
    // Shows the menu at the pointer in a new child popup "contextMenu" made from the current
    // skin (an earlier one closed first). Nothing without that skin description or when it
    // makes no popup menu. 0.
    HRESULT ShowContextMenu(const RCPtr<LMenuDescriptor>& menu);
    // Appends the menus of the string table's "CONTEXT_MENU" entries: one of the entries
    // "CONTEXT_MENU." when there are any, else one per group "CONTEXT_MENU<group>.", by group
    // name. 1.
    HRESULT BuildMenuDescriptor(RCPtrArray<LMenuDescriptor>& menus) const;

    // Creation from a skin: a control is constructed under its parent with its descriptor's
    // name, then takes its own string table, applies the descriptor, creates its children,
    // initialises itself and is marked created. A skin change applies the new skin's
    // descriptor to the created control again.

    // The create function of the control class T, registered with the control factory under
    // the class's type names: the new control, or null when the parent refused it. An
    // exception of any step detaches and releases the new control and is passed on.
    template <class T>
    static RCPtr<LControl> Create(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
    {
        return CompleteCreation(new T(parent, DescriptorControlName(descriptor)), parent, descriptor, false);
    }
    // The create function of a class whose initialisation binds parts its skin must provide (the
    // skin editor's classes): as Create, but when Initialize fails the half-made control is
    // detached and released and the result is null, so that nobody uses a control without its
    // parts.
    template <class T>
    static RCPtr<LControl> CreateBound(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
    {
        return CompleteCreation(new T(parent, DescriptorControlName(descriptor)), parent, descriptor, true);
    }
    // A fresh handler table, the create parameters, the tool tip and the "LHK." hot keys of
    // the string table, and the sibling keys heard when there are hot keys. 0.
    virtual HRESULT Initialize();
    // "INITIAL_VALUE", "NOT_FOCUSABLE" (without it: the sign of the tab stop),
    // "USE_PARENT_TOOLTIP" and "WANTS_TAB". 0.
    virtual HRESULT ApplyCreateParams();
    // Whether the descriptor's "DEFER_CREATE" leaves the sub-control to be made on first
    // request by name.
    static bool IsCreationDeferred(const RCPtr<LControlDescriptor>& descriptor);
    // Replaces the children by those the descriptor's sub-controls make, the deferred ones
    // left out; factory failures are ignored. 0.
    virtual HRESULT CreateChildControls(const RCPtr<LControlDescriptor>& descriptor);
    // The last child of the name, else made from the descriptor's sub-controls of that name
    // (deferred or not); null when there is none.
    RCPtr<LControl> GetOrCreateChildControl(const StringW& name);
    virtual void PostInitialize() {}
    // Layout, looks, font and text of the descriptor. A created control keeps its visibility
    // and enabled state (a change shows with its side effects), its text and, at the top, its
    // window's place and size, and keeps its children of the same names as the same objects.
    // 0.
    virtual HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    // Re-skins a child (attached first) or creates one from the descriptor: the attach result,
    // 0 for a creation, 1 for a child without descriptor, E_FAIL for neither.
    virtual HRESULT ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor);
    // The font of the family, size and style, each missing part (empty, size 0 or below, -1)
    // taken from the base font (the parent's when the font inherits, else the application's:
    // the system font with what the current skin sets), a relative size as a ratio of the base
    // size. 1 unchanged, 0 changed.
    HRESULT ApplyFont(const StringW& family, float size, int32_t style, bool sizeIsRelative);
    // Applies the font again when parts of it follow the parent's. 0.
    virtual int32_t UpdateInheritedFont();
    virtual void OnFontChanged() {}
    // The window rectangle a top-level control proposes when it is re-skinned: 1 moves and
    // sizes the window to it; 0 keeps the window where it is.
    virtual int32_t AdjustWindowRect(RectT<double>& proposed) { return 0; }
    // The handler of "NID_SIBLING_KEY", from the control itself or passed on by the parent: a key
    // the control's hot keys bind becomes their notification, sent to the control with the key's
    // record marked taken. 1.
    virtual int32_t OnSiblingKey(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    const RCPtr<LControlDescriptor>& GetDescriptor() const { return mDescriptor; }
    bool WantsTab() const { return mWantsTab; }

    // Closing and releasing.

    // Hides the control, gives up the capture and idle requests and detaches it from its parent
    // (the result of SetParent), or from its window (0).
    virtual HRESULT Close();
    // Tells every child, last first, that the tree closes.
    virtual void NotifyClosing();
    // Binds a top-level control to its window: E_FAIL for a control with a parent.
    HRESULT SetControlWindow(const RCPtr<IControlWindow>& window);
    // Breaks every link that points back at the control: S_OK when only the caller's reference
    // is left, else E_FAIL.
    HRESULT ReleaseInternalReferences() override;

protected:
    // The internal-reference count is the base's; a child's parent link counts on the parent.
    friend class VX::ChildControlList;

    RCPtr<LNotificationHandler<LControl>> mHandlers;
    StringW mName;
    RCPtr<LLayoutDescriptor> mLayout;
    bool mFollowsParent = true;
    bool mFollowsOthers = true;
    RectT<double> mRect;
    PointT<double> mScrollOffset;
    int32_t mUnclippedCount = 0;
    RCPtr<LConditionsParam> mConditionsParam;
    bool mHasFocus = false;
    bool mContainsFocus = false;
    bool mCaptured = false;
    int32_t mDragThreshold = 1;
    double mValue = 0;
    double mRangeMin = 0;
    double mRangeMax = 0;
    int32_t mRangeType = 0;
    RCPtrArray<IControlLook> mLooks;
    Array<float> mLookWeights;
    float mOpacity = 1.0f;
    RCPtr<LControl> mParent;
    RCPtr<IControlWindow> mControlWindow;
    RCPtr<LStringTable> mStringTable;
    // Notification names bound to key codes.
    HotKeyMap mHotKeys;
    bool mNotFocusable = true;
    bool mFocusBoundary = false;
    bool mHover = false;
    bool mHighlighted = false;
    bool mPressed[3] = {};  // left, middle, right: pressed, threshold not yet passed
    bool mDragging[3] = {}; // held beyond the drag threshold
    PointT<double> mPressPoint;
    PointT<double> mDragOffset;
    uint32_t mPressTime = 0;
    uint32_t mLastMoveTime = 0;   // of the previous completed move (the press's time at first)
    uint32_t mLatestMoveTime = 0; // of the move under way
    RCPtr<LMouseButtonParam> mLastLeftDown;
    HCURSOR mCursor = nullptr;
    HCURSOR mReplacedCursor = nullptr;
    RCPtr<LFont> mFont;
    int32_t mTextOverflowX = 0;
    int32_t mTextOverflowY = 0;
    StringW mText;
    StringW mToolTipText;
    bool mUseParentToolTip = false;
    bool mAsksForTextInput = false;
    bool mCreated = false;
    bool mLayoutSuspended = false;
    int32_t mIdleRequests = 0;
    // The distributor the idle requests are registered with, so that they can be given back
    // there after the control left its window; not counted: a distributor removes its clients
    // before it goes.
    LNotificationDistributor* mIdleSource = nullptr;
    RCPtrArray<LControl> mDeferredRemovals;
    RCPtr<LMenuItemUpdater> mMenuItemUpdater;
    RCPtr<LMenuDescriptor> mContextMenu;
    RCPtr<LNotificationReceiver> mMenuReceiver;
    ChildControlList mChildren;
    bool mScrolling = false;
    bool mScrollNotifying = false;
    bool mIgnoresPointer = false;
    bool mLabelScrolls = false;
    int32_t mDragMode = 0;
    int32_t mDragFlags = 0;
    // The tick of the latest release that may fling, and the content's velocity (units per
    // second) in the latest drag steps. mDragOffset is the delta of the latest step.
    uint32_t mFlingReleaseTime = 0;
    PointT<double> mDragVelocity;
    // What a drag started from.
    struct DragStart
    {
        PointT<double> size;
        PointT<double> parentScroll;
        double positionOffset[2] = {};
        double sizeOffset[2] = {};
        // Mode 1 only: restored when the drag ends.
        bool clipped = false;
        bool docked[2] = {};
    };
    DragStart mDragStart;
    RCPtr<LControl> mDropTarget;
    // Per axis: the timed scroll of the content; `decelerating` for a fling, which keeps its
    // speed for a second after the release and then slows down by mDeceleration.
    struct SmoothScroll
    {
        bool running = false;
        bool decelerating = false;
        double lastTime = 0; // application time in seconds of the previous step
        double speed = 0;
        double minimum = 0;
        double maximum = 0;
        RCPtr<LControl> tracking;
    };
    SmoothScroll mSmoothScroll[2];
    double mDeceleration = 1000.0; // units per second, per second
    struct SizeAnimation
    {
        bool collapsing = false;
        bool expanding = false;
        uint32_t tick = 0;
    };
    SizeAnimation mSizeAnimation[2];
    // The offscreen surface the children are drawn through, with the part of the content it
    // holds and the part of that still to be drawn.
    bool mUsesOffscreenSurface = false;
    bool mDockedChildrenDirect = true;
    RCPtr<LRenderContextInfo> mOffscreenSurface;
    PointT<double> mSurfaceMaxSize;
    RectT<double> mSurfaceRect;
    RectList mSurfacePending;
    RectList mSurfaceValid;
    bool mClientRectSaved = false;
    RectT<double> mSavedClientRect;
    // Set while a top-level control follows its window's new size: the window keeps the size
    // its user gave it.
    bool mFollowingWindow = false;
    // What creation from a skin keeps: the descriptor, the application's notification center,
    // and how the font follows the base font (the parts inherited, the relative size's ratio).
    RCPtr<LControlDescriptor> mDescriptor;
    RCPtr<LNotificationCenter> mNotificationCenter;
    bool mWantsTab = false;
    bool mFontInherits = false;
    bool mFontSizeIsRelative = false;
    bool mFamilyInherited = true;
    bool mSizeRelative = true;
    bool mStyleInherited = true;
    float mSizeRatio = 1.0f;

    // Draws the children through `surface` (made by the window's renderer) of up to
    // `maxSize`, fitted to the bounds at once.
    void UseOffscreenSurface(const RCPtr<LRenderContextInfo>& surface, const PointT<double>& maxSize);
    // The clip (or translation) under which the children of a run are drawn.
    void GetChildClipSpec(bool offscreen, bool clip, int32_t lookIndex, ClipSpec& spec) const;
    // The three runs of the drawing order: clipped children docked on neither axis, on one,
    // on both; each goes on from `position` and leaves it at the first child not its own.
    void DrawClippedChildren(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                             RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position);
    void DrawChildrenDockedOnOneAxis(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                     RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position);
    void DrawChildrenDockedOnBothAxes(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                                      RCPtrArray<LControl>& setAside, const ClipSpec& spec, uint32_t& position);
    void DrawChildrenOffscreen(const RCPtr<LRenderer>& renderer, const RectList& surfaceRegion,
                               const RectList& repaintRegion, int32_t lookIndex, RCPtrArray<LControl>& setAside);
    void CopySurfaceToWindow(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion);

private:
    // One idle step of the axis's smooth scroll and of its size animation.
    void StepSmoothScroll(int32_t axis);
    void StepSizeAnimation(int32_t axis);
    // StartExpandAnimation and StartCollapseAnimation: from the axis's current extent; an
    // animation of the axis that runs already hands over its idle request.
    HRESULT StartSizeAnimation(int32_t axis, bool expanding);
    // Where a drag step lets the content scroll: per axis the direction (-1 towards the
    // origin, 1 away from it, 0 none) and how far the pointer entered the edge band.
    struct DragScroll
    {
        int32_t direction[2] = {};
        double distance[2] = {};
    };
    // The size, the parent's scroll offset and the placement offsets a drag starts from.
    void RecordDragStart();
    // Modes 2 to 5: the pointer's movement since the press (parent coordinates) limited by the
    // parent's visible content and the drag bounds, with the auto-scroll of the parent that it
    // asks for in modes 3 and 5.
    PointT<double> LimitDragDelta(PointT<double> delta, const PointT<double>& point, DragScroll& scroll);
    // Moves (modes 1 to 3) or resizes (4, 5) the control by the drag's delta.
    void PlaceByDrag(const PointT<double>& delta);
    // Scrolls the content with the pointer and keeps its velocity (modes 6 and above).
    void ScrollByDrag(const PointT<double>& delta);
    // Finds the drop target under the pointer (window coordinates), tells the old and the new
    // one, and the auto-scroll the target asks for.
    void UpdateDropTarget(const PointT<double>& windowPoint, DragScroll& scroll);

    // Steps 2 to 7 of Create on the new control: null when the parent refused it, and with
    // `dropUninitialized` when Initialize failed.
    static RCPtr<LControl> CompleteCreation(RCPtr<LControl> control, const RCPtr<LControl>& parent,
                                            const RCPtr<LControlDescriptor>& descriptor, bool dropUninitialized);
    // Detaches the half-made control and breaks the links within its subtree, which would keep it
    // alive.
    static void Discard(LControl& control);
    // The descriptor's control name; empty without a descriptor or name.
    static StringW DescriptorControlName(const RCPtr<LControlDescriptor>& descriptor);
    // "NOT_FOCUSABLE" of the descriptor, else the sign of the tab stop.
    void ApplyNotFocusableParam();
    // ApplyDescriptor's two cases: the control's first descriptor, and a re-skin of the created
    // control.
    void ApplyFirstDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    void ReapplyDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    // What both take from the descriptor: its layout (a copy), then its looks and font.
    void TakeLayout(const RCPtr<LControlDescriptor>& descriptor);
    void TakeLooksAndFont(const LControlDescriptor& descriptor);
    // Both then count an unclipped control at its parent, move the children into `previous`
    // (the focus stays when a child held it) and lay the control out afresh.
    void DetachChildrenAndLayOut(RCPtrArray<LControl>& previous);
    // The top-level part of a re-skin: the window keeps its place and size unless
    // AdjustWindowRect moves it, and the layout is pinned there.
    void KeepWindowPlacement();
    // The re-skin's last top-level step: the control fills its window's client area again.
    void FillWindowClientArea();
    // Re-skins the children of the copy by name from the descriptor's sub-controls.
    void ReapplyChildren(const RCPtr<LControlDescriptor>& descriptor, RCPtrArray<LControl>& previous);
    // The window a parentless control lays itself out in: its own, else the application's
    // active one, else the first one; null when none.
    RCPtr<IControlWindow> GetLayoutWindow() const;
    // The text-size part of the minimum rule on one axis: the minimum the current look's text
    // needs at `size`.
    double TextMinimum(int32_t axis, double minimum, const PointT<double>& size);
    // The far edge a named limit asks for on an axis, from the extent of the children it names
    // ("Children": all; else the one of that name); false when there is nothing to apply.
    bool NamedLimitEdge(const LayoutLimit& limit, int32_t axis, double anchor, double position, double size,
                        double& farEdge);
    // Displayed with every ancestor, enabled, and under an enabled parent: input may reach it.
    bool IsUsable() const;
    // The focus request of a press: the control takes the focus when it can hold it at its
    // place in the tree, else its parent is asked.
    void TakeOrPassFocusRequest();
    // The key to the hot keys of the tree's window, then, when they bind nothing (or there is no
    // window), to the application's.
    void OfferToHotKeys(const KeyCode& key) const;
    // Closes and detaches every child of that name (also one waiting for its deferred removal),
    // so that a new one of the name can join.
    void CloseChildrenNamed(const StringW& name);
    // The release of a scrolling drag: a fast one flings the content on, slowing down.
    void Fling();
    // Clipped children docked on `dockedAxes` axes from `position` on: drawn when `draw`,
    // else only their unclipped descendants collected.
    void DrawChildRun(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion, RCPtrArray<LControl>& setAside,
                      const ClipSpec& spec, uint32_t& position, int32_t dockedAxes, bool draw);
    // The surface preparation of a draw: the pending parts now visible, in surface
    // coordinates, cleared to transparent.
    void PrepareSurface(const RCPtr<LRenderer>& renderer, RectList& surfaceRegion);
    // Runs `draw` once per repaint rectangle that meets the control, clipped to it.
    void ForEachRepaintRect(const RCPtr<LRenderer>& renderer, const RectList& repaintRegion,
                            int32_t (LControl::*draw)(const RCPtr<LRenderer>&));
};
}
