#include "ZIZizuzorir/Controls/AppEditDlg.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
LAppEditDlg::LAppEditDlg(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LAppEditDlg::~LAppEditDlg() = default;

const SkinContract& LAppEditDlg::Contract()
{
    static const SkinContract contract{"LAppEditDlg", {}, {}, {}, {}};
    return contract;
}

RCPtr<LAppEditDlg> LAppEditDlg::OpenAppEditor()
{
    return nullptr;
}

RCPtr<LAppEditDlg> LAppEditDlg::GetOpenEditor()
{
    return nullptr;
}

HRESULT LAppEditDlg::ExportAppEdits()
{
    return E_FAIL;
}

bool LAppEditDlg::CloseEditor()
{
    return true;
}

RCPtr<LControlEditDlg> LAppEditDlg::OpenChildEditor(const StringW&, bool)
{
    return nullptr;
}

HRESULT LAppEditDlg::Initialize()
{
    return LDialog::Initialize();
}

void LAppEditDlg::RegisterNotifications()
{
    LHandlingControl::RegisterNotifications();
}

HRESULT LAppEditDlg::GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW&, MenuItemState&)
{
    return S_OK;
}

HRESULT LAppEditDlg::ReleaseInternalReferences()
{
    return LHandlingControl::ReleaseInternalReferences();
}

HRESULT LAppEditDlg::ShowSkin(const RCPtr<LAppSkin>&)
{
    return 0;
}

void LAppEditDlg::MarkSaved() {}

void LAppEditDlg::UpdateTitle() {}

HRESULT LAppEditDlg::Export()
{
    return E_FAIL;
}

bool LAppEditDlg::IsChanged() const
{
    return false;
}
}
