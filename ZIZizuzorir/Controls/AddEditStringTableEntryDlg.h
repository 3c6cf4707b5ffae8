#pragma once
// VX::LAddEditStringTableEntryDlg ("Framework.Skinning.DialogAddEditStringTableEntry"): the skin
// editor's modal dialog for one string-table entry: its id, its text in the language edited and
// its help text. The id list holds every id known to the program; a typed id is upper-cased and,
// when new, added to the list. The text box holds one line: in it, backslash-n and backslash-t
// stand for a line feed and a tab, and two backslashes for one, so that every value has a shown
// form that reads back as exactly that value (ShownEntryValue). The dialog changes no table: its
// caller reads the entry after OK.
//
// An id becomes an identifier of the generated string-id header, so OK keeps the dialog open for
// an id of other characters than those of EditorNameRules.h's IsTableIdName, the empty id among
// them, for one longer than the readers take (SkinLimits::kMaxStringIdLength), which no save
// could write, and for a new id that makes the header's identifier of a known one ("PAD.X" beside
// "PAD-X", EditorNameRules.h's StringIdClashRefusal); it says why in "labelReason". OK also keeps it
// open for an id another entry of the edited table has (SetTakenIds): the entry would replace it.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <cstdint>

namespace VX
{
class LComboBox;
class LLabel;
class LTextBox;

class LAddEditStringTableEntryDlg : public LHandlingControl<LAddEditStringTableEntryDlg, LDialog>
{
public:
    LAddEditStringTableEntryDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LAddEditStringTableEntryDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract (E_FAIL when one is missing) and lists the known ids.
    HRESULT Initialize() override;

    // For an edit: the title becomes the string "LABEL_EDIT_STRING_TABLE_ENTRY" (empty without
    // it), then the id is selected (appended when the list lacks it) and the texts shown as
    // they are (the caller gives the value in its shown form, ShownEntryValue): 0. E_FAIL, after
    // the title, for an empty id.
    HRESULT SetEntry(const StringW& id, const StringW& text, const StringW& help);
    // The id, the value the text stands for (EntryValueFromShown), and the help: 0. E_FAIL, all
    // unchanged, for an empty id.
    HRESULT GetEntry(StringW& id, StringW& text, StringW& help) const;
    // The ids of the table's other entries, which OK refuses (none until set).
    void SetTakenIds(const StringArrayT& ids) { mTakenIds = ids; }

private:
    int32_t OnIdValidating(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnDialogClosing(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);

    RCPtr<LComboBox> mIdComboBox;
    RCPtr<LTextBox> mValueBox;
    RCPtr<LTextBox> mHelpBox;
    RCPtr<LLabel> mReasonLabel;
    StringArrayT mKnownIds; // the ids known when the dialog was made
    StringArrayT mTakenIds;
};

// A value as one line shows it: each backslash doubled, each line feed and tab written as
// backslash-n and backslash-t.
StringW ShownEntryValue(const StringW& value);
// The value a shown text stands for: two backslashes one, backslash-n a line feed, backslash-t a
// tab; any other backslash stays as it is. It gives back exactly the value ShownEntryValue shows.
StringW EntryValueFromShown(const StringW& shown);

// Selects the id in an id combo box: the item of exactly that text, else a new last item of it.
void SelectTableId(LComboBox& ids, const StringW& id);
// The closing check of a dialog with an id combo box: an OK close is cancelled while the id,
// upper-cased, is not a table id, is longer than `maxLength` characters or is one of `taken`, the
// reason shown in the label. Nothing without the combo box.
void RefuseOkWithoutTableId(const LDialog& dialog, const LComboBox* ids, LLabel& reasonLabel,
                            const RCPtr<LNotification>& closing, const StringArrayT& taken,
                            uint32_t maxLength = UINT32_MAX);
}
