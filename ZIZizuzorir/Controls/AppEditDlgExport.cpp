// The application editor's export and its change test: the generated sources judged, then
// written with the skin files in one commit, so that a failure is told, changes no file and leaves
// every mark as it was; an export that would write over a file changed on disk since the editor
// read or wrote it asks first; and "changed" as "an export would write something else than the
// last one".
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ExportBaseline.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <filesystem>

namespace VX
{
namespace
{
const WCHAR kChangedCaption[] = u"Skin Files Changed";

std::string Root(const LControlFactory& factory)
{
    return factory.GetSkinSourceRoot().ToNarrow().GetString();
}

// The files below the root, one a line.
std::string BelowRoot(const LControlFactory& factory, const std::vector<std::string>& paths)
{
    const std::filesystem::path root(SkinFiles::DigestKey(Root(factory)));
    std::string lines;
    for (const std::string& path : paths)
        lines += "\n" + std::filesystem::path(SkinFiles::DigestKey(path)).lexically_relative(root).generic_string();
    return lines;
}

// Every text an export of the factory's description writes, by path: the skin files, the
// string-id header and the generated code. Raises what rendering them raises.
JsonSkinWriter::RenderedFiles ExportedTexts(const LControlFactory& factory,
                                            const JsonSkinWriter::RenderedFiles& generated)
{
    JsonSkinWriter::RenderedFiles files = generated;
    const RCPtr<LApplicationDescriptor> description = factory.GetApplicationDescriptor();
    JsonSkinWriter::RenderedFiles skinFiles;
    if (JsonSkinWriter::RenderApplicationFiles(description, factory.GetSkinSourceRoot(),
                                               JsonSkinStore::ApplicationDescriptionName(), skinFiles) < 0)
        throw std::runtime_error(skinFiles[std::string()]);
    files.insert(skinFiles.begin(), skinFiles.end());
    std::string header;
    if (description && JsonSkinStore::MakeStringTablesHeader(*description, header) >= 0)
        files[(std::filesystem::path(SkinUtils::GetGeneratedCodeFolder().ToNarrow().GetString()) / "StringTables.h")
                  .string()] = header;
    return files;
}
}

void LAppEditDlg::LearnExportedFiles() const
{
    const LControlFactory* factory = GetFactory();
    if (!factory || factory->GetSkinSourceRoot().IsEmpty())
        return;
    try
    {
        SkinUtils::GeneratedFiles generated;
        SkinUtils::RenderGeneratedFiles(*factory, GetControlEnvironment().GetFrameworkClassNames(), generated);
        std::vector<std::string> paths;
        for (const auto& [path, text] : ExportedTexts(*factory, generated.files))
            paths.push_back(path);
        ExportBaseline::Learn(Root(*factory), paths);
    }
    catch (const std::exception&)
    {
        // What cannot be rendered now is refused by the export, with its reason.
    }
}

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
        // now. An export the author declined has been answered already.
        UpdateTitle();
        if (!message.empty())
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
        // Files someone changed on disk since the editor read or wrote them are written over only
        // when the author says so; the commit checks them again with the folder locked, where no
        // other writer can change them before they are replaced.
        step = "comparing the files with the skin folder";
        const JsonSkinWriter::RenderedFiles files = ExportedTexts(*factory, generated.files);
        if (const std::vector<std::string> changed = ExportBaseline::Changed(Root(*factory), files); !changed.empty())
        {
            const std::string text = "These files of the skin folder changed since the skin editor last read or "
                                     "wrote them (another editor's export, or an edit by hand):" +
                                     BelowRoot(*factory, changed) +
                                     "\nWrite the editor's copy over them? No writes nothing, and the changes stay.";
            if (GetControlEnvironment().MessageBox(StringW(text.c_str()), StringW(kChangedCaption),
                                                   MB_YESNO | MB_ICONWARNING) != IDYES)
            {
                message.clear();
                return false;
            }
            ExportBaseline::Accept(Root(*factory), changed);
        }
        step = "writing the files";
        const JsonSkinWriter::CommitCheck stillAsRead([&] {
            const std::vector<std::string> changed = ExportBaseline::Changed(Root(*factory), files);
            return changed.empty() ? std::string()
                                   : "changed meanwhile, nothing was written:" + BelowRoot(*factory, changed);
        });
        if (factory->SaveApplicationDescriptor(factory->GetApplicationDescriptor(), &generated.files) < 0)
        {
            message = factory->GetSaveError();
            return false;
        }
        ExportBaseline::Wrote(files);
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
