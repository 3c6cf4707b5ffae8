#pragma once
// The JSON skin writer: turns an application description back into the JSON skin documents
// the readers take: the application description ("AppSkins/Application.dsc"), the skin
// editor's own application skin ("SharedComponents/Skins/Framework.Skinning.appskin") and one
// control skin file per externally stored control skin ("AppSkins/<class>/<skin>.skn"). A
// document goes back to the file the readers would read it from, where they search before
// those places (the root itself, "AppSkins"), and a control skin keeps the name of the file it
// was read from ("Knob--Large.skn"), so that what a save wrote is what the next load reads. Each
// document carries exactly the colorizers, parts, non-client lists, looks and control skins
// its content uses, each section sorted by name. Keys keep the order they are written in, one
// tab per level, LF line ends, UTF-8 without a byte-order mark.
//
// A save renders every file it writes before it writes any, so that a description it cannot
// save (a value the format cannot hold, two skins of one full name, two control skins that
// would share a file or one control skin read from two files) changes no file; then its files
// are written in one commit of the folder (SkinFolderCommit): each whole to a temporary file
// beside it (StagedTextFile), and all renamed over the old ones, the description last, the folder
// locked meanwhile; a failure, or a kill found by the next load or save, leaves every file as it
// was. Names become file names only as one safe component. The saves catch every error and
// answer E_FAIL. GUI thread only.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/JsonSkinOutput.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace VX
{
class JsonSkinWriter : public JsonSkinRegistries
{
public:
    // The keys ("<class> @ <skin>") of the control skin files one save has written.
    using SavedSet = std::set<StringW>;
    // File texts by path.
    using RenderedFiles = std::map<std::string, std::string>;

    // Writes the description under `name` into the file of that name the readers find under the
    // root, else into the root's "AppSkins" folder, after the files of its editor skin (the skin
    // AppSkinName::IsEditorSkin, in its own file) and external control skins, and after the files
    // `alongside` (text by path), which the save writes with its own. 0; E_FAIL, no file changed,
    // with the reason in `failure` when given.
    static HRESULT SaveApplicationFiles(const RCPtr<LApplicationDescriptor>& application, const StringW& rootFolder,
                                        const StringW& name, bool collectExternal, std::string* failure = nullptr,
                                        const RenderedFiles* alongside = nullptr);
    // Writes the files (text by path) as a save writes its own, in one commit of the folder. 0;
    // E_FAIL, no file changed, with the reason (naming the file below the root) in `failure` when
    // given.
    static HRESULT SaveFiles(const StringW& rootFolder, const RenderedFiles& files, std::string* failure = nullptr);
    // The texts SaveApplicationFiles would write, by path, written nowhere (no folder made
    // either): two renderings differ exactly when two saves would write differently. 0; E_FAIL
    // with the one entry "" holding the reason.
    static HRESULT RenderApplicationFiles(const RCPtr<LApplicationDescriptor>& application, const StringW& rootFolder,
                                          const StringW& name, RenderedFiles& files);
    // The application skin as "<name>.appskin" ("Framework.Skinning.appskin" for the editor's
    // own): the file of that name the readers find under the root, else in the root's
    // "AppSkins" (0) or "SharedComponents/Skins" (1) folder. 0; E_FAIL. Inside a save, the
    // file joins that save's files; otherwise it is a save of its own.
    static HRESULT SaveApplicationSkinFile(const RCPtr<LAppSkin>& skin, const StringW& rootFolder, int32_t folder,
                                           bool collectExternal, SavedSet& saved);
    // The control skin as "AppSkins/<class>/<file>" under the root: the name of the file it was
    // read from when that is a file of the skin, else "<skin>.skn". 0; E_FAIL, also when
    // another control skin of the save has that file (as the readers tell files apart: the
    // name in any letter case), or this one another. As SaveApplicationSkinFile inside a save.
    static HRESULT SaveControlSkinFile(const RCPtr<LSkinDescriptor>& skin, const StringW& className,
                                       const StringW& rootFolder, SavedSet& saved);

    // Writes the bytes as the file `path`: whole, through a temporary file in the same folder
    // renamed over it (StagedTextFile). Raises "failed to write file".
    static void WriteTextFile(const std::string& path, const std::string& text);
    // Whether the path is a regular file holding exactly these bytes.
    static bool HoldsText(const std::string& path, const std::string& text);
    // WriteTextFile unless the file holds exactly these bytes already, when it is left untouched
    // (its time too, sparing what is built from it): 0 written, 1 unchanged.
    static HRESULT WriteTextFileIfChanged(const std::string& path, const std::string& text);
    // The name with each of < > : " / \ | ? * replaced by "#".
    static StringW MakeSafeFileName(const StringW& name);
    // The name of an image file: the text after "::", else the last element of the path.
    static StringW GetImageFileName(const StringW& path);

    // While it lives, each save on this thread asks `check` whether it may write, once the folder
    // is locked for the save's commit and before anything is written: a text it returns refuses
    // the save with that text, nothing written. For a check that the files on disk are still what
    // was read, which no other writer can then change before the commit.
    class CommitCheck
    {
    public:
        explicit CommitCheck(std::function<std::string()> check);
        ~CommitCheck();
        CommitCheck(const CommitCheck&) = delete;
        CommitCheck& operator=(const CommitCheck&) = delete;

    private:
        std::function<std::string()> mCheck;
        const std::function<std::string()>* mOuter;
    };

    // For tests: called with each path once its temporary file is written, before it replaces
    // the file; false makes that write fail (and a save's, whose files are then all left).
    using WriteHook = std::function<bool(const std::string& path)>;
    static void SetWriteHook(WriteHook hook);

private:
    using Output = JsonSkin::Output;

    // SaveApplicationFiles, or with `rendered` RenderApplicationFiles.
    static HRESULT SaveOrRender(const RCPtr<LApplicationDescriptor>& application, const StringW& rootFolder,
                                const StringW& name, bool collectExternal, std::string* failure,
                                RenderedFiles* rendered, const RenderedFiles* alongside);

    JsonSkinWriter(const StringW& rootFolder, bool collectExternal, SavedSet& saved)
        : JsonSkinRegistries(rootFolder), mCollectExternal(collectExternal), mSaved(saved)
    {
    }

    // Each document collects the control skins and resources its content uses first, saving the
    // external control skins' files, and then writes itself out value by value.
    void ApplicationDocument(Output& out, const LApplicationDescriptor* application);
    void AppSkinDocument(Output& out, const LAppSkin& skin);
    void SkinDocument(Output& out, const LSkinDescriptor& skin);
    void CollectSkinControls(const LAppSkin& skin);
    void CollectSubControls(const LSkinDescriptor& skin);
    // An application skin's suffixes, font, string table and, when asked, its sub-controls.
    void AppSkinValues(Output& out, const LAppSkin& skin, bool withSubControls);
    void SubControls(Output& out, const LSkinDescriptor& skin) const;
    static void SubControlEntry(Output& out, const LControlDescriptor& control);
    // Registers the control skin and, below it, those of its sub-controls; external ones only
    // when this document collects them. Raises for a control skin holding, at any depth, a
    // control of its own class and skin.
    void CollectControl(const LControlDescriptor& control);
    // Raises when both control skins, of one class and skin, are stored externally in files
    // the readers tell apart: a save would write one of them only.
    void RequireOneFile(const LControlDescriptor& kept, const LControlDescriptor& other) const;
    void SaveExternalControls();
    void WriteSections(Output& out) const;
    void ControlEntry(Output& out, const LControlDescriptor& control) const;
    void LookList(Output& out, const LSkinDescriptor& skin) const;

    bool mCollectExternal;
    SavedSet& mSaved;
    // The keys of the control skins CollectControl is inside of.
    std::set<StringW> mCollecting;
};

// The values of the documents, as the readers take them, written into a document's output. A
// code that has no text (an enumeration value outside its texts) raises "unexpected enumeration
// value": such a description cannot be saved.
namespace JsonSkin
{
// "#RRGGBBAA", each component times 255 rounded and limited to 0..255.
std::string WriteColor(const ColorRGBA& color);
void WriteColorizer(Output& out, const LColorizer& colorizer);
void WritePart(Output& out, const LVisualPartDescriptor& part);
void WriteNonClientList(Output& out, const LNonClientList& list);
void WriteLook(Output& out, const StringW& name, const LLookDescriptorBase& look);
void WriteLayout(Output& out, const LLayoutDescriptor& layout);
// The member `key`, left out when the font sets nothing and inherits.
void WriteControlFont(Output& out, const char* key, const LFontDescriptor* font, bool inheritsFromParent);
// The member `key`, left out when the font sets nothing.
void WriteSkinFont(Output& out, const char* key, const LFontDescriptor* font);
void WriteCreateParams(Output& out, const LCreateParamTable& params);
void WriteStringTable(Output& out, const LStringTable& table);
// The UTF-8 text of a wide text.
std::string ToUtf8(const StringW& text);
}
}
