#pragma once
// VX::LControlEditStringPropertyPanel ("Framework.ControlEditorDialog.ChildViewPanel",
// "...StringEditPanel", "...CreateParamsEditPanel"): one panel serving as three pages of the skin
// editor. Which page it is follows from the parts its skin gives it, not from its type name:
// with "buttonAddCreateParam" it lists a control's create parameters, else with
// "buttonAddStringTableEntry" a string table in one of fifteen languages, else a control's child
// controls with their z, tab and layout orders. Its add, edit and remove buttons open the editor's
// small dialogs; it edits in place what its host loads (the host's objects are shared, not
// copied) and tells the host of each change by "NID_VALUE_CHANGE" distributed from the panel;
// loading reports nothing.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

#include <functional>

namespace VX
{
class LApplicationDescriptor;
class LButton;
class LCheckedComboBox;
class LCheckedListBox;
class LControlDescriptor;
class LCreateParamTable;
class LDialog;
class LMenuDescriptor;
class LMultiColumnListBox;
class LStringTable;

class LControlEditStringPropertyPanel : public LHandlingControl<LControlEditStringPropertyPanel, LPanel>
{
public:
    enum Mode : int32_t
    {
        kCreateParamMode = 0,
        kStringTableMode = 1,
        kChildControlMode = 2,
    };

    // The languages the string-table page offers, in the order it lists them.
    struct Language
    {
        const WCHAR* name;
        int32_t id;
    };
    static constexpr int32_t kLanguageCount = 15;
    static const Language kLanguages[kLanguageCount];

    // The child list's number editors: z order 0 to 999, tab and layout order -999 to 999.
    static constexpr int32_t kMaxOrder = 999;

    LControlEditStringPropertyPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LControlEditStringPropertyPanel() override;

    // The factory's functions of the three type names, each checked against the contract of the
    // mode its skins are for; the mode itself follows from the parts.
    static RCPtr<LControl> CreateChildViewPanel(const RCPtr<LControl>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor);
    static RCPtr<LControl> CreateStringEditPanel(const RCPtr<LControl>& parent,
                                                 const RCPtr<LControlDescriptor>& descriptor);
    static RCPtr<LControl> CreateCreateParamsEditPanel(const RCPtr<LControl>& parent,
                                                       const RCPtr<LControlDescriptor>& descriptor);

    // The parts of each mode's skin.
    static const SkinContract& ChildContract();
    static const SkinContract& StringTableContract();
    static const SkinContract& CreateParamContract();
    // The contract of the mode the panel's parts choose.
    static const SkinContract& ContractOf(Mode mode);

    // Chooses the mode by the parts and binds that mode's parts: the panel base's failure
    // unchanged; E_FAIL when a part is missing or of another class, or a set-up fails.
    HRESULT Initialize() override;

    Mode GetMode() const { return mMode; }

    // Child-control page: lists the sub-controls of the descriptor's skin. 0; E_INVALIDARG for
    // null; E_FAIL in another mode, nothing stored.
    HRESULT SetControlDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    // String-table page: the table in the languages of the factory's application, the others
    // taken out of the language box for good. 0; E_INVALIDARG for null; E_FAIL in another mode
    // (after storing the table).
    HRESULT SetStringTable(const RCPtr<LStringTable>& table);
    // String-table page: the string table of the application skin of that name, the check marks
    // the application's languages, which unchecking a language changes. 0; E_INVALIDARG for a
    // null descriptor or a name that names no application skin (nothing loaded); E_FAIL in
    // another mode.
    HRESULT SetAppSkin(const RCPtr<LApplicationDescriptor>& application, const AppSkinName& skinName);
    // Create-parameter page. 0; E_INVALIDARG for null; E_FAIL in another mode (after storing).
    HRESULT SetCreateParamTable(const RCPtr<LCreateParamTable>& table);
    // Shows nothing and takes no edit until the next load: no rows, no language chosen or
    // checked, the add, edit and remove buttons of the child and string pages disabled. Reports
    // nothing.
    void Clear();

    const RCPtr<LControlDescriptor>& GetControlDescriptor() const { return mControlDescriptor; }
    const RCPtr<LStringTable>& GetEditedStringTable() const { return mEditedTable; }
    // The table edited, one the panel made itself when an add found none.
    const RCPtr<LCreateParamTable>& GetCreateParamTable() const { return mCreateParams; }

private:
    using Handler = int32_t (LControlEditStringPropertyPanel::*)(const RCPtr<LNotificationDistributor>&,
                                                                 const RCPtr<LNotification>&, int32_t);

    HRESULT InitializeChildMode();
    void InitializeStringMode();
    // Column 0 and 1 headers: the panel's own strings, else the defaults.
    void SetHeaders(const WCHAR* left, const WCHAR* right);
    void Listen(Handler handler, LNotificationDistributor* sender, const WCHAR* name);

    int32_t OnAdd(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                  int32_t extra);
    int32_t OnEdit(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                   int32_t extra);
    int32_t OnRemove(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                     int32_t extra);
    int32_t OnItemEdited(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    int32_t OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnRowRightClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnOrderEditorCreated(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnMenuCommand(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnLanguageSelected(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);
    int32_t OnLanguageChecks(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);

    // Adds (or edits the selected) entry of the panel's mode.
    void EditInMode(bool add);

    // Child-control page.
    void EditChild(bool add);
    void RemoveChild();
    // The index of that very child among the skin's sub-controls; -1 when it is not there.
    static int32_t IndexOfChild(const LSkinDescriptor& skin, const LControlDescriptor& child);
    // Turns auto-repeat off and sets the range of the row's number editor in that column.
    void SetUpOrderEditor(LControl& row, int32_t column);

    // String-table page.
    void EditString(bool add);
    void RemoveString();
    void RefreshStrings();
    // The language box's check marks.
    LCheckedListBox& Checks() const;
    // Checks the offered languages and, for an application, unchecks the others, which a
    // control's table takes out of the box for good; the box's own check box only shows, the
    // list's toggle on a click for an application only. Then selects the current language (none
    // when the box lacks it), which fills the list.
    void ShowLanguages(const Array<uint32_t>& offered, int32_t current, bool forApplication);
    // The language box's item's language id; -1 without one.
    int32_t LanguageIdAt(int32_t item) const;
    void FillStringRows();

    // Create-parameter page.
    void EditCreateParam(bool add);
    void RemoveCreateParam();
    void FillCreateParamRows();

    // The dialog of the editor's own skin made by the factory as a T; null without it.
    template <class T>
    RCPtr<T> MakeDialog(const WCHAR* name) const;
    // Runs the dialog modally and, after OK, reads it: true when both went well. The dialog is
    // closed and released either way.
    static bool RunDialog(LDialog& dialog, const std::function<bool()>& read);
    // Asks yes or no, the text a format of the name: true for yes.
    bool Confirm(const WCHAR* format, const StringW& name, const WCHAR* caption) const;
    // A sort the user chose by a header: its column (-1 for none) and direction.
    struct ListSort
    {
        int32_t column;
        bool ascending;
    };
    // The sort the list shows, to be applied again after a refill (Resort).
    ListSort ShownSort() const;
    void Resort(const ListSort& sort);
    // Selects the row, or the last one when it is past the end; nothing without rows.
    void SelectRowOrLast(int32_t row);
    // The row's cell text.
    StringW CellText(int32_t column, int32_t row) const;
    void UpdateButtons();
    void SignalChange();

    Mode mMode = kChildControlMode;
    RCPtr<LButton> mAddButton;
    RCPtr<LButton> mEditButton;
    RCPtr<LButton> mRemoveButton;
    RCPtr<LMultiColumnListBox> mList;
    RCPtr<LCheckedComboBox> mLanguageBox;
    RCPtr<LControlDescriptor> mControlDescriptor;
    RCPtr<LStringTable> mEditedTable;
    RCPtr<LCreateParamTable> mCreateParams;
    RCPtr<LApplicationDescriptor> mApplication;
    RCPtr<LAppSkin> mAppSkin;
    bool mLoading = false;
};
}
