// The application editor's export and its change test: the generated sources judged, then
// written with the skin files in one commit, so that a failure is told, changes no file and leaves
// every mark as it was; and "changed" as "an export would write something else than the last
// one".
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

namespace VX
{
HRESULT LAppEditDlg::ExportAppEdits()
{
    RCPtr<LAppEditDlg> open = GetOpenEditor();
    return open ? open->Export() : E_FAIL;
}

int32_t LAppEditDlg::OnMenuFileExport(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    Export();
    return 0;
}

HRESULT LAppEditDlg::Export()
{
    std::string step;
    std::string message;
    bool exported = false;
    {
        LBusyScope busy{StringW(u"Writing Skin Files...")};
        exported = RunExportSteps(step, message);
    }
    if (!exported)
    {
        // Nothing is announced and the marks stay: the edits are not all on disk. An edit made
        // straight in the descriptors before the export was run for it (Rename Class) is marked
        // now.
        UpdateTitle();
        ShowEditorError(StringW(u"Export Failed"), "The export stopped while " + step + ":\n" + message);
        return E_FAIL;
    }
    GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_APP_EDITS_EXPORTED", nullptr));
    MarkSaved();
    return 0;
}

bool LAppEditDlg::RunExportSteps(std::string& step, std::string& message)
{
    step = "writing the files";
    LControlFactory* factory = GetFactory();
    if (!factory)
    {
        message = "there is no control factory";
        return false;
    }
    // A description the load left a skin out of is not saved: the skin would be lost with it.
    if (message = factory->DescribeLoss(); !message.empty())
        return false;
    const StringArrayT& frameworkClassNames = GetControlEnvironment().GetFrameworkClassNames();
    try
    {
        // What the generator would refuse is known before a file is written, and what it writes
        // is written with the skin files in one commit: an export that fails anywhere leaves the
        // skin files as well as the generated code as they were.
        step = "checking the generated code";
        SkinUtils::GeneratedFiles generated;
        if (const SkinUtils::GeneratorResult check =
                SkinUtils::RenderGeneratedFiles(*factory, frameworkClassNames, generated);
            check.code < 0)
        {
            message = check.message;
            return false;
        }
        step = "writing the files";
        if (factory->SaveApplicationDescriptor(factory->GetApplicationDescriptor(), &generated.files) < 0)
        {
            message = factory->GetSaveError();
            return false;
        }
    }
    catch (const std::exception& error)
    {
        message = error.what();
        return false;
    }
    return true;
}

std::map<std::string, std::string> LAppEditDlg::ExportTexts() const
{
    JsonSkinWriter::RenderedFiles files;
    const LControlFactory* factory = GetFactory();
    JsonSkinWriter::RenderApplicationFiles(mEdited, factory ? factory->GetSkinSourceRoot() : StringW(),
                                           JsonSkinStore::ApplicationDescriptionName(), files);
    return files;
}

void LAppEditDlg::MarkSaved()
{
    mSavedTexts = ExportTexts();
    UpdateTitle();
}

bool LAppEditDlg::IsChanged() const
{
    // The descriptions' comparison misses every edit inside a skin, which the copies share.
    return mEdited && ExportTexts() != mSavedTexts;
}
}
