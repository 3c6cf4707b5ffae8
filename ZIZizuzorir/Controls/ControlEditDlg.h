#pragma once
// VX::LControlEditDlg ("Framework.Skinning.ControlEditorDialog"): the skin editor's dialog that
// edits the description of one control of the running application (its layout, font, strings,
// create parameters, children and looks) and applies every change at once: it re-skins the live
// control being edited, if any, and gives the edits to every descriptor of the same identity and
// skin. It works on a private copy of the control's stored definition (the working descriptor)
// and counts as changed while that differs from the snapshot taken when loading finished or the
// skin files were written; its title then carries the mark "(*<count>) ".
//
// After each applied edit it posts "NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED" (itself as the
// parameter) to the application notification center; every other open dialog reloads its copy
// when the center's queue is delivered, never inside the apply. "NID_APP_EDITS_EXPORTED" makes
// every open dialog take a new snapshot.
//
// Open dialogs are listed process-wide; the list holds each one and counts as one of its
// internal references, given up when the dialog closes or releases its internal references.
// A skin switch of the application leaves the dialog's window as it is.
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinEditorWindow.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LButton;
class LComboBox;
class LControlEditStringPropertyPanel;
class LCreateParamTable;
class LFontDescriptor;
class LFontSelectionPanel;
class LLabel;
class LLookEditPanel;
class LMainMenu;
class LMenuItemDescriptor;
class LSizeOrPositionPanel;
class LSkinDescriptor;
class LStringTable;
class LTabControl;
class LTextBox;

class LControlEditDlg : public LHandlingControl<LControlEditDlg, LDialog>, public ISkinEditorWindow
{
public:
    LControlEditDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LControlEditDlg() override;

    static const SkinContract& Contract();
    // The command of the Go To Child items, of the dialog's menu and of its child list's.
    static const WCHAR kGotoChildCommand[];
    // What each applied edit posts to the application notification center.
    static const WCHAR kDescriptorUpdated[];
    // The dialogs open now, in the order they were opened.
    static const RCPtrArray<LControlEditDlg>& GetOpenDialogs();

    // The dialog base's failure unchanged; E_FAIL when a part is missing or of another class.
    // Binds the parts, sets the automatic client height and registers the handlers.
    HRESULT Initialize() override;
    // "NID_MENU_GOTO_CHILD" is enabled exactly while the edited control has children. 0.
    HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                MenuItemState& state) override;
    // Leaves the list of open dialogs.
    void OnDialogClosed() override;
    // Leaves the list of open dialogs, then as the base.
    HRESULT ReleaseInternalReferences() override;

    // The steps that open a dialog shown in its window: names it, joins the list of open
    // dialogs, takes the run-time control edited (may be null) and the owner path of a
    // descriptor edited without one, loads the descriptor and takes the snapshot. The load's
    // result.
    HRESULT Open(const StringW& name, const RCPtr<LControl>& control, const RCPtr<LControlDescriptor>& descriptor,
                 const StringArrayT& path);

    // A private copy of the descriptor's stored definition becomes the working descriptor and
    // the panels show it; reports nothing. 0; E_FAIL for null or a descriptor without a stored
    // definition, the dialog then as it was.
    HRESULT LoadDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    // Applies what the panels show (with a reload of the panels afterwards when asked): the
    // update handler's result.
    int32_t RequestUpdate(bool reload);
    // The working descriptor counts as unchanged from now on; the title loses its mark.
    void TakeSnapshot();
    // The run-time control edited (null: none) and the info label for it.
    void SetEditedControl(const RCPtr<LControl>& control);
    void SetDialogName(const StringW& name);

    const RCPtr<LControl>& GetEditedControl() const { return mEditedControl; }
    const RCPtr<LControlDescriptor>& GetWorkingDescriptor() const { return mWorking; }
    const RCPtr<LControlDescriptor>& GetSnapshot() const { return mSnapshot; }
    // Whether the working descriptor differs from the snapshot.
    bool IsChanged() const;
    const StringArrayT& GetChildNames() const { return mChildNames; }
    // The title the window shows.
    const StringW& GetTitle() const { return mTitle; }

    // Opening and navigation (ControlEditDlgOpening.cpp).

    // What a dialog edits: the class of the skin holding the control (empty for a control of an
    // application skin), that skin's name and the control's name. Two dialogs edit the same
    // control when all three are equal; a joined text could not tell "Foo" + "Bar" from
    // "Fo" + "oBar".
    struct Identity
    {
        StringW skinClass;
        StringW skin;
        StringW control;

        bool operator==(const Identity& other) const;
    };
    // The descriptor's identity; all empty for null.
    static Identity GetIdentity(const RCPtr<LControlDescriptor>& descriptor);
    // The identity for display and as the dialog's name: "ROOT" or the skin class, "|", the
    // skin name, "|" and the control name; empty for null.
    static StringW GetIdentifierText(const RCPtr<LControlDescriptor>& descriptor);
    // The open dialog of the identity of the control's descriptor; null when none or for null.
    static RCPtr<LControlEditDlg> FindOpenDialog(const RCPtr<LControl>& control);
    // The dialog of the run-time control, or of the descriptor edited without one (its owners'
    // path: the application skin's full name, then the owners from the top down): the open
    // dialog of its identity brought to the front, else a new one in a window of its own. Null
    // for null, or when no dialog can be made (nothing is listed then).
    static RCPtr<LControlEditDlg> OpenForControl(const RCPtr<LControl>& control);
    static RCPtr<LControlEditDlg> OpenForDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                    const StringArrayT& path);
    // Closes the open dialogs from the last, stopping at one with a modal window over it (which
    // comes to the front), with changes, or that refuses: true when all closed.
    static bool CloseAll();
    // The dialog of the edited control's direct child of that name; null when none opens.
    RCPtr<LControlEditDlg> OpenChildEditDlg(const StringW& name);
    // Registers the Go To commands on the dialog's root window, then as the base.
    void RegisterNotifications() override;
    // The names of the owners of what the dialog edits.
    const StringArrayT& GetPath() const { return mPath; }

    // Fills the looks page from the working descriptor: the skins of its class, the current
    // application skin's suffixes, the look count, the look slots and the registered look names;
    // the selected slot is kept while below the number of slots, else slot 0, and shown anew.
    void RefreshLooksTab();

private:
    static RCPtr<LControlEditDlg> FindOpen(const Identity& identity);
    // A new dialog from the editor's skin, shown in a window of its own; null when none.
    static RCPtr<LControlEditDlg> MakeShown();
    int32_t OnGotoMenu(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                       int32_t extra);
    void GotoParent();
    // "NID_MENU_FILE_EXPORT": the application editor's export.
    int32_t OnExportMenu(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    void GotoChild(const RCPtr<LMenuItemDescriptor>& item);
    // The path of the edited control, from its ancestors and the application skin of the top.
    void BuildControlPath();
    // The descendant at the names below the working descriptor (each a sub-control of the one
    // before) opened by descriptor; nothing when a name is missing.
    RCPtr<LControlEditDlg> OpenDescendant(const StringArrayT& names);

    Identity mIdentity;

    int32_t OnValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnUpdateRequest(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnAppEditsExported(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);

    void RegisterHandlers();
    // Applies the panels, then reloads when asked or when another dialog announced edits
    // meanwhile, then announces its own. An apply that raises (the re-skin of the edited control
    // making a child of a class the program cannot create) is shown in the error box and taken
    // back.
    void Apply(bool reload);
    void ApplyPanels();
    // After a failed apply: the dialog loads the stored definitions again, which the failed
    // edit never reached, and the edited control, which the apply may have left half
    // re-skinned, takes them anew.
    void TakeBackFailedEdit();
    // After an apply that shared the working descriptor's nested controls with the stored
    // definitions: the working descriptor takes copies of its own, so that a panel's edit of
    // them (a child added, renamed or given another class) reaches the stored definitions only
    // through the next apply, and not at all when that fails.
    void OwnNestedControls();
    void ReadLayout();
    void ReadLook();
    // The edits to every descriptor of the same skin and identity: the number of descriptors
    // of the identity that took them.
    int32_t PropagateEdits();
    // Re-skins the edited control in its window: the number of descriptors the edits reached,
    // 0 when the re-skin failed. A class the factory cannot create, new in the working descriptor's
    // tree against the snapshot, raises the factory's error first, the control and the descriptors
    // untouched.
    int32_t ReskinEditedControl();
    void LoadLayout();
    void LoadFont();
    // The name box selects the name's item, or shows the name typed when no item has it.
    void ShowLookName(const StringW& name);
    void ShowInfo();
    void RefreshChildren();
    void BuildChildMenu(LMenuDescriptor& item, const LControlDescriptor& descriptor);
    HRESULT UpdateTitle(uint32_t count);
    RCPtr<LFontDescriptor> GetEffectiveFont() const;
    void LeaveOpenDialogs();
    void SetCaption(const RCPtr<LSizeOrPositionPanel>& panel, const WCHAR* label, const StringW& text);
    // The text of the id in the control's string table; empty when none.
    StringW SkinString(const RCPtr<LControl>& control, const WCHAR* id) const;
    // The looks of the descriptor's skin; null when none.
    static RCPtr<LookDescriptorList> LooksOf(const LControlDescriptor& descriptor);
    // What a combo box shows: the text typed into its text box, else its own text.
    static StringW ShownText(const LComboBox& box);

    RCPtr<LControl> mEditedControl;
    RCPtr<LControlDescriptor> mSnapshot;
    RCPtr<LControlDescriptor> mWorking;
    StringArrayT mChildNames;
    StringArrayT mSiblingNames;
    StringArrayT mPath;
    RCPtr<LStringTable> mStringTable;
    RCPtr<LCreateParamTable> mCreateParams;
    StringW mTitle;
    // The look slot the look panels were loaded from, the one an apply writes; -1 none.
    int32_t mShownLookSlot = -1;
    // A look was chosen by name for the slot shown: the panels show it, though neither was edited.
    bool mLookChosen = false;
    bool mUpdating = false;
    // Set while the panels are applied; a reload asked meanwhile waits for the end.
    bool mApplying = false;
    bool mReloadPending = false;

    RCPtr<LMainMenu> mMainMenu;
    RCPtr<LButton> mClipButton;
    RCPtr<LButton> mVisibleButton;
    RCPtr<LButton> mEnabledButton;
    RCPtr<LFontSelectionPanel> mFontPanel;
    RCPtr<LSizeOrPositionPanel> mXMinPanel;
    RCPtr<LSizeOrPositionPanel> mXMaxPanel;
    RCPtr<LSizeOrPositionPanel> mXSizePanel;
    RCPtr<LSizeOrPositionPanel> mXPositionPanel;
    RCPtr<LSizeOrPositionPanel> mYMinPanel;
    RCPtr<LSizeOrPositionPanel> mYMaxPanel;
    RCPtr<LSizeOrPositionPanel> mYSizePanel;
    RCPtr<LSizeOrPositionPanel> mYPositionPanel;
    RCPtr<LTextBox> mClassNameBox;
    RCPtr<LControlEditStringPropertyPanel> mCreateParamsPanel;
    RCPtr<LControlEditStringPropertyPanel> mStringsPanel;
    RCPtr<LControlEditStringPropertyPanel> mChildListPanel;
    RCPtr<LLabel> mLookCountLabel;
    RCPtr<LComboBox> mSkinComboBox;
    RCPtr<LComboBox> mLookSlotComboBox;
    RCPtr<LComboBox> mLookNameComboBox;
    RCPtr<LLookEditPanel> mBaseLookPanel;
    RCPtr<LLookEditPanel> mOverrideLookPanel;
    RCPtr<LLabel> mInfoLabel;

    // Skin, look and class commands of the looks and class pages (ControlEditDlgCommands.cpp).

    // Registers the commands' handlers and the look name box's rename menu, whose receiver the
    // dialog then is (one more internal reference). The registration's result.
    HRESULT RegisterLooksPageHandlers();
    // Gives up being the look name box's menu receiver and its internal reference.
    void ReleaseLookNameMenu();
    int32_t OnCommand(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                      int32_t extra);
    int32_t OnCopyTextDescriptor(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnRenameLook(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    int32_t OnLooksTabSelected(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    void OnSkinChosen();
    void OnLookSlotChosen();
    void EditLookList();
    void RenameSkin();
    void RenameClass();
    void ShowSuffixes();
    // The look count label, formatted with the number of look slots.
    void ShowLookCount(uint32_t count);
    void ShowLookSlot(int32_t slot);
    // The look slot combo box's texts: the edited control's look names, else "Look Index %02u:".
    StringArrayT LookSlotNames(uint32_t count) const;
    void ShowSkinNames(const StringW& selected);

    RCPtr<LButton> mRenameClassButton;
    RCPtr<LComboBox> mSuffixComboBox;
    RCPtr<LButton> mExternalFileButton;
    RCPtr<LButton> mEditLookListButton;
    RCPtr<LLabel> mLookListHeader;
    RCPtr<LButton> mRenameSkinButton;
    RCPtr<LTabControl> mLooksTabControl;
    // Skins made from a typed name: held while the dialog lives, so that they can be chosen.
    RCPtrArray<LSkinDescriptor> mCopySkins;
    bool mLookNameMenuReceiver = false;
};
}
