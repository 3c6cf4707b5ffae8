/*
 * Runs the dialog that edits one control description. A load copies the stored definition into a
 * working descriptor and fills the panels from it; a change in a panel leads to an apply, which
 * reads the panels back into the working descriptor, re-skins the live control if there is one,
 * and hands the edits to the other descriptors. A snapshot, taken on opening and after an export,
 * decides the changed mark in the title. Open dialogs share one static list and tell each other of
 * applies through the notification center. Two flags guard the cycle: mUpdating while the panels
 * are filled, mApplying while an apply runs.
 */
#include "ZIZizuzorir/Controls/ControlEditDlg.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/WindowReskin.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditChanges.h"
#include "ZIZizuzorir/Controls/ControlEditFonts.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/ControlEditTexts.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
namespace
{
const WCHAR kValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kUpdateRequest[] = u"NID_CONTROL_EDIT_DLG_UPDATE_AND_RESKIN_REQ";
const WCHAR kUpdateAndReloadRequest[] = u"NID_CONTROL_EDIT_DLG_UPDATE_RESKIN_AND_RELOAD_REQ";
const WCHAR kAppEditsExported[] = u"NID_APP_EDITS_EXPORTED";

// The list holds counted handles, so a dialog in it stays alive until LeaveOpenDialogs takes it
// out. Being a local static, it is built at the first call.
RCPtrArray<LControlEditDlg>& OpenDialogs()
{
    static RCPtrArray<LControlEditDlg> dialogs;
    return dialogs;
}

// Null slots are left out, so a position here need not be the slot in the list: the slots "a",
// null, "b" give the names "a", "b".
StringArrayT SubControlNames(const LControlDescriptor& descriptor)
{
    StringArrayT names;
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    const ControlDescriptorList* list = skin ? skin->GetSubControls().Get() : nullptr;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        if (const LControlDescriptor* child = list->GetAt(i)->Get())
            names.Add(child->GetControlName());
    return names;
}

// The sub-control of that name; null when none.
const LControlDescriptor* SubControlNamed(const LControlDescriptor* descriptor, const StringW& name)
{
    // One branch of the conditional is a temporary, so its result is one too; binding it to the
    // const reference keeps it alive to the end of the function.
    const RCPtr<LSkinDescriptor>& skin = descriptor ? descriptor->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
    const int32_t index = skin ? skin->FindSubControlIndex(name) : -1;
    return index < 0 ? nullptr : skin->GetSubControls()->GetAt(uint32_t(index))->Get();
}

// Raises the factory's error for the first class of the edited description or of its
// sub-controls that the factory cannot create, where the class is new against the description as
// it was (`before`, null: all of it is new). A live control re-skinned keeps each child whose name
// stays and makes it no control, so a class given to such a child would otherwise reach the
// running windows and the stored definitions unnoticed, though no control of it can ever be made.
// A class that was there already stays allowed: a class renamed for code of its own runs on in the
// controls made before.
void RequireCreatableClasses(const LControlFactory& factory, const LControlDescriptor& edited,
                             const LControlDescriptor* before)
{
    if (!before || before->GetClassName() != edited.GetClassName())
    {
        // The call is made for the error it raises; the function it finds is not used.
        LControlFactory::CreateFunction create;
        factory.GetControlCreateFunction(edited.GetClassName(), create);
    }
    const RCPtr<LSkinDescriptor>& skin = edited.GetSkinDescriptor();
    const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
    // Children are matched by name, not by slot, so moving a child does not make its class new. A
    // renamed child finds no counterpart and gets null, and from there down its whole branch is
    // checked as new.
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        if (const LControlDescriptor* child = children->GetAt(i)->Get())
            RequireCreatableClasses(factory, *child, SubControlNamed(before, child->GetControlName()));
}

[[noreturn]] void ThrowInitializeFailure(HRESULT result, int line)
{
    ThrowFailedResult("Failed Result : " + ResultToString(result) +
                      " : VX::LControlEditDlg::Initialize : Controls\\ControlEditDlg : Line " + std::to_string(line));
}
}

LControlEditDlg::LControlEditDlg(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LControlEditDlg::~LControlEditDlg() = default;

const SkinContract& LControlEditDlg::Contract()
{
    using Self = LControlEditDlg;
// The paths come from adjacent string literals, which the compiler joins, so a macro must stand
// right before a literal or another such macro: VX_LOOKS_PAGE u"/tabControl" becomes
// u"tabControl/pageHolder/looklist/tabControl". A page that moves in the skin needs its path
// changed in one place.
#define VX_CLASS_PAGE u"tabControl/pageHolder/class"
#define VX_LAYOUT_PAGE u"tabControl/pageHolder/layout"
#define VX_LOOKS_PAGE u"tabControl/pageHolder/looklist"
#define VX_LOOK_SELECTION VX_LOOKS_PAGE u"/panelAddRemoveSelectLook"
    static const SkinContract contract{
        "LControlEditDlg",
        {
            BoundPart<Self, LMainMenu, &Self::mMainMenu>(u"mainMenu"),
            CheckedPart<LTabControl>(u"tabControl"),
            CheckedPart<LScrollView>(VX_CLASS_PAGE, true),
            CheckedPart<LScrollView>(VX_LAYOUT_PAGE, true),
            CheckedPart<LScrollView>(VX_LOOKS_PAGE, true),
            CheckedPart<LControl>(VX_LAYOUT_PAGE u"/appearance"),
            BoundPart<Self, LButton, &Self::mClipButton>(VX_LAYOUT_PAGE u"/appearance/buttonClipToParent"),
            BoundPart<Self, LButton, &Self::mVisibleButton>(VX_LAYOUT_PAGE u"/appearance/buttonIsVisible"),
            BoundPart<Self, LButton, &Self::mEnabledButton>(VX_LAYOUT_PAGE u"/appearance/buttonIsEnabled"),
            BoundPart<Self, LFontSelectionPanel, &Self::mFontPanel>(VX_LAYOUT_PAGE u"/font"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mXMinPanel>(VX_LAYOUT_PAGE u"/xMinSizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mXMaxPanel>(VX_LAYOUT_PAGE u"/xMaxSizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mXSizePanel>(VX_LAYOUT_PAGE u"/xSizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mXPositionPanel>(VX_LAYOUT_PAGE u"/xPosition"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mYMinPanel>(VX_LAYOUT_PAGE u"/yMinSizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mYMaxPanel>(VX_LAYOUT_PAGE u"/yMaxSizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mYSizePanel>(VX_LAYOUT_PAGE u"/ySizeToControl"),
            BoundPart<Self, LSizeOrPositionPanel, &Self::mYPositionPanel>(VX_LAYOUT_PAGE u"/yPosition"),
            CheckedPart<LLabel>(VX_LAYOUT_PAGE u"/xMaxSizeToControl/labelSizeToControl"),
            CheckedPart<LLabel>(VX_LAYOUT_PAGE u"/yMinSizeToControl/labelSizeToControl"),
            CheckedPart<LLabel>(VX_LAYOUT_PAGE u"/yMaxSizeToControl/labelSizeToControl"),
            CheckedPart<LLabel>(VX_LAYOUT_PAGE u"/ySizeToControl/labelSizeToControl"),
            CheckedPart<LLabel>(VX_LAYOUT_PAGE u"/yPosition/labelPositionToControl"),
            BoundPart<Self, LTextBox, &Self::mClassNameBox>(VX_CLASS_PAGE u"/textBoxClassName"),
            BoundPart<Self, LButton, &Self::mRenameClassButton>(VX_CLASS_PAGE u"/renameClassButton"),
            BoundPart<Self, LControlEditStringPropertyPanel, &Self::mCreateParamsPanel>(
                VX_CLASS_PAGE u"/createParamsEditPanel"),
            BoundPart<Self, LControlEditStringPropertyPanel, &Self::mStringsPanel>(VX_CLASS_PAGE u"/strings"),
            BoundPart<Self, LControlEditStringPropertyPanel, &Self::mChildListPanel>(
                VX_CLASS_PAGE u"/panelViewChildren"),
            BoundPart<Self, LComboBox, &Self::mSkinComboBox>(VX_LOOKS_PAGE u"/comboTextBoxSkin"),
            BoundPart<Self, LComboBox, &Self::mSuffixComboBox>(VX_LOOKS_PAGE u"/comboBoxShowActiveSuffixes"),
            BoundPart<Self, LButton, &Self::mExternalFileButton>(VX_LOOKS_PAGE u"/buttonIsExternalFile"),
            CheckedPart<LControl>(VX_LOOK_SELECTION),
            BoundPart<Self, LLabel, &Self::mLookCountLabel>(VX_LOOK_SELECTION u"/labelNumLooks"),
            BoundPart<Self, LComboBox, &Self::mLookSlotComboBox>(VX_LOOK_SELECTION u"/comboBoxSelectedLook"),
            BoundPart<Self, LComboBox, &Self::mLookNameComboBox>(VX_LOOK_SELECTION u"/comboBoxLookName"),
            BoundPart<Self, LButton, &Self::mEditLookListButton>(VX_LOOK_SELECTION u"/buttonEditLookList"),
            BoundPart<Self, LLabel, &Self::mLookListHeader>(VX_LOOK_SELECTION u"/labelEditLookListHeader"),
            BoundPart<Self, LButton, &Self::mRenameSkinButton>(VX_LOOKS_PAGE u"/buttonRenameSkin"),
            BoundPart<Self, LTabControl, &Self::mLooksTabControl>(VX_LOOKS_PAGE u"/tabControl"),
            BoundPart<Self, LLookEditPanel, &Self::mBaseLookPanel>(VX_LOOKS_PAGE u"/tabControl/pageHolder/originalLook",
                                                                   true),
            BoundPart<Self, LLookEditPanel, &Self::mOverrideLookPanel>(
                VX_LOOKS_PAGE u"/tabControl/pageHolder/overrideLook", true),
            BoundPart<Self, LLabel, &Self::mInfoLabel>(u"controlInfoLabel"),
        },
        {
            {u"controlInfoLabel", u"LABEL", "ss"},
            {VX_LOOK_SELECTION u"/labelNumLooks", u"LABEL", "u"},
            {VX_LOOKS_PAGE u"/comboBoxShowActiveSuffixes", u"LABEL", ""},
            {VX_LOOK_SELECTION u"/labelEditLookListHeader", u"LABEL", nullptr},
            {VX_LOOK_SELECTION u"/labelEditLookListHeader", u"LABEL_OVERRIDES", nullptr},
            {VX_LAYOUT_PAGE u"/yPosition/labelPositionToControl", u"LABEL_Y_POSITION", nullptr},
            {VX_LAYOUT_PAGE u"/ySizeToControl/labelSizeToControl", u"LABEL_Y_SIZE_TO_CONTROL", nullptr},
        },
        {},
        {},
    };
#undef VX_LOOK_SELECTION
#undef VX_LOOKS_PAGE
#undef VX_LAYOUT_PAGE
#undef VX_CLASS_PAGE
    return contract;
}

// The reference is to the live list, not a copy: a dialog that closes or releases its references
// leaves it at once, which moves the later entries while a caller loops over them.
const RCPtrArray<LControlEditDlg>& LControlEditDlg::GetOpenDialogs()
{
    return OpenDialogs();
}

HRESULT LControlEditDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    // Binding fills the part members, which the rest of the class uses mostly without a null
    // check. Nothing below may run when it fails.
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    // The handler object must exist before RegisterHandlers, which registers everything through
    // it.
    mNotificationHandler = new LNotificationHandler<LControlEditDlg>(this);
    mMainMenu->SetMenuItemUpdater(GetMenuItemUpdater());
    // The dialog is as tall as its children need, and scrolls on a smaller screen.
    SetAutoClientExtent(2, 0, 5);
    // Class and skin names are shown here but not typed over; the page has a rename button for
    // each.
    mClassNameBox->SetReadOnly(true);
    mSkinComboBox->SetReadOnly(true);
    RegisterHandlers();
    const HRESULT registered = RegisterLooksPageHandlers();
    if (registered < 0)
        ThrowInitializeFailure(registered, 321);
    return result;
}

// One handler serves all value panels because it takes no value from the notification: an apply
// reads the panels afresh, whichever of them changed. A new value panel needs an entry here, and a
// read in ApplyPanels or a method it calls.
void LControlEditDlg::RegisterHandlers()
{
    const RCPtr<LControl> valueSenders[] = {
        mXMaxPanel,     mXMinPanel,  mXSizePanel,        mXPositionPanel, mYMaxPanel,
        mYMinPanel,     mYSizePanel, mYPositionPanel,    mClipButton,     mVisibleButton,
        mEnabledButton, mFontPanel,  mCreateParamsPanel, mStringsPanel,   mChildListPanel,
    };
    for (const RCPtr<LControl>& sender : valueSenders)
        mNotificationHandler->RegisterHandler(&LControlEditDlg::OnValueChange, 0, sender, kValueChange, 0);
    mNotificationHandler->RegisterHandler(&LControlEditDlg::OnValueChange, 0, mLookNameComboBox,
                                          u"NID_SELECTION_CHANGE", 0);
    for (const RCPtr<LLookEditPanel>& panel : {mBaseLookPanel, mOverrideLookPanel})
        mNotificationHandler->RegisterHandler(&LControlEditDlg::OnValueChange, 0, panel, kValueChange, 0);
    // The two requests and the announcement of an update share a handler, which tells them apart
    // by their id and by the dialog they carry as parameter.
    RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter();
    for (const WCHAR* id : {kUpdateRequest, kUpdateAndReloadRequest, kDescriptorUpdated})
        mNotificationHandler->RegisterHandler(&LControlEditDlg::OnUpdateRequest, 0, center, id, 0);
    const HRESULT exported =
        mNotificationHandler->RegisterHandler(&LControlEditDlg::OnAppEditsExported, 0, center, kAppEditsExported, 0);
    if (exported < 0)
        ThrowInitializeFailure(exported, 322);
}

// Only the command that goes to a child is decided here, from the names RefreshChildren collected
// last; for other commands the state stays as the caller passed it.
HRESULT LControlEditDlg::GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW& commandId,
                                             MenuItemState& state)
{
    if (commandId == StringW(kGotoChildCommand))
        state.enabled = mChildNames.GetCount() > 0;
    return S_OK;
}

void LControlEditDlg::OnDialogClosed()
{
    LeaveOpenDialogs();
    LHandlingControl::OnDialogClosed();
}

// A dialog may get here with or without having been closed first. Leaving the list twice does no
// harm, since LeaveOpenDialogs returns when the dialog is no longer in it.
HRESULT LControlEditDlg::ReleaseInternalReferences()
{
    ReleaseLookNameMenu();
    LeaveOpenDialogs();
    return LHandlingControl::ReleaseInternalReferences();
}

// Undoes what Open did on entering the list: one handle and one internal reference. The early
// return keeps the two in balance, so the reference is dropped once for each time it was added.
void LControlEditDlg::LeaveOpenDialogs()
{
    RCPtrArray<LControlEditDlg>& dialogs = OpenDialogs();
    const int32_t index = dialogs.FindItem(this);
    if (index < 0)
        return;
    // The caller holds the dialog: the list's handle is not the last one.
    RCPtr<LControlEditDlg> removed;
    dialogs.RemoveItem(uint32_t(index), removed);
    DropInternalReference();
}

// The order counts. Control and path must be set before the load, because LoadFont finds the
// inherited fonts through them, and the snapshot must follow it, because it copies the descriptor
// just loaded. A null control leaves the edited control as it is.
HRESULT LControlEditDlg::Open(const StringW& name, const RCPtr<LControl>& control,
                              const RCPtr<LControlDescriptor>& descriptor, const StringArrayT& path)
{
    SetDialogName(name);
    mIdentity = GetIdentity(descriptor);
    // Opening a dialog that is already in the list must not add it again: LeaveOpenDialogs removes
    // one entry and drops one reference, so a second pair would stay behind.
    if (OpenDialogs().FindItem(this) < 0)
    {
        OpenDialogs().Add(RCPtr<LControlEditDlg>(this));
        AddInternalReference();
    }
    if (control)
        SetEditedControl(control);
    mPath = path;
    const HRESULT result = LoadDescriptor(descriptor);
    TakeSnapshot();
    return result;
}

// Inside a parent, the rename goes through the parent's child collection, which holds the dialog
// as a named child; setting mName directly would bypass it.
void LControlEditDlg::SetDialogName(const StringW& name)
{
    if (!GetParent())
        mName = name;
    else
        GetParent()->GetChildren().RenameChild(RCPtr<LControl>(this), name);
}

void LControlEditDlg::SetEditedControl(const RCPtr<LControl>& control)
{
    mEditedControl = control;
    ShowInfo();
}

// The list returned is the descriptor's own, not a copy. ReadLook relies on this: what it writes
// into a slot is written into the working descriptor.
RCPtr<LookDescriptorList> LControlEditDlg::LooksOf(const LControlDescriptor& descriptor)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    return skin ? skin->GetLookDescriptors() : nullptr;
}

StringW LControlEditDlg::ShownText(const LComboBox& box)
{
    RCPtr<LTextBox> typed = box.GetTextBox();
    return typed ? typed->GetText() : box.GetText();
}

// Gives an empty text when the control is null or has no string table, so callers may pass the
// result straight on.
StringW LControlEditDlg::SkinString(const RCPtr<LControl>& control, const WCHAR* id) const
{
    StringW text;
    if (RCPtr<LStringTable> strings = control ? control->GetStringTable() : nullptr)
        strings->GetString(id, text);
    return text;
}

// Open reaches this through SetEditedControl before anything is loaded, hence the empty names for
// a missing working descriptor. It must run again whenever the edited control or the working
// descriptor changes, as the text is made from both.
void LControlEditDlg::ShowInfo()
{
    const StringW name = mWorking ? mWorking->GetControlName() : StringW();
    const StringW className = mWorking ? mWorking->GetClassName() : StringW();
    mInfoLabel->SetText(FormatSkinText(SkinString(mInfoLabel, u"LABEL"), "ss",
                                       {name, ControlClassText(className, mEditedControl.Get())}));
}

HRESULT LControlEditDlg::LoadDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Filling the panels can raise the same notifications as a user's edit. While this flag is
    // set, OnValueChange ignores them; otherwise a half-filled dialog would be applied.
    UpdatingScope updating(mUpdating);
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    if (!descriptor || !application)
        return E_FAIL;
    RCPtr<LControlDescriptor> definition = descriptor->FindDefinition(*application);
    if (!definition)
        return E_FAIL;
    // Callers also pass mWorking itself to reload it. `descriptor` then refers to the member
    // assigned here, so after this line it means the new copy, and the old one may be gone. The
    // definition is looked up before for that reason. A failure up to here leaves mWorking as it
    // was.
    mWorking = CopyControlDescriptor(*definition);
    // LoadLayout and ReadLayout use the layout without a null check, so a definition without one
    // gets a new one in the copy.
    if (!mWorking->mLayout)
        mWorking->mLayout = new LLayoutDescriptor;
    ShowInfo();

    // A control of a class's skin is placed among the sub-controls before it in that skin.
    mSiblingNames = StringArrayT();
    if (!mWorking->GetSkinClassName().IsEmpty())
        if (RCPtr<LControlDescriptor> owner = mWorking->FindSkinDefinition(*application))
        {
            // The loop stops at the control's own name: with the children "a", "b", "c" and "b"
            // being edited, mSiblingNames becomes "a" alone. The first child gets an empty list.
            const StringArrayT all = SubControlNames(*owner);
            for (uint32_t i = 0; i < all.GetCount() && *all.GetAt(i) != mWorking->GetControlName(); ++i)
                mSiblingNames.Add(*all.GetAt(i));
        }
    // Must come before LoadLayout, whose minimum and maximum panels are given the child names
    // collected here.
    RefreshChildren();
    LoadLayout();
    LoadFont();
    mClassNameBox->SetText(mWorking->GetClassName());
    // The member and the panel get the same table, and ApplyPanels stores the member without
    // asking the panel for a table. A missing table is replaced by an empty one so that the panel
    // has something to edit; ApplyPanels turns an empty one back into none. The string table below
    // works the same way.
    mCreateParams =
        mWorking->mCreateParams ? mWorking->mCreateParams : LCreateParamTable::Create(LCreateParamTable::ParamMap());
    mCreateParamsPanel->SetCreateParamTable(mCreateParams);
    mStringTable = mWorking->mStringTable ? mWorking->mStringTable : LStringTable::Create(LStringTable::Entries());
    mStringsPanel->SetStringTable(mStringTable);
    mChildListPanel->SetControlDescriptor(mWorking);
    RefreshLooksTab();
    return S_OK;
}

// A panel whose skin has no such label is left without the caption; that is no error.
void LControlEditDlg::SetCaption(const RCPtr<LSizeOrPositionPanel>& panel, const WCHAR* label, const StringW& text)
{
    if (RCPtr<LLabel> caption = panel->GetPart<LLabel>(label))
        caption->SetText(text);
}

void LControlEditDlg::LoadLayout()
{
    LLayoutDescriptor& layout = *mWorking->mLayout;
    mClipButton->SetChecked(layout.mClip);
    mVisibleButton->SetChecked(layout.mVisible);
    mEnabledButton->SetChecked(layout.mEnabled);
    // A top-level control of an application skin fills its window: it is never docked, so its
    // panels show no docking, and its description keeps the flag it has (ReadLayout).
    const bool topLevel = mWorking->GetSkinClassName().IsEmpty();
    // Axis 0 is x and axis 1 is y, in ReadLayout too. Position and size are offered the siblings
    // that come before the control, minimum and maximum its own children.
    const LayoutAxis& x = layout.mAxes[0];
    mXPositionPanel->SetPosition(&x.position, mSiblingNames, topLevel);
    mXSizePanel->SetSize(&x.size, mSiblingNames, topLevel);
    mXMinPanel->SetMinMaxSize(&x.minimum, mChildNames);
    mXMaxPanel->SetMinMaxSize(&x.maximum, mChildNames);
    SetCaption(mXMaxPanel, u"labelSizeToControl", StringW(u"X Max Size To Control"));

    const LayoutAxis& y = layout.mAxes[1];
    // The contract has checked these two caption labels: each is there, a label.
    RCPtr<LLabel> yPositionLabel = mYPositionPanel->GetPart<LLabel>(u"labelPositionToControl");
    yPositionLabel->SetText(SkinString(yPositionLabel, u"LABEL_Y_POSITION"));
    mYPositionPanel->SetPosition(&y.position, mSiblingNames, topLevel);
    RCPtr<LLabel> ySizeLabel = mYSizePanel->GetPart<LLabel>(u"labelSizeToControl");
    ySizeLabel->SetText(SkinString(ySizeLabel, u"LABEL_Y_SIZE_TO_CONTROL"));
    mYSizePanel->SetSize(&y.size, mSiblingNames, topLevel);
    SetCaption(mYMinPanel, u"labelSizeToControl", StringW(u"Y Min Size To Control"));
    mYMinPanel->SetMinMaxSize(&y.minimum, mChildNames);
    SetCaption(mYMaxPanel, u"labelSizeToControl", StringW(u"Y Max Size To Control"));
    mYMaxPanel->SetMinMaxSize(&y.maximum, mChildNames);
}

void LControlEditDlg::LoadFont()
{
    // A live control tells which fonts it inherits. Without one they are worked out from the
    // application's description along mPath, and with neither the fonts keep their default state.
    InheritedFonts fonts;
    if (mEditedControl)
        fonts = InheritedFontsForControl(*mEditedControl);
    else if (RCPtr<LApplicationDescriptor> application = GetFactoryApplication())
        fonts = InheritedFontsForPath(*application, mPath);
    // A definition without a font keeps none: the panel shows a font of nothing set.
    const RCPtr<LFontDescriptor> font = mWorking->mFont ? mWorking->mFont : LFontDescriptor::Create();
    // Only a control inside another one has a parent to inherit from.
    const bool inherits = !mWorking->GetSkinClassName().IsEmpty() && mWorking->mFontInheritsFromParent;
    mFontPanel->SetFontDescriptor(font, fonts.base, fonts.parent, inherits);
}

// The font the look panels are given. A live control's own font comes first. Otherwise the working
// font is resolved against the parent's: without a working font the parent's is returned, which
// may be null, and without a parent's a clone of the working one, so that the caller does not hold
// the descriptor's own object.
RCPtr<LFontDescriptor> LControlEditDlg::GetEffectiveFont() const
{
    if (mEditedControl)
        return FontFromControl(*mEditedControl);
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    const InheritedFonts fonts = application ? InheritedFontsForPath(*application, mPath) : InheritedFonts();
    if (!mWorking || !mWorking->mFont)
        return fonts.parent;
    return fonts.parent ? mWorking->mFont->ResolveAgainst(*fonts.parent) : mWorking->mFont->Clone();
}

// ReadLook calls this in the middle of an apply, when mUpdating may be off. The scope keeps the
// selection set here from coming back through OnValueChange as a newly chosen look, which would
// start another apply.
void LControlEditDlg::ShowLookName(const StringW& name)
{
    UpdatingScope updating(mUpdating);
    const RCPtr<LListBox>& list = mLookNameComboBox->GetListBox();
    const int32_t index = list ? list->FindString(name, true) : -1;
    mLookNameComboBox->SetSelectedIndex(index);
    // A name that is not in the list is still shown, as text with no item selected.
    if (index < 0)
        mLookNameComboBox->SetText(name);
}

void LControlEditDlg::RefreshChildren()
{
    // Set before the menu is looked up, so that the panels and the menu command have the right
    // names even when there is no menu to fill.
    mChildNames = SubControlNames(*mWorking);
    RCPtr<LMenuDescriptor> menu = mMainMenu->GetMenuDescriptor(1);
    if (!menu)
        return;
    // The changes are made to a clone, which then replaces the menu as a whole; the descriptor in
    // use is not altered while its items are cleared and rebuilt.
    RCPtr<LMenuDescriptor> copy = menu->Clone();
    if (RCPtr<LMenuItemDescriptor> item = copy->GetItem(1))
    {
        item->Clear();
        // Clearing cuts the item from its menu too; it stays the menu's item.
        item->SetParent(copy);
        BuildChildMenu(*item, *mWorking);
    }
    mMainMenu->SetMenuDescriptor(1, copy);
}

// Adds one item per child and goes down into each child's own children, so the menu has the shape
// of the control tree. A null child gets an item with an empty name, unlike in SubControlNames:
// this keeps an item's position equal to its child's slot. It relies on `item` being empty at the
// start.
void LControlEditDlg::BuildChildMenu(LMenuDescriptor& item, const LControlDescriptor& descriptor)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
    {
        const LControlDescriptor* child = children->GetAt(i)->Get();
        const int32_t index = item.InsertNewItem(item.GetItemCount(), child ? child->GetControlName() : StringW(),
                                                 StringW(kGotoChildCommand), true, false);
        RCPtr<LMenuItemDescriptor> added = index >= 0 ? item.GetItem(uint32_t(index)) : nullptr;
        if (child && added)
            BuildChildMenu(*added, *child);
    }
}

void LControlEditDlg::TakeSnapshot()
{
    if (!mWorking)
        return;
    // A copy of its own is needed, since the next apply writes into mWorking; a shared object
    // would change along with it and IsChanged would find no difference.
    mSnapshot = CopyControlDescriptor(*mWorking);
    UpdateTitle(0);
}

// Without a working descriptor nothing counts as changed; a working descriptor without a snapshot
// counts as changed.
bool LControlEditDlg::IsChanged() const
{
    return mWorking && (!mSnapshot || !SameEdits(*mSnapshot, *mWorking));
}

HRESULT LControlEditDlg::UpdateTitle(uint32_t count)
{
    if (!mWorking)
        return E_FAIL;
    // The title is kept in mTitle even when there is no window to show it and the call returns
    // E_FAIL. `count` is what PropagateEdits returned, or 0 outside an apply.
    mTitle = ControlEditTitle(*mWorking, IsChanged(), count);
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window)
        return E_FAIL;
    if (const RCPtr<LControl>& root = window->GetRootControl())
        root->SetText(mTitle);
    return window->SetWindowText(mTitle);
}

// Calls the handler directly instead of posting, so the apply has ended when this returns. The
// request carries this dialog as its parameter, by which OnUpdateRequest knows it for its own.
int32_t LControlEditDlg::RequestUpdate(bool reload)
{
    RCPtr<LNotification> request =
        LNotification::Create(reload ? kUpdateAndReloadRequest : kUpdateRequest, RCPtr<LRefCountedObject>(this));
    return OnUpdateRequest(nullptr, request, 0);
}

int32_t LControlEditDlg::OnUpdateRequest(const RCPtr<LNotificationDistributor>&,
                                         const RCPtr<LNotification>& notification, int32_t)
{
    const NotificationID id = notification->GetID();
    const NotificationID updated = InternNotificationID(kDescriptorUpdated);
    // The cast gives null for a notification without a parameter or with one that is no dialog;
    // such a notification falls into the branch below and is ignored there.
    const LControlEditDlg* maker = dynamic_cast<const LControlEditDlg*>(notification->GetParameter().Get());
    if (maker != this)
    {
        // Another dialog changed stored definitions: a fresh copy of this one's. The busy scope
        // of an apply delivers the queue: a reload then would drop the edit being applied, so it
        // waits for the apply's end.
        if (maker && id == updated && mWorking)
        {
            if (mApplying)
                mReloadPending = true;
            else
                LoadDescriptor(mWorking);
        }
        return 0;
    }
    // The announcement at the end of an apply comes back to the dialog that made it. That dialog
    // already has its edits, so it takes no action: when A applies, B reloads and A does not.
    if (id == updated || !mWorking)
        return 0;
    Apply(id == InternNotificationID(kUpdateAndReloadRequest));
    return 0;
}

void LControlEditDlg::Apply(bool reload)
{
    bool applied = false;
    {
        // The flag covers just the reading and handing on of the edits. It is off again before the
        // reloads below and before the other dialogs are told.
        UpdatingScope applying(mApplying);
        applied = RunGuarded([this] { ApplyPanels(); });
    }
    // What the other dialogs announced meanwhile is in the stored definitions, as this apply's
    // edits are: a fresh copy holds both.
    if (!applied)
        TakeBackFailedEdit();
    else if (reload || mReloadPending)
        LoadDescriptor(mWorking);
    else
        OwnNestedControls();
    mReloadPending = false;
    // The other dialogs reload when the queue is delivered, after this apply has ended.
    GetApplicationNotificationCenter()->Post(LNotification::Create(kDescriptorUpdated, RCPtr<LRefCountedObject>(this)));
}

// The working descriptor has the refused edit in it by now. It is loaded anew first, because the
// live control is then given that same descriptor and must get the stored state, not the refused
// one.
void LControlEditDlg::TakeBackFailedEdit()
{
    // The edit reached no stored definition: the re-skin raises before the edits are handed on.
    LoadDescriptor(mWorking);
    RCPtr<IControlWindow> window = mEditedControl ? mEditedControl->GetControlWindow() : nullptr;
    if (window)
    {
        // This re-skin also counts as an apply, so an announcement arriving during it does not
        // replace the descriptor the control is being given. The guard keeps a second failure from
        // leaving this method.
        UpdatingScope applying(mApplying);
        RunGuarded([&] { ReskinInPlace(*window, [&] { mEditedControl->ApplyDescriptor(mWorking); }); });
    }
    RefreshChildren();
    UpdateTitle(0);
}

// PropagateEdits gave the working sub-controls to the stored definitions. Were they kept here, the
// next edit of a child would change those definitions before any apply. The working skin gets
// copies in their place, and the panels need no reload. The whole descriptor is copied, but just
// its sub-control list is used.
void LControlEditDlg::OwnNestedControls()
{
    const RCPtr<LSkinDescriptor>& skin = mWorking->GetSkinDescriptor();
    if (skin && skin->GetSubControls())
        skin->SetSubControlList(CopyControlDescriptor(*mWorking)->GetSkinDescriptor()->GetSubControls());
}

// Reads the panels into the working descriptor first and hands it on last, so an error while
// reading reaches neither the live control nor the stored definitions. It may raise; Apply catches
// that and takes the edit back.
void LControlEditDlg::ApplyPanels()
{
    ReadLayout();
    RCPtr<LFontDescriptor> font;
    bool inherits = false;
    mFontPanel->GetFontDescriptor(font, inherits);
    // A definition without a font takes one only when the panel's sets something.
    if (mWorking->mFont || !font->IsDefault())
        mWorking->mFont = font;
    // A top-level control has no parent to inherit from, so the panel offers no choice of it:
    // its flag stays as the description has it.
    if (!mWorking->GetSkinClassName().IsEmpty())
        mWorking->mFontInheritsFromParent = inherits;
    ReadLook();
    // Empty tables are stored as none.
    LStringTable::StringPairs strings;
    mStringTable->GetAllStrings(strings);
    mWorking->mStringTable = strings.GetCount() > 0 ? mStringTable : nullptr;
    mWorking->mCreateParams = mCreateParams->GetParams().empty() ? nullptr : mCreateParams;

    int32_t count = 0;
    {
        LBusyScope busy(StringW(u"Loading Skin..."));
        count = mEditedControl ? ReskinEditedControl() : PropagateEdits();
    }
    RefreshChildren();
    // A negative count is made 0 before the cast, as -1 would become 4294967295 in the title.
    UpdateTitle(uint32_t(std::max(count, 0)));
}

void LControlEditDlg::ReadLayout()
{
    // The panels write into a clone because the old layout is still needed further down: the
    // docking flags of a top-level control are taken back from it. What the panels do not set is
    // kept from the clone.
    RCPtr<LLayoutDescriptor> layout = mWorking->mLayout->Clone();
    LayoutAxis& x = layout->mAxes[0];
    mXPositionPanel->GetPosition(&x.position);
    mXSizePanel->GetSize(&x.size);
    mXMinPanel->GetMinMaxSize(&x.minimum);
    mXMaxPanel->GetMinMaxSize(&x.maximum);
    LayoutAxis& y = layout->mAxes[1];
    mYPositionPanel->GetPosition(&y.position);
    // Must follow both GetPosition calls, which would otherwise overwrite the restored flags with
    // those of panels that show no docking for a top-level control.
    if (mWorking->GetSkinClassName().IsEmpty())
        for (size_t axis = 0; axis < std::size(layout->mAxes); ++axis)
            layout->mAxes[axis].position.docked = mWorking->mLayout->mAxes[axis].position.docked;
    mYSizePanel->GetSize(&y.size);
    mYMinPanel->GetMinMaxSize(&y.minimum);
    mYMaxPanel->GetMinMaxSize(&y.maximum);
    layout->mVisible = mVisibleButton->IsOn();
    layout->mEnabled = mEnabledButton->IsOn();
    layout->mClip = mClipButton->IsOn();
    mWorking->SetLayoutDescriptor(layout);
}

void LControlEditDlg::ReadLook()
{
    // The panels hold the look of the slot they were loaded from, whatever the slot box selects.
    const int32_t slot = mShownLookSlot;
    const RCPtr<LookDescriptorList> looks = LooksOf(*mWorking);
    if (slot < 0 || !looks || uint32_t(slot) >= looks->GetCount())
        return;
    // A slot whose look nobody changed keeps it as loaded: a look built anew from the same parts
    // may be another registered look of them, under another name.
    if (!mLookChosen && !mBaseLookPanel->IsEdited() && !mOverrideLookPanel->IsEdited())
        return;
    RCPtr<LLookDescriptor> look;
    // The base panel builds the look and the override panel then adds to that same object, so this
    // order is fixed. The result replaces the slot's look in the working descriptor.
    mBaseLookPanel->GetLookDescriptor(look);
    // A base panel without a client part builds no look: the slot keeps the one it has.
    if (!look)
        return;
    mOverrideLookPanel->UpdateLookDescriptor(look);
    *looks->GetAt(uint32_t(slot)) = look;
    ShowLookName(look->mBase ? look->mBase->GetName() : StringW());
}

int32_t LControlEditDlg::PropagateEdits()
{
    // Every open dialog's working descriptor and snapshot are its private copies, with their
    // sub-controls: they neither take the edits nor count (the other dialogs reload from the
    // stored definitions). This dialog's working sub-controls are the ones this apply hands on
    // (the stored definitions take its sub-control list).
    RCPtrArray<LControlDescriptor> excluded;
    // Added alone, without its sub-controls, unlike the descriptors below, for the reason given
    // above.
    excluded.Add(mWorking);
    AddWithSubControls(excluded, mSnapshot);
    const RCPtrArray<LControlEditDlg>& dialogs = OpenDialogs();
    for (uint32_t i = 0; i < dialogs.GetCount(); ++i)
    {
        const LControlEditDlg* dialog = dialogs.GetAt(i)->Get();
        if (!dialog || dialog == this)
            continue;
        AddWithSubControls(excluded, dialog->mWorking);
        AddWithSubControls(excluded, dialog->mSnapshot);
    }
    // The skin is handed on by its identifier first, then the control by its own. Only the second
    // call's count is returned, and a control without an identifier gives 0.
    if (const RCPtr<LSkinDescriptor>& skin = mWorking->GetSkinDescriptor())
        LControlDescriptor::PropagateSkinDescriptor(skin->GetSkinIdentifier(), *skin, excluded);
    const RCPtr<LControlIdentifier>& identifier = mWorking->GetIdentifier();
    return identifier ? LControlDescriptor::PropagateDescriptor(identifier, *mWorking, excluded) : 0;
}

int32_t LControlEditDlg::ReskinEditedControl()
{
    RCPtr<IControlWindow> window = mEditedControl->GetControlWindow();
    if (!window)
    {
        // The control has gone with its window: the dialog goes on with the descriptors alone.
        mEditedControl = nullptr;
        ShowInfo();
        return PropagateEdits();
    }
    // Refused before the live control changes at all: it keeps the state it shows.
    if (const LControlFactory* factory = GetFactory())
        RequireCreatableClasses(*factory, *mWorking, mSnapshot.Get());
    int32_t count = 0;
    // The edits are handed on from inside the re-skin, and only once the live control has accepted
    // the descriptor. If it fails to, the count stays 0 and the stored definitions are left as
    // they were.
    ReskinInPlace(*window, [&] {
        if (mEditedControl->ApplyDescriptor(mWorking) >= 0)
            count = PropagateEdits();
    });
    return count;
}

int32_t LControlEditDlg::OnValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                       int32_t)
{
    // Changes made by the dialog itself while it fills its panels end here, as does anything that
    // arrives before a descriptor is loaded.
    if (mUpdating || !mWorking)
        return 0;
    // The member is cast to the sender's type so that two pointers to the same base are compared;
    // a control may have it at another address than its own.
    if (sender.Get() == static_cast<LNotificationDistributor*>(mLookNameComboBox.Get()))
    {
        // A name typed into the box is its text box's until a list item is chosen.
        const StringW name = ShownText(*mLookNameComboBox);
        RCPtr<LLookDescriptorBase> base = LLookDescriptorBase::FindByName(name, true);
        RCPtr<LLookDescriptor> look = base ? LLookDescriptor::Create(base) : nullptr;
        // A name that belongs to no look sets the box to its first item, and this call applies
        // nothing. With the first item already selected there is nothing to fall back to, so the
        // null look goes on to both panels.
        if (!look && mLookNameComboBox->GetSelectedIndex() != 0)
        {
            mLookNameComboBox->SetSelectedIndex(0);
            return 1;
        }
        LBusyScope busy(StringW(u"Loading Look..."));
        const RCPtr<LFontDescriptor> font = GetEffectiveFont();
        mBaseLookPanel->SetLookDescriptor(look, false, font);
        mOverrideLookPanel->SetLookDescriptor(look, true, font);
        // A look chosen by name is loaded into the panels, not edited there, so their IsEdited
        // need not report it. The flag makes ReadLook store it all the same, and must be set
        // before the request, which applies at once.
        mLookChosen = true;
        RequestUpdate(false);
        return 0;
    }
    // A child added, removed or renamed changes the child names the panels list.
    RequestUpdate(sender.Get() == static_cast<LNotificationDistributor*>(mChildListPanel.Get()));
    return 0;
}

int32_t LControlEditDlg::OnAppEditsExported(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    // The exported state becomes the one later edits are compared with, so the changed mark goes
    // away although the dialog stays open.
    TakeSnapshot();
    return 1;
}
}
