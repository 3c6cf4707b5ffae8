#pragma once
// VX::LPartEditPanel ("Framework.PartPanel"): the skin editor's panel for one visual part: its
// name, whether it shows a region of one of the skin's images (the file, the region's left and
// top), its size, its resize type (stretch, tile, center), its colorizer with the alpha modifier,
// and a context-menu command on the name that renames the part.
//
// Visual parts are shared registry objects and never change in place: every edit takes the part
// the inputs describe from the registry (an equal one, or a new anonymous one named "*" and its
// key) and shows its name. It keeps the mask of the part shown, which it does not edit, and
// values it shows clamped (an extent past its limit, an alpha modifier above 1) stay as loaded
// until edited. The host hears "NID_VALUE_CHANGE" from the panel and reads the part with
// GetVisualPart. Loading a part with SetVisualPart reports nothing. Only the rename command
// changes the registry, by name, and reports nothing: the part object stays the same.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/ControlBase/ImageRegion.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

namespace VX
{
class LBitmap;
class LButton;
class LColorizerEditPanel;
class LComboBox;
class LNumericUpDown;
class LVisualPartDescriptor;

class LPartEditPanel : public LHandlingControl<LPartEditPanel, LPanel>
{
public:
    // The numbers' bounds while no image limits them.
    static constexpr int32_t kMaxExtent = 9999;

    LPartEditPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LPartEditPanel() override;

    static const SkinContract& Contract();

    // The panel base's failure unchanged; E_FAIL when a part is missing or of another class, or
    // the set-up raises a runtime error. Fills the image box with the skin's images.
    HRESULT Initialize() override;
    // Gives up the name box's hold on the panel as its menu receiver, then the base's.
    HRESULT ReleaseInternalReferences() override;

    // The registry's part of the shown values into `part` (null when a colour part has no
    // colorizer), the part shown itself while they are its values, its name shown. 0.
    HRESULT GetVisualPart(RCPtr<LVisualPartDescriptor>& part);
    // Shows the part (null: opaque black, 16 by 16, tiled) without a report, the numbers' ranges
    // those of the part, the editing rows collapsed. 0.
    HRESULT SetVisualPart(const RCPtr<LVisualPartDescriptor>& part);
    // Hidden collapses every row; shown brings back the header, the name and what the expand
    // button says. 0.
    HRESULT SetHidden(bool hidden);

private:
    bool UsesImage() const;
    // The path of the chosen image while the part uses one, else empty.
    StringW ImagePath() const;
    // The bitmap of the image of that name; null when it cannot be read or decoded.
    static RCPtr<LBitmap> LoadImage(const StringW& imageName);
    // The numbers' ranges for a region at (left, top) of the bitmap (null: no image), then the
    // values, each shown clamped into its range; a value whose range changed is clamped into it
    // when `clampToNewRanges`, else it reads back as given until the user changes it.
    void ShowNumbers(const RCPtr<LBitmap>& bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                     bool clampToNewRanges);
    void UpdateValueRanges();
    void SetExpanded(bool expanded);
    // The registry's names of the named parts as the name box's items.
    void FillNames();
    void ReportChange();

    int32_t OnExpandCollapse(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnValueChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnRenamePart(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);

    RCPtr<LPanel> mHeaderPanel;
    RCPtr<LPanel> mNameRow;
    RCPtr<LButton> mExpandButton;
    RCPtr<LComboBox> mNameBox;
    RCPtr<LPanel> mEditorPanel;
    RCPtr<LPanel> mAlphaMaskHeader;
    RCPtr<LPanel> mAlphaMaskEditor;
    RCPtr<LButton> mUsesAlphaMask;
    RCPtr<LColorizerEditPanel> mColorizerPanel;
    RCPtr<LButton> mColorizerEnable;
    RCPtr<LPanel> mImageHeader;
    RCPtr<LPanel> mImageEditor;
    RCPtr<LButton> mUsesImage;
    RCPtr<LNumericUpDown> mLeft;
    RCPtr<LNumericUpDown> mTop;
    RCPtr<LPanel> mSizeRow;
    RCPtr<LNumericUpDown> mWidth;
    RCPtr<LNumericUpDown> mHeight;
    RCPtr<LPanel> mResizeRow;
    RCPtr<LComboBox> mResizeType;
    RCPtr<LComboBox> mImageFile;
    // The region's left and top and the part's size as loaded.
    LoadedValue mLoadedLeft, mLoadedTop, mLoadedWidth, mLoadedHeight;
    // The part given to show (null for none), which the panel hands back while its values are
    // shown, and its mask, which every part the panel builds keeps.
    RCPtr<LVisualPartDescriptor> mShownPart;
    ImageRegion mShownMask;
    // The image file item of the part shown, where a choice that cannot be decoded returns to.
    int32_t mShownImage = 0;
    // The panel fills its own inputs: their changes are not the user's.
    bool mUpdating = false;
    // The ranges are being set: the numbers' changes are the panel's own.
    bool mAdjustingRanges = false;
    // The name box holds the panel as its menu receiver.
    bool mIsMenuReceiver = false;
};
}
