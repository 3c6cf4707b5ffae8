/*
 * Keeps one edited application description, mEdited, in step with the editor's panels, the control
 * factory, the running windows and the title. Initialize binds the panels and registers for their
 * notifications; RegisterNotifications adds the menu commands later, because they arrive at the
 * dialog's window. ShowSkin fills the panels with a skin, holding mUpdating meanwhile so that the
 * edit handlers ignore what the filling sets off. An author's edit ends in ApplyChange, which
 * passes the description on and refreshes the title; mCurrentSkinSelected decides there whether
 * the running skin is set again. The Go To Child submenu and mChildNames are built in one pass and
 * matched by position.
 */
#include "ZIZizuzorir/Controls/AppEditDlg.h"

#include "ZIZizuzorir/ControlBase/AppSkinSwitch.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditFonts.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

namespace VX
{
namespace
{
const WCHAR kAppEditValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kStringTableEditorCommand[] = u"NID_MENU_GOTO_STRING_TABLE_EDITOR";
const WCHAR kAppExportCommand[] = u"NID_MENU_FILE_EXPORT";
const WCHAR kTitlePrefix[] = u"Edit Application: ";
// The top-level menu holding the Go To Child submenu, and the submenu's item in it.
constexpr uint32_t kGotoMenu = 1;
constexpr uint32_t kGotoChildHolder = 1;
}

LAppEditDlg::LAppEditDlg(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LAppEditDlg::~LAppEditDlg() = default;

// The contract is built on the first call and shared by all later ones. A bound part names the
// member that BindSkinParts fills in Initialize; a checked part has no member, as the dialog needs
// it only as the container of others. A slash in a path leads to a part inside another.
const SkinContract& LAppEditDlg::Contract()
{
    using Self = LAppEditDlg;
    static const SkinContract contract{
        "LAppEditDlg",
        {
            BoundPart<Self, LMainMenu, &Self::mMainMenu>(u"mainMenu"),
            CheckedPart<LControl>(u"panelSkinAndFont"),
            BoundPart<Self, LFontSelectionPanel, &Self::mFontPanel>(u"panelSkinAndFont/panelFont"),
            BoundPart<Self, LAppSkinsPanel, &Self::mSkinsPanel>(u"panelSkinAndFont/panelSkins"),
            BoundPart<Self, LControlEditStringPropertyPanel, &Self::mStringTablePanel>(u"panelStringTable"),
            BoundPart<Self, LAppChildrenPanel, &Self::mChildrenPanel>(u"panelAppChildren"),
            CheckedPart<LControl>(u"panelAppName"),
            BoundPart<Self, LTextBox, &Self::mNameBox>(u"panelAppName/textBox"),
        },
        {
            {u"panelSkinAndFont/panelFont", u"LABEL_APP_FONT_NAME", nullptr},
            {u"panelSkinAndFont/panelFont", u"LABEL_APP_FONT_STYLE", nullptr},
            {u"panelSkinAndFont/panelFont", u"LABEL_APP_FONT_SIZE", nullptr},
            {u"mainMenu", u"CONTEXT_MENU_A.0.NID_MENU_FILE_EXPORT", nullptr},
            {u"mainMenu", u"CONTEXT_MENU_B.0.NID_MENU_GOTO_STRING_TABLE_EDITOR", nullptr},
            {u"mainMenu", u"CONTEXT_MENU_B.1.NID_MENU_GOTO_CHILD", nullptr},
        },
        {},
        {},
    };
    return contract;
}

HRESULT LAppEditDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    // The binding has to come first: the mode test uses mStringTablePanel, which is set only by
    // it. When the binding fails, the test is not reached.
    if (BindSkinParts(*this, Contract()) < 0 ||
        mStringTablePanel->GetMode() != LControlEditStringPropertyPanel::kStringTableMode)
        return E_FAIL;
    // The Go To Child submenu is the second item of the second menu.
    RCPtr<LMenuDescriptor> menu = mMainMenu->GetMenuDescriptor(kGotoMenu);
    // Positions count from zero, so the menu needs at least two items: with one item, 1 <= 1 holds
    // and the dialog is refused. BuildGotoChildMenu relies on this item.
    if (!menu || menu->GetItemCount() <= kGotoChildHolder)
        return E_FAIL;
    // Made before the first registration below; RegisterNotifications also tests it and registers
    // no menu command while it is null.
    mNotificationHandler = new LNotificationHandler<LAppEditDlg>(this);
    mMainMenu->SetMenuItemUpdater(GetMenuItemUpdater());
    mSkinsPanel->SetSkinSwitch(GetControlEnvironment().GetSkinSwitch());
    using Self = LAppEditDlg;
    mNotificationHandler->RegisterHandler(&Self::OnNameValidating, 0, mNameBox, u"NID_TEXTBOX_VALIDATING", 0);
    // The skins, children and string table panels share this handler, since it takes nothing from
    // the notification and just passes mEdited on. The font panel needs its own: its font must
    // first be written into the selected skin.
    mNotificationHandler->RegisterHandler(&Self::OnSkinDataChanged, 0, mSkinsPanel, kAppEditValueChange, 0);
    mNotificationHandler->RegisterHandler(&Self::OnSkinSelectionChanged, 0, mSkinsPanel, u"NID_SELECTION_CHANGE", 0);
    mNotificationHandler->RegisterHandler(&Self::OnFontPanelChanged, 0, mFontPanel, kAppEditValueChange, 0);
    mNotificationHandler->RegisterHandler(&Self::OnSkinDataChanged, 0, mChildrenPanel, kAppEditValueChange, 0);
    mNotificationHandler->RegisterHandler(&Self::OnSkinDataChanged, 0, mStringTablePanel, kAppEditValueChange, 0);
    mNotificationHandler->RegisterHandler(&Self::OnDialogClosing, 0, RCPtr<LNotificationDistributor>(this),
                                          u"NID_DIALOG_CLOSING", 0);
    // A control edit dialog's edit changes the skins the copy shares with the factory's
    // description: the mark must follow it.
    mNotificationHandler->RegisterHandler(&Self::OnControlEdited, 0, GetApplicationNotificationCenter(),
                                          LControlEditDlg::kDescriptorUpdated, 0);
    return result;
}

void LAppEditDlg::RegisterNotifications()
{
    // Only a dialog without a parent takes the menu commands of its window. With a parent, without
    // a window or before Initialize, root stays null and just the base's step runs.
    RCPtr<IControlWindow> window = GetParent() ? nullptr : GetControlWindow();
    if (RCPtr<LNotificationDistributor> root = window && mNotificationHandler ? window->GetDistributor() : nullptr)
    {
        mNotificationHandler->RegisterHandler(&LAppEditDlg::OnMenuGotoStringTableEditor, 0, root,
                                              kStringTableEditorCommand, 0);
        mNotificationHandler->RegisterHandler(&LAppEditDlg::OnMenuGotoChild, 0, root,
                                              LControlEditDlg::kGotoChildCommand, 0);
        mNotificationHandler->RegisterHandler(&LAppEditDlg::OnMenuFileExport, 0, root, kAppExportCommand, 0);
    }
    LHandlingControl::RegisterNotifications();
}

HRESULT LAppEditDlg::GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW& commandId,
                                         MenuItemState& state)
{
    // For other commands the state is left as it came in. The child command reads mChildNames, the
    // same count that sets the submenu holder's enabled flag.
    if (commandId == StringW(kStringTableEditorCommand))
        state.enabled = true;
    else if (commandId == StringW(LControlEditDlg::kGotoChildCommand))
        state.enabled = mChildNames.GetCount() > 0;
    return S_OK;
}

HRESULT LAppEditDlg::ShowSkin(const RCPtr<LAppSkin>& skin)
{
    // Filling a panel can raise the same notifications as an edit; with mUpdating set, the
    // handlers for edits return before they write or apply anything.
    UpdatingScope updating(mUpdating);
    ShowSkinFont(skin);
    // Without a skin selected the panels show none, so that no edit goes to a skin no longer
    // shown, or no longer in the description.
    if (skin)
        mChildrenPanel->SetAppSkin(skin);
    else
        mChildrenPanel->Clear();
    if (skin && mEdited)
        mStringTablePanel->SetAppSkin(mEdited, skin->GetName());
    else
        mStringTablePanel->Clear();
    BuildGotoChildMenu(skin);
    return 0;
}

void LAppEditDlg::ShowSkinFont(const RCPtr<LAppSkin>& skin)
{
    if (!skin)
        return;
    // A skin without a font shows an empty one, so that the panel never keeps another skin's
    // font for the next edit to write into this skin.
    RCPtr<LFontDescriptor> font = skin->GetFont() ? skin->GetFont() : LFontDescriptor::Create();
    mFontPanel->SetFontDescriptor(font, SystemFontDescriptor(), nullptr, false);
    // Has to follow the filling, so that the inputs end up disabled whatever state
    // SetFontDescriptor leaves them in.
    OfferOnlySkinFontInputs();
}

void LAppEditDlg::OfferOnlySkinFontInputs()
{
    // A skin's font holds a family, a size and a style alone: the inputs for what it cannot hold
    // (a relative size, the text overflows) are not offered, so that no edit shows in the
    // running windows that the export then drops.
    for (const WCHAR* name : {u"buttonIsRelative", u"buttonOverrideXTextOverflow", u"comboBoxXTextOverflow",
                              u"buttonOverrideYTextOverflow", u"comboBoxYTextOverflow"})
        if (const RCPtr<LControl> input = mFontPanel->GetChildControl(StringW(name)))
            input->SetEnabled(false);
}

void LAppEditDlg::BuildGotoChildMenu(const RCPtr<LAppSkin>& skin)
{
    // Emptied before anything can return early: if the holder is missing, no old names remain and
    // OnMenuGotoChild refuses every position.
    mChildNames = StringArrayT();
    RCPtr<LMenuDescriptor> shown = mMainMenu->GetMenuDescriptor(kGotoMenu);
    // The changes are made on a clone, which the main menu receives in one step at the end.
    RCPtr<LMenuDescriptor> menu = shown ? shown->Clone() : nullptr;
    RCPtr<LMenuItemDescriptor> holder = menu ? menu->GetItem(kGotoChildHolder) : nullptr;
    if (!holder)
        return;
    holder->Clear();
    // Clearing cuts the holder from its menu too; it stays the menu's item.
    holder->SetParent(menu);
    // Activating the holder itself does nothing; it is usable only with children under it.
    holder->commandId = StringW();
    // Without a skin this is null, the loop makes no pass, and the holder ends up empty and
    // disabled.
    const RCPtrArray<LControlDescriptor>* children = skin ? &skin->GetControlDescriptors() : nullptr;
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
    {
        const LControlDescriptor* child = children->GetAt(i)->Get();
        // A null child still gets an entry, with an empty name, so that positions stay equal to
        // the child order. Children A, null, B give three items, and B stays at position 2.
        const StringW name = child ? child->GetControlName() : StringW();
        mChildNames.AddString(name);
        holder->InsertNewItem(holder->GetItemCount(), name, StringW(LControlEditDlg::kGotoChildCommand), true, false);
    }
    holder->enabled = mChildNames.GetCount() > 0;
    mMainMenu->SetMenuDescriptor(kGotoMenu, menu);
}

RCPtr<LAppSkin> LAppEditDlg::CurrentSkin() const
{
    const LControlFactory* factory = GetFactory();
    const int32_t index = factory ? factory->GetCurrentSkinIndex() : -1;
    // The negative index must be refused before the cast, which would turn -1 into 4294967295.
    // With three skins, 0 to 2 pass and 3 gives null.
    if (!mEdited || index < 0 || uint32_t(index) >= mEdited->GetSkins().GetCount())
        return nullptr;
    return *mEdited->GetSkins().GetAt(uint32_t(index));
}

int32_t LAppEditDlg::OnNameValidating(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                      int32_t)
{
    if (!mEdited || mUpdating)
        return 0;
    // Null for a missing notification or a parameter of another type; the name then stays and only
    // the title is refreshed.
    auto* params = dynamic_cast<LTextValidationParams*>(notification ? notification->GetParameter().Get() : nullptr);
    if (params)
    {
        if (params->text.IsEmpty())
        {
            // The box shows the previous name again; the description stays as it is.
            params->text = params->previousText;
            params->valid = true;
        }
        else
        {
            // Only the description goes to the factory here; unlike ApplyChange, a new name does
            // not set the running skin again.
            mEdited->SetName(params->text);
            if (LControlFactory* factory = GetFactory())
                factory->SetApplicationDescriptor(mEdited);
        }
    }
    UpdateTitle();
    return 0;
}

int32_t LAppEditDlg::OnSkinSelectionChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    RunGuarded([this] {
        RCPtr<LAppSkin> selected = mSkinsPanel->GetSelectedSkin();
        ShowSkin(selected);
        const RCPtr<LAppSkin> current = CurrentSkin();
        // Compared by name, not by object. With "Dark" selected while "Light" is current this
        // becomes false, and later edits reach the factory without setting the running skin again.
        // No selection gives false too.
        mCurrentSkinSelected = selected && current && selected->GetName() == current->GetName();
    });
    return 0;
}

int32_t LAppEditDlg::OnSkinDataChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    if (mUpdating)
        return 0;
    RunGuarded([this] { ApplyChange(); });
    return 0;
}

int32_t LAppEditDlg::OnFontPanelChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    if (mUpdating)
        return 1;
    RunGuarded([this] {
        RCPtr<LAppSkin> skin = mSkinsPanel->GetSelectedSkin();
        // An edit without a selected skin has no target: nothing is written or applied.
        if (!skin)
            return;
        RCPtr<LFontDescriptor> font;
        bool inherits = false;
        mFontPanel->GetFontDescriptor(font, inherits);
        // The skin gets a clone, not the object the panel handed out. This must precede
        // ApplyChange, which passes on the description as it stands.
        skin->SetFont(font ? font->Clone() : LFontDescriptor::Create());
        // The size's override turned on offers a relative size again.
        OfferOnlySkinFontInputs();
        ApplyChange();
    });
    return 1;
}

int32_t LAppEditDlg::OnControlEdited(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    // The edit was already applied by the dialog that announced it, so only the changed mark is
    // worked out again.
    RunGuarded([this] { UpdateTitle(); });
    return 0;
}

void LAppEditDlg::ApplyChange()
{
    // The factory gets the description before the skin is set, so that the index below refers to
    // the list it now holds.
    if (LControlFactory* factory = GetFactory())
        factory->SetApplicationDescriptor(mEdited);
    IAppSkinSwitch* skinSwitch = GetControlEnvironment().GetSkinSwitch();
    // The skin's place in the description, not its row: the list may be sorted.
    const RCPtr<LAppSkin> selected = mSkinsPanel->GetSelectedSkin();
    // With skins Light, Dark shown sorted as Dark, Light, selecting the first row gives 1 here,
    // not 0. Without a selection it is -1: no skin is set, but the factory and the title are still
    // updated.
    const int32_t index = selected && mEdited ? mEdited->GetSkins().FindItem(selected.Get()) : -1;
    if (mCurrentSkinSelected && skinSwitch && index >= 0)
        skinSwitch->SetSkin(index);
    UpdateTitle();
}

int32_t LAppEditDlg::OnMenuGotoChild(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                     int32_t)
{
    const auto* activation =
        dynamic_cast<const LMenuActivationParam*>(notification ? notification->GetParameter().Get() : nullptr);
    RCPtr<LMenuItemDescriptor> item = GetActivatedMenuItem(notification);
    // The position is only meaningful for an item of the child command, where it equals the place
    // in mChildNames; the range test precedes the lookup.
    if (!activation || !item || !(item->commandId == StringW(LControlEditDlg::kGotoChildCommand)) ||
        activation->index < 0 || uint32_t(activation->index) >= mChildNames.GetCount())
        return 0;
    // A copy, because BuildGotoChildMenu replaces the array whenever a skin is shown, which could
    // happen while the child's editor opens.
    const StringW name = *mChildNames.GetAt(uint32_t(activation->index));
    RunGuarded([this, &name] { OpenChildEditor(name, false); });
    return 0;
}

int32_t LAppEditDlg::OnMenuGotoStringTableEditor(const RCPtr<LNotificationDistributor>&,
                                                 const RCPtr<LNotification>& notification, int32_t)
{
    // There is no string table editor of its own: the string table panel is it.
    GetActivatedMenuItem(notification);
    return 1;
}

void LAppEditDlg::UpdateTitle()
{
    if (!mEdited)
        return;
    // Set before the window is looked for, so GetTitle is right even without one. A changed
    // application named Shop gives "Edit Application: Shop(*)".
    mTitle = StringW(kTitlePrefix) + mEdited->GetName();
    // IsChanged renders the description's skin files anew and compares them with the saved texts,
    // so every title update costs a full rendering.
    if (IsChanged())
        mTitle += StringW(u"(*)");
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window)
        return;
    // The root control's text and the window's own text are separate, so both are set.
    if (const RCPtr<LControl>& root = window->GetRootControl())
        root->SetText(mTitle);
    window->SetWindowText(mTitle);
}
}
