#pragma once
// VX::LAddEditCreateParamEntryDlg ("Framework.Skinning.DialogAddEditCreateParam"): the skin
// editor's modal dialog for one create parameter of a control: its id, its type (0 Boolean,
// 1 Integer, 2 Real, 3 String, as LCreateParamTable codes them) and its value, entered with the
// editor of the type; exactly one of the four editors shows. The id list holds every parameter
// name known to the program; a typed id is upper-cased and, when new, added to the list. An
// edited parameter keeps its type. Values travel as text, written the same in every locale. The
// dialog changes no table: its caller reads the parameter after OK.
//
// An id is a key the code looks up, so OK keeps the dialog open for an id of other characters
// than those of EditorNameRules.h's IsTableIdName, the empty id among them, and for an id another
// parameter of the edited table has (SetTakenIds), which the parameter would replace; it says why
// in "labelReason".
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LComboBox;
class LLabel;
class LNumericUpDown;
class LTextBox;

class LAddEditCreateParamEntryDlg : public LHandlingControl<LAddEditCreateParamEntryDlg, LDialog>
{
public:
    LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LAddEditCreateParamEntryDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract (E_FAIL when one is missing), lists the known ids and the
    // four types, gives the number boxes the 32-bit range (the real one four decimals), and
    // selects Boolean.
    HRESULT Initialize() override;

    // For an edit: the title becomes the string "LABEL_EDIT_CREATE_PARAM" (empty without it);
    // then the value goes into the editor of the type, the type is selected and can no longer be
    // changed, and the id is selected (appended when the list lacks it): 0. E_FAIL, after the
    // title, for an empty id or a type code outside 0 to 3.
    HRESULT SetEntry(const StringW& id, const StringW& value, const int32_t& typeCode);
    // The id, the value as text ("True" or "False"; a whole number; a real with six decimals;
    // the text) and the type code: 0. E_FAIL, all unchanged, for an empty id or no type. A value
    // that its editor still shows as SetEntry showed it reads back exactly as it was given (its
    // own spelling of a flag or number, one past the editor's range).
    HRESULT GetEntry(StringW& id, StringW& value, int32_t& typeCode) const;
    // The ids of the table's other parameters, which OK refuses (none until set).
    void SetTakenIds(const StringArrayT& ids) { mTakenIds = ids; }

    // A value of the number boxes as its type writes it: a whole number (cut towards zero) or a
    // real with six decimals, a "." before them.
    static StringW IntegerText(double value);
    static StringW RealText(double value);

private:
    int32_t OnTypeSelected(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnIdValidating(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnDialogClosing(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    // The editor of the type code; null for another code.
    RCPtr<LControl> ValueEditor(int32_t typeCode) const;
    // The value as the editor of the type shows it, written as GetEntry writes it.
    StringW ShownValue(int32_t typeCode) const;

    RCPtr<LComboBox> mIdComboBox;
    RCPtr<LTextBox> mTextBox;
    RCPtr<LComboBox> mBooleanBox;
    RCPtr<LNumericUpDown> mIntegerBox;
    RCPtr<LNumericUpDown> mRealBox;
    RCPtr<LComboBox> mTypeComboBox;
    RCPtr<LLabel> mReasonLabel;
    StringArrayT mTakenIds;
    // What SetEntry was given, of which type, and how its editor then showed it.
    StringW mLoadedValue;
    int32_t mLoadedType = -1;
    StringW mLoadedShown;
};
}
