#pragma once
// VX::LAppEditDlg ("Framework.Skinning.DialogAppSkinEditor"): the skin editor's top-level dialog
// for the application description as a whole: the application's name, its skins (skins panel),
// the selected skin's font, top-level child controls (children panel and the Go To Child
// submenu) and string tables, and the export that writes the skin files and the generated
// sources.
//
// It works on a copy of the control factory's application description and hands the copy back
// to the factory after every change; while the selected skin is the application's current one
// each change is applied to the running windows at once; the control edit dialogs change the same
// skins, and each edit they apply reaches its title as well. It counts as changed while an export
// would write something else than the export at opening or the last export would have: the
// title then carries "(*)" after the name, and closing is refused.
//
// At most one exists: a process-wide handle refers to the open one and counts as one of its
// internal references. A skin switch of the application leaves its window as it is.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/SkinEditorWindow.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>
#include <string>

namespace VX
{
class LAppChildrenPanel;
class LAppSkinsPanel;
class LApplicationDescriptor;
class LControlEditStringPropertyPanel;
class LFontSelectionPanel;
class LMainMenu;
class LTextBox;

class LAppEditDlg : public LHandlingControl<LAppEditDlg, LDialog>, public ISkinEditorWindow
{
public:
    LAppEditDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LAppEditDlg() override;

    static const SkinContract& Contract();

    // The open editor shown and brought to the top, else a new one made from the editor's skin in
    // a window of its own, loaded with a copy of the factory's description and the current skin.
    // Null when the editor's skin makes none (nothing is made or kept then).
    static RCPtr<LAppEditDlg> OpenAppEditor();
    // The open editor; null when none.
    static RCPtr<LAppEditDlg> GetOpenEditor();
    // The open editor's export: its result; E_FAIL when no editor is open.
    static HRESULT ExportAppEdits();

    // Closes the editor unless a control edit dialog holds changes or the description has
    // unexported ones: false when refused, and a message box tells the author that the edits
    // must be exported first.
    bool CloseEditor();
    // The control edit dialog of the selected skin's child of that name: the live top-level
    // control's while the current skin is selected, else the child's descriptor's, or with
    // `openInNewWindow` the child made and shown in a window of its own first. Null when none
    // opens (a name that is no child among them, or a child of a class the program cannot
    // create, which the error box then names).
    RCPtr<LControlEditDlg> OpenChildEditor(const StringW& name, bool openInNewWindow);

    // The dialog's base, its parts bound (E_FAIL when one is missing or of another class) and
    // its handlers registered.
    HRESULT Initialize() override;
    // Attached to its window: the menu commands registered on it, then as the base.
    void RegisterNotifications() override;
    // "NID_MENU_GOTO_STRING_TABLE_EDITOR" always enabled, "NID_MENU_GOTO_CHILD" while the shown
    // skin has children; other commands as the menu passed them. 0.
    HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                MenuItemState& state) override;
    // Lets go of the process-wide handle.
    void OnDialogClosed() override;
    // Lets go of the process-wide handle, then as the base.
    HRESULT ReleaseInternalReferences() override;

    // Loads the skin of the edited description into the font, children and string table panels
    // and the Go To Child submenu: 0. Null empties the children and string table panels and the
    // submenu (the font panel stays as it is, its edits going to no skin).
    HRESULT ShowSkin(const RCPtr<LAppSkin>& skin);
    // What an export would write now counts as unchanged; the title loses its mark.
    void MarkSaved();
    // "Edit Application: " and the name, "(*)" after it while changed, as the window's title.
    void UpdateTitle();

    // The export: the skin files, then the generated class list, registration header and
    // skeletons, then "NID_APP_EDITS_EXPORTED" and MarkSaved. A failure on the way is shown in an
    // error box naming the step; nothing is posted and the marks stay then. 0; the failure's code.
    HRESULT Export();

    const RCPtr<LApplicationDescriptor>& GetEditedDescription() const { return mEdited; }
    // Whether an export would write something else than at the last MarkSaved.
    bool IsChanged() const;
    // Whether that is so, or an open control edit dialog holds changes.
    bool HoldsUnexportedEdits() const;
    bool IsCurrentSkinSelected() const { return mCurrentSkinSelected; }
    const StringArrayT& GetChildNames() const { return mChildNames; }
    const StringW& GetTitle() const { return mTitle; }

private:
    int32_t OnNameValidating(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnSkinDataChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnSkinSelectionChanged(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnFontPanelChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    // An edit applied in a control edit dialog: the title follows it.
    int32_t OnControlEdited(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnDialogClosing(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnMenuFileExport(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnMenuGotoChild(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnMenuGotoStringTableEditor(const RCPtr<LNotificationDistributor>& sender,
                                        const RCPtr<LNotification>& notification, int32_t extra);

    // Loads the copy of the factory's description and its current skin, then MarkSaved.
    void Load();
    void LeaveOpenEditor();
    // The description to the factory, re-applied to the running windows while the current skin
    // is selected, then the title.
    void ApplyChange();
    // The skin at the application's current skin index; null outside the list.
    RCPtr<LAppSkin> CurrentSkin() const;
    void ShowSkinFont(const RCPtr<LAppSkin>& skin);
    void OfferOnlySkinFontInputs();
    void BuildGotoChildMenu(const RCPtr<LAppSkin>& skin);
    // The texts an export of the edited description would write, by file.
    std::map<std::string, std::string> ExportTexts() const;
    // The export's steps after the busy scope began: the failing step's name and message when
    // one fails; no message when the author declined to write over files changed on disk.
    bool RunExportSteps(std::string& step, std::string& message);
    // The files an export would write now count as read as they are, unless known already
    // (ExportBaseline).
    void LearnExportedFiles() const;

    RCPtr<LApplicationDescriptor> mEdited;
    // What an export wrote at the last MarkSaved.
    std::map<std::string, std::string> mSavedTexts;
    StringArrayT mChildNames;
    StringW mTitle;
    bool mUpdating = false;
    // Opening shows the current skin, which counts as selected until the selection changes.
    bool mCurrentSkinSelected = true;

    RCPtr<LMainMenu> mMainMenu;
    RCPtr<LFontSelectionPanel> mFontPanel;
    RCPtr<LControlEditStringPropertyPanel> mStringTablePanel;
    RCPtr<LAppSkinsPanel> mSkinsPanel;
    RCPtr<LAppChildrenPanel> mChildrenPanel;
    RCPtr<LTextBox> mNameBox;
};
}
