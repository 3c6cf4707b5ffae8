// The JSON skin writer and the string-id header, in the test's machine root: the documents'
// exact text, the files a save writes and where, names made safe, codes without text refused,
// a failing write leaving every file whole, and the header's text, identifiers and rewrites.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/FolderContents.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The temporary files beside the file: its name, a tag of their own and ".saving".
size_t Temporaries(const fs::path& file)
{
    size_t count = 0;
    const std::string prefix = file.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
    {
        const std::string name = entry.path().filename().string();
        count += name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 7 &&
                 name.compare(name.size() - 7, 7, ".saving") == 0 && entry.is_regular_file();
    }
    return count;
}

// A sub-control's layout key.
const std::string kLayout = "\"layout\": " + TestSupport::SkinLayoutText();

RCPtr<LApplicationDescriptor> Application(const char16_t* name, std::vector<RCPtr<LAppSkin>> skins = {})
{
    RCPtrArray<LAppSkin> array;
    for (const RCPtr<LAppSkin>& skin : skins)
        array.Add(skin);
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, StringW(name), array);
    return application;
}

RCPtr<LAppSkin> Skin(const char16_t* name, const std::vector<std::pair<const char16_t*, int>>& ids = {})
{
    LStringTable::Entries entries;
    for (const auto& [id, language] : ids)
        entries[StringW(id)].texts[language] = StringW(u"text");
    RCPtr<LAppSkin> skin;
    LAppSkin::Create(skin, AppSkinName(StringW(name), {}), nullptr,
                     ids.empty() ? nullptr : LStringTable::Create(entries), {});
    return skin;
}

// A sub-control record of the name, class and skin, stored externally or not (JSON).
std::string SubControl(const char* name, const char* className, const char* skin, bool external)
{
    return std::string(R"({"name": ")") + name + R"(", "class": ")" + className + R"(", "skin": ")" + skin +
           (external ? R"(", "storage": "external", )" : R"(", )") + kLayout + "}";
}

class JsonSkinWriting : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::path(TestSupport::MachineRoot()) / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mRoot);
        SkinUtils::SetSkinSourceRoot(StringW(mRoot.string().c_str()));
    }
    void TearDown() override
    {
        JsonSkinWriter::SetWriteHook(nullptr);
        SkinUtils::SetSkinSourceRoot(StringW());
    }

    // Writes the text as the file below the test's folder, with the folders it lacks.
    void Write(const std::string& relative, const std::string& text) const
    {
        fs::create_directories((mRoot / relative).parent_path());
        std::ofstream(mRoot / relative, std::ios::binary) << text;
    }

    HRESULT Save(const RCPtr<LApplicationDescriptor>& application)
    {
        return JsonSkinWriter::SaveApplicationFiles(application, StringW(mRoot.string().c_str()),
                                                    StringW(u"Application.dsc"), true);
    }

    // The description saved in the test's folder, read back.
    RCPtr<LApplicationDescriptor> Load()
    {
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        EXPECT_EQ(0, JsonSkinReader::LoadApplicationDescriptor(application, StringW(mRoot.string().c_str()),
                                                               StringW(u"Application.dsc"), &error))
            << error;
        return application;
    }

    fs::path mRoot;
};

TEST_F(JsonSkinWriting, AnEmptyApplicationWritesItsNameLocalesAndNoSkins)
{
    ASSERT_EQ(0, Save(Application(u"Empty")));
    EXPECT_EQ("{\n\t\"version\": 1,\n\t\"name\": \"Empty\",\n\t\"locales\": [\n\t\t9\n\t],\n\t\"skins\": []\n}",
              ReadText(mRoot / "AppSkins/Application.dsc"));
    EXPECT_EQ(E_FAIL, Save(nullptr)); // "application descritor is nullptr"
}

// Every language id a save writes reads back as it was; one the readers would refuse fails the
// save, which writes nothing.
TEST_F(JsonSkinWriting, LanguageIdsAreWrittenOnlyAsTheReadersTakeThem)
{
    RCPtr<LApplicationDescriptor> application = Application(u"Locales");
    Array<uint32_t> locales;
    for (uint32_t locale : {0u, 9u, uint32_t(INT32_MAX)})
        locales.Add(locale);
    application->SetLocales(locales, 9);
    ASSERT_EQ(0, Save(application));
    RCPtr<LApplicationDescriptor> read;
    ASSERT_EQ(0, JsonSkinReader::LoadApplicationDescriptor(read, StringW(mRoot.string().c_str()),
                                                           StringW(u"Application.dsc")));
    std::vector<uint32_t> readLocales;
    for (uint32_t locale : read->GetLocales())
        readLocales.push_back(locale);
    EXPECT_EQ(readLocales, (std::vector<uint32_t>{0u, 9u, uint32_t(INT32_MAX)}));

    fs::remove_all(mRoot / "AppSkins");
    locales.Add(uint32_t(INT32_MAX) + 1);
    application->SetLocales(locales, 9);
    std::string failure;
    EXPECT_EQ(E_FAIL, JsonSkinWriter::SaveApplicationFiles(application, StringW(mRoot.string().c_str()),
                                                           StringW(u"Application.dsc"), true, &failure));
    EXPECT_FALSE(fs::exists(mRoot / "AppSkins/Application.dsc"));
    // The cause in the writer's words, nothing of the JSON library's numbering.
    EXPECT_EQ(failure, "locale out of range");
}

// A string id longer than the readers take fails the save, which writes nothing: a description
// holding one would not read back.
TEST_F(JsonSkinWriting, StringIdsAreWrittenOnlyAsLongAsTheReadersTakeThem)
{
    const std::u16string longest(SkinLimits::kMaxStringIdLength, u'L');
    ASSERT_EQ(0, Save(Application(u"App", {Skin(u"Main", {{longest.c_str(), 9}})})));
    RCPtr<LApplicationDescriptor> read = Load();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetAllStringIDs().GetCount(), 1u);
    EXPECT_EQ(std::u16string(read->GetAllStringIDs().GetAt(0)->GetString()), longest);

    fs::remove_all(mRoot / "AppSkins");
    const std::u16string longer = longest + u"L";
    std::string failure;
    EXPECT_EQ(E_FAIL, JsonSkinWriter::SaveApplicationFiles(Application(u"App", {Skin(u"Main", {{longer.c_str(), 9}})}),
                                                           StringW(mRoot.string().c_str()), StringW(u"Application.dsc"),
                                                           true, &failure));
    EXPECT_FALSE(fs::exists(mRoot / "AppSkins/Application.dsc"));
    EXPECT_EQ(failure, "string id longer than 1024 characters");
}

// Each kind of file a save writes goes back to the file it was read from, wherever the readers
// found it (a folder they search before the one a save would choose, a control skin file of
// the skin's suffixes or in another case, the shared skins), so that load, change, save, load
// gives the change; the files that were not read are left as they were.
TEST_F(JsonSkinWriting, ASavedSkinReadsBackFromTheFilesItCameFrom)
{
    const std::string panel = R"("controls": [{"class": "T.Panel", "skin": "Main", "lookList": []}])";
    // The description at the root, which the readers take before "AppSkins".
    Write("Application.dsc", "{\"name\": \"App\", " + panel + R"(, "skins": [{"name": "Standard", "suffixes": ["Large"],
        "subControls": [)" + SubControl("main", "T.Panel", "Main", false) +
                                 "," + SubControl("knob", "T.Knob", "Knob", true) + "," +
                                 SubControl("dial", "T.Dial", "Dial", true) + "]}]}");
    // The editor's skin in "AppSkins", which the readers take before the shared skins.
    Write("AppSkins/Framework.Skinning.appskin",
          "{" + panel + ", \"subControls\": [" + SubControl("editor", "T.Panel", "Main", false) + "]}");
    // The knob's file of the skin's suffix, beside the plain file an older save wrote.
    const std::string knobFile =
        "{" + panel + ", \"subControls\": [" + SubControl("face", "T.Panel", "Main", false) + "]}";
    Write("AppSkins/T.Knob/Knob--Large.skn", knobFile);
    Write("AppSkins/T.Knob/Knob.skn", knobFile);
    // The dial's file in another case, among the shared skins.
    Write("SharedComponents/Skins/T.Dial/dial--large.skn",
          "{" + panel + ", \"subControls\": [" + SubControl("face", "T.Panel", "Main", false) + "]}");

    // The layouts a save changes: the description's own control, the editor skin's, and the
    // first child of each external control skin.
    auto layouts = [](const LApplicationDescriptor& application) {
        std::vector<RCPtr<LLayoutDescriptor>> found;
        for (const RCPtr<LAppSkin>& skin : application.GetSkins())
            for (const RCPtr<LControlDescriptor>& control : skin->GetControlDescriptors())
            {
                found.push_back(control->mLayout);
                if (const LSkinDescriptor* own = control->GetSkinDescriptor().Get(); own && own->mStoredExternally)
                    found.push_back((*own->GetSubControls()->GetAt(0))->mLayout);
            }
        return found;
    };
    RCPtr<LApplicationDescriptor> application = Load();
    ASSERT_TRUE(application);
    std::vector<RCPtr<LLayoutDescriptor>> changed = layouts(*application);
    ASSERT_EQ(changed.size(), 6u); // main, knob and its face, dial and its face, editor
    for (size_t i = 0; i < changed.size(); ++i)
        changed[i]->mTabStop = int32_t(i) + 1;
    const std::string plainKnob = ReadText(mRoot / "AppSkins/T.Knob/Knob.skn");
    ASSERT_EQ(0, Save(application));

    RCPtr<LApplicationDescriptor> again = Load();
    ASSERT_TRUE(again);
    std::vector<int32_t> tabStops;
    for (const RCPtr<LLayoutDescriptor>& layout : layouts(*again))
        tabStops.push_back(layout->mTabStop);
    EXPECT_EQ(tabStops, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(plainKnob, ReadText(mRoot / "AppSkins/T.Knob/Knob.skn")) << "not read, so not written";
    EXPECT_FALSE(fs::exists(mRoot / "AppSkins/Application.dsc"));
    EXPECT_FALSE(fs::exists(mRoot / "SharedComponents/Skins/Framework.Skinning.appskin"));
}

// An empty string table is a table: a skin that has one hands out its controls' tables (their
// ids go into the header), and a sub-control's reads back as one. A save keeps both, so that
// the saved description reads back as it was read.
TEST_F(JsonSkinWriting, AnEmptyStringTableReadsBackAsATable)
{
    fs::create_directories(mRoot / "AppSkins");
    std::ofstream(mRoot / "AppSkins/Application.dsc", std::ios::binary)
        << R"({"name": "App", "controls": [{"class": "T.Panel", "skin": "Main", "lookList": []}],
        "skins": [{"name": "Main", "stringTable": [], "subControls": [
          {"name": "empty", "class": "T.Panel", "skin": "Main", "stringTable": [], )" +
               kLayout + R"(},
          {"name": "label", "class": "T.Panel", "skin": "Main", "stringTable": [
            {"id": "LABEL", "help": "", "strings": [{"lcid": 9, "text": "Level"}]}], )" +
               kLayout + "}]}]}";
    auto tables = [](const LApplicationDescriptor& application) {
        const LAppSkin& skin = **application.GetSkins().GetAt(0);
        const LControlDescriptor& empty = **skin.GetControlDescriptors().GetAt(0);
        std::vector<std::u16string> ids;
        for (const StringW& id : application.GetAllStringIDs())
            ids.push_back(id.GetString());
        return std::make_tuple(skin.GetStringTable() ? int(skin.GetStringTable()->entries.size()) : -1,
                               empty.mStringTable ? int(empty.mStringTable->entries.size()) : -1, ids);
    };
    RCPtr<LApplicationDescriptor> read = Load();
    ASSERT_TRUE(read);
    const auto expected = std::make_tuple(0, 0, std::vector<std::u16string>{u"LABEL"});
    ASSERT_EQ(tables(*read), expected);
    ASSERT_EQ(0, Save(read));
    RCPtr<LApplicationDescriptor> again = Load();
    ASSERT_TRUE(again);
    EXPECT_EQ(tables(*again), expected);
}

// A look slot's overrides (what the control edit dialog sets) are written as a look of their
// own that draws as the slot does, since a look list can only name a look: reading back gives a
// slot of that look, and saving that again writes the same bytes. A slot without overrides
// still names its base, and the "none" overrides read back as no text and no non-client list.
TEST_F(JsonSkinWriting, ALookSlotsOverridesReadBackAsTheLookTheSlotDraws)
{
    const std::string placement =
        R"("xAlignment": 0.5, "xRelOffset": [0, 1], "xAbsOffset": [2, -2], "yAlignment": 0.5, "yRelOffset": [0, 1],
        "yAbsOffset": [0, 0])";
    fs::create_directories(mRoot / "AppSkins");
    std::ofstream(mRoot / "AppSkins/Application.dsc", std::ios::binary) << R"({"name": "App",
        "colorizers": [{"name": "Ovr.Grey", "color": "#808080FF", "type": "solid"},
                       {"name": "Ovr.White", "color": "#FFFFFFFF", "type": "solid"}],
        "parts": [{"name": "Ovr.Face", "width": 4, "height": 4, "resize": "stretch", "colorizer": "Ovr.Grey"},
                  {"name": "Ovr.Ink", "width": 4, "height": 4, "resize": "stretch", "colorizer": "Ovr.White"}],
        "nonClientLists": [{"name": "Ovr.Frame", "parts": [{"name": "Ovr.Face", "offsetLeft": 0, "offsetTop": 0}]}],
        "looks": [{"name": "Ovr.Plain", "nonClientList": "Ovr.Frame",
            "clientPart": {"name": "Ovr.Face", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0},
            "text": {)" + placement + R"(, "part": "Ovr.Ink"}}],
        "controls": [{"class": "T.Label", "skin": "Label", "lookList": ["Ovr.Plain", "Ovr.Plain", "Ovr.Plain", null]}],
        "skins": [{"name": "Standard", "subControls": [{"name": "label", "class": "T.Label", "skin": "Label", )" +
                                                                               kLayout + "}]}]}";
    auto slots = [](const LApplicationDescriptor& application) {
        const LControlDescriptor& label = **(*application.GetSkins().GetAt(0))->GetControlDescriptors().GetAt(0);
        const LookDescriptorList& looks = *label.GetSkinDescriptor()->GetLookDescriptors();
        std::vector<RCPtr<LLookDescriptor>> found;
        for (uint32_t i = 0; i < looks.GetCount(); ++i)
            found.push_back(*looks.GetAt(i));
        return found;
    };
    RCPtr<LApplicationDescriptor> application = Load();
    ASSERT_TRUE(application);
    std::vector<RCPtr<LLookDescriptor>> edited = slots(*application);
    ASSERT_EQ(edited.size(), 4u);
    const RCPtr<LLookDescriptorBase> plain = edited[0]->mBase;

    // Slot 1: a red client part inset by a pixel, and the text in red (with a font of the edit
    // panel's, which a look file does not hold and which does not draw).
    auto redPart = [] {
        return LVisualPartDescriptor::FindOrCreateColorPart(
            LColorizer::FindOrCreate({1, 0, 0, 1}, LColorizer::Solid, ColorRGBA{0, 0, 0, 0}, 0, 0, 0, 0), {4, 4}, 0,
            1.0f, ImageRegion());
    };
    LDockedPart::Offsets inset = plain->GetClientPart()->GetOffsets();
    inset.mLeft = inset.mTop = inset.mRight = inset.mBottom = 1;
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    font->mFamily = StringW(u"Arial");
    RCPtr<LLookTextDescriptor> redText(
        new LLookTextDescriptor(plain->GetTextDescriptor()->mPlacement, redPart(), font.Get()));
    edited[1]->SetParts(LDockedPart::FindOrCreate(redPart(), inset), nullptr, redText);
    // Slot 2: no non-client list and no text.
    edited[2]->SetParts(nullptr, LNonClientList::GetEmpty(), LLookTextDescriptor::GetNoText());
    ASSERT_EQ(0, Save(application));
    const std::string saved = ReadText(mRoot / "AppSkins/Application.dsc");

    RCPtr<LApplicationDescriptor> again = Load();
    ASSERT_TRUE(again);
    std::vector<RCPtr<LLookDescriptor>> read = slots(*again);
    ASSERT_EQ(read.size(), 4u);
    for (const RCPtr<LLookDescriptor>& look : read)
        if (look)
        {
            EXPECT_FALSE(look->mClientPart || look->mNonClientList || look->mTextDescriptor) << "a look of its own";
        }
    EXPECT_EQ(read[0]->mBase, plain) << "no overrides: its base, by name";
    EXPECT_FALSE(read[3]);
    ASSERT_TRUE(read[1] && read[2]);

    auto colorOf = [](const RCPtr<LVisualPartDescriptor>& part) {
        EXPECT_TRUE(part && part->GetColorizer());
        return part && part->GetColorizer() ? JsonSkin::WriteColor(part->GetColorizer()->GetColor()) : std::string();
    };
    const LLookDescriptorBase& red = *read[1]->mBase;
    EXPECT_EQ("#FF0000FF", colorOf(red.GetClientPart()->GetDescriptor()));
    EXPECT_EQ(1, red.GetClientPart()->GetOffsets().mLeft);
    EXPECT_EQ(1, red.GetClientPart()->GetOffsets().mBottom);
    EXPECT_EQ(red.GetNonClientList(), plain->GetNonClientList()) << "the base's list";
    ASSERT_TRUE(red.GetTextDescriptor());
    EXPECT_EQ("#FF0000FF", colorOf(red.GetTextDescriptor()->mForegroundPart));
    EXPECT_TRUE(red.GetTextDescriptor()->mPlacement == plain->GetTextDescriptor()->mPlacement);

    const LLookDescriptorBase& bare = *read[2]->mBase;
    EXPECT_EQ("#808080FF", colorOf(bare.GetClientPart()->GetDescriptor())) << "the base's client part";
    EXPECT_FALSE(bare.GetNonClientList());
    EXPECT_FALSE(bare.GetTextDescriptor());

    ASSERT_EQ(0, Save(again));
    EXPECT_EQ(saved, ReadText(mRoot / "AppSkins/Application.dsc"));
}

TEST_F(JsonSkinWriting, TheEditorSkinGoesToItsOwnFileOutsideTheSkins)
{
    ASSERT_EQ(0, Save(Application(u"App", {Skin(u"Main"), Skin(u"Framework.Skinning")})));
    const std::string description = ReadText(mRoot / "AppSkins/Application.dsc");
    EXPECT_NE(description.find("\"name\": \"Main\""), std::string::npos);
    EXPECT_EQ(description.find("Framework.Skinning"), std::string::npos);
    EXPECT_EQ("{\n\t\"version\": 1\n}", ReadText(mRoot / "SharedComponents/Skins/Framework.Skinning.appskin"));
}

TEST_F(JsonSkinWriting, ValuesAreWrittenAsTheReadersTakeThem)
{
    EXPECT_EQ("#FF000080", JsonSkin::WriteColor({1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ("#00FFFF00", JsonSkin::WriteColor({-1, 2, 1, 0}));
    EXPECT_EQ(u"knob.png", std::u16string(JsonSkinWriter::GetImageFileName(StringW(u"::knob.png")).GetString()));
    EXPECT_EQ(u"knob.png",
              std::u16string(JsonSkinWriter::GetImageFileName(StringW(u"C:\\skins\\Images\\knob.png")).GetString()));
    EXPECT_EQ(u"knob.png", std::u16string(JsonSkinWriter::GetImageFileName(StringW(u"/skins/knob.png")).GetString()));
    EXPECT_EQ(u"a#b#c#########",
              std::u16string(JsonSkinWriter::MakeSafeFileName(StringW(u"a/b:c<>\"\\|?*:/")).GetString()));

    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    layout->mAxes[0].position.absOffset = 16;
    layout->mAxes[0].size.relOffset = 0.01f;
    const auto written = [](const std::function<void(JsonSkin::Output&)>& write) {
        JsonSkin::Output out(1 << 20, "test");
        write(out);
        return out.Take();
    };
    const std::string text = written([&](JsonSkin::Output& out) { JsonSkin::WriteLayout(out, *layout); });
    EXPECT_NE(text.find("\"absOffset\": 16.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"relOffset\": 0.009999999776482582"), std::string::npos) << text;

    // A font that inherits and sets nothing is left out; one that does not inherit is not.
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    const auto fontMember = [&](bool inherits) {
        return written([&](JsonSkin::Output& out) {
            out.BeginObject();
            JsonSkin::WriteControlFont(out, "font", font.Get(), inherits);
            out.End();
        });
    };
    EXPECT_EQ("{}", fontMember(true));
    EXPECT_EQ("{\n\t\"font\": {\n\t\t\"inheritsFromParent\": false\n\t}\n}", fontMember(false));
    // A code without a text refuses the save.
    font->mXOverflow = 3;
    EXPECT_THROW(fontMember(true), std::exception);
    layout->mAxes[1].size.reference = 7;
    EXPECT_THROW(written([&](JsonSkin::Output& out) { JsonSkin::WriteLayout(out, *layout); }), std::exception);
}

// The files of a save are all written to temporary files before any replaces its file: a write
// that fails leaves every file as it was, and no temporary file.
TEST_F(JsonSkinWriting, AFailedWriteLeavesEveryFileWholeAndNoTemporaryFile)
{
    RCPtr<LApplicationDescriptor> first = Application(u"First", {Skin(u"Main"), Skin(u"Framework.Skinning")});
    ASSERT_EQ(0, Save(first));
    const std::map<std::string, std::string> before = TestSupport::FolderContents(mRoot);

    // The second file of the next save (the description, after the editor skin) fails.
    int writes = 0;
    JsonSkinWriter::SetWriteHook([&writes](const std::string& path) {
        EXPECT_EQ(1u, Temporaries(fs::path(path))) << path; // the failure comes after the temporary file
        return ++writes != 2;
    });
    RCPtr<LAppSkin> editorSkin = Skin(u"Framework.Skinning", {{u"TITLE", 9}});
    EXPECT_EQ(E_FAIL, Save(Application(u"Second", {Skin(u"Other"), editorSkin})));
    EXPECT_EQ(2, writes);
    EXPECT_TRUE(before == TestSupport::FolderContents(mRoot)) << "the editor skin's file as well";
}

// A temporary file is a new file of a name of its own beside the file it replaces: what lies in
// its way under the name of an older writer's temporary file (a link to a file outside the skin
// folder, a folder) is neither followed nor removed, and a failed write removes only the
// temporary file it made.
TEST_F(JsonSkinWriting, ATemporaryFileIsANewFileOfItsOwn)
{
    const fs::path outside = fs::path(TestSupport::MachineRoot()) / "outside.h";
    std::ofstream(outside, std::ios::binary) << "outside";
    const fs::path folder = mRoot / "GeneratedCode";
    fs::create_directories(folder / "Folder.h.saving");
    fs::create_symlink(outside, folder / "Linked.h.saving");
    JsonSkinWriter::WriteTextFile((folder / "Linked.h").string(), "linked");
    JsonSkinWriter::WriteTextFile((folder / "Folder.h").string(), "folder");
    EXPECT_EQ("linked", ReadText(folder / "Linked.h"));
    EXPECT_EQ("folder", ReadText(folder / "Folder.h"));
    EXPECT_EQ("outside", ReadText(outside));
    EXPECT_TRUE(fs::is_symlink(folder / "Linked.h.saving"));
    EXPECT_TRUE(fs::is_directory(folder / "Folder.h.saving"));

    // A failed write takes its temporary file away, and what takes its place meanwhile stays.
    JsonSkinWriter::SetWriteHook([](const std::string&) { return false; });
    EXPECT_THROW(JsonSkinWriter::WriteTextFile((folder / "Linked.h").string(), "failed"), std::runtime_error);
    EXPECT_EQ("linked", ReadText(folder / "Linked.h"));
    EXPECT_EQ(0u, Temporaries(folder / "Linked.h"));
    std::string replaced;
    JsonSkinWriter::SetWriteHook([&](const std::string& path) {
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            if (entry.path().string().rfind(path + ".", 0) == 0 && entry.is_regular_file())
                replaced = entry.path().string();
        fs::remove(replaced);
        fs::create_directory(replaced);
        return false;
    });
    EXPECT_THROW(JsonSkinWriter::WriteTextFile((folder / "Folder.h").string(), "failed"), std::runtime_error);
    ASSERT_FALSE(replaced.empty());
    EXPECT_TRUE(fs::is_directory(replaced)) << "not what the write made";
}

// A save checks all it will write before it writes anything: a description it cannot save fails
// with its reason, and the skin folder it was read from (the description, the editor skin's file,
// the external control skins' files, written here otherwise than a save writes them) keeps every
// byte, and gains no file.
TEST_F(JsonSkinWriting, ADescriptionThatCannotBeSavedChangesNoFile)
{
    const std::string head = R"({"name": "App", "controls": [{"class": "T.Panel", "skin": "Main", "lookList": []},
        {"class": "T.Knob", "skin": "Knob", "lookList": []}, {"class": "T.Knob", "skin": "Knob--Large", "lookList": []}],
        "skins": [{"name": "Standard", "suffixes": ["Large"], "subControls": [)" +
                             SubControl("main", "T.Panel", "Main", false) + "," +
                             SubControl("knob", "T.Knob", "Knob", true) + "]}";
    // A skin without suffixes, whose knob is read from the other file.
    const std::string plain =
        R"(, {"name": "Plain", "subControls": [)" + SubControl("knob", "T.Knob", "Knob", true) + "]}";
    auto addSkin = [](const char16_t* name, std::vector<const char16_t*> suffixes) {
        return [name, suffixes](LApplicationDescriptor& application) {
            StringArrayT list;
            for (const char16_t* suffix : suffixes)
                list.AddString(StringW(suffix));
            RCPtr<LAppSkin> skin;
            LAppSkin::Create(skin, AppSkinName(StringW(name), list), nullptr, nullptr, {});
            application.GetSkins().Add(skin);
        };
    };
    auto firstControls = [](LApplicationDescriptor& application) -> RCPtrArray<LControlDescriptor>& {
        return (*application.GetSkins().GetAt(0))->GetControlDescriptors();
    };
    const struct
    {
        const char* what;
        std::string description;
        std::function<void(LApplicationDescriptor&)> edit;
        const char* reason;
    } cases[] = {
        {"a locale out of range", head + "]}",
         [](LApplicationDescriptor& application) {
             Array<uint32_t> locales;
             locales.Add(9);
             locales.Add(uint32_t(INT32_MAX) + 1);
             application.SetLocales(locales, 9);
         },
         "locale out of range"},
        {"a text the format cannot hold", head + "]}",
         [&](LApplicationDescriptor& application) {
             LStringTable::Entries entries;
             entries[StringW(u"TITLE")].texts[9] = StringW(u"half \xDC00");
             (*firstControls(application).GetAt(0))->mStringTable = LStringTable::Create(entries);
         },
         "UTF-8"},
        {"a control skin branched to the name of another's file", head + "]}",
         [&](LApplicationDescriptor& application) {
             // As the control edit dialog branches the knob's skin, here to a name whose file
             // (that of its letter-case twin, read from its variant's file) is the knob's.
             const LControlDescriptor& knob = **firstControls(application).GetAt(1);
             RCPtr<LControlDescriptor> branch;
             LControlDescriptor::Create(StringW(u"T.Knob"), StringW(u"branch"), nullptr, branch);
             branch->SetSkinDescriptor(knob.GetSkinDescriptor()->Clone(StringW(u"knob"), false));
             branch->mLayout = knob.mLayout;
             firstControls(application).Add(branch);
         },
         "would both be written to"},
        {"one control skin read from two files", head + plain + "]}", nullptr, "is read from two files"},
        {"two skins of one full name", head + "]}", addSkin(u"standard--LARGE", {}), "have one full name"},
        {"two editor skins", head + "]}", addSkin(u"framework.skinning", {}), "have one full name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(mRoot);
        Write("AppSkins/Application.dsc", c.description);
        Write("AppSkins/T.Knob/Knob.skn", R"({"lookList": [], "subControls": []})");
        Write("AppSkins/T.Knob/Knob--Large.skn", R"({"lookList": [], "subControls": []})");
        Write("SharedComponents/Skins/Framework.Skinning.appskin", R"({"subControls": []})");
        const std::map<std::string, std::string> before = TestSupport::FolderContents(mRoot);
        RCPtr<LApplicationDescriptor> application = Load();
        ASSERT_TRUE(application);
        if (c.edit)
            c.edit(*application);
        std::string failure;
        EXPECT_EQ(E_FAIL, JsonSkinWriter::SaveApplicationFiles(application, StringW(mRoot.string().c_str()),
                                                               StringW(u"Application.dsc"), true, &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_TRUE(before == TestSupport::FolderContents(mRoot));
    }
}

// The skin editor's own skin is the one it finds: "Framework.Skinning" without suffixes, in any
// letter case. That one goes to its own file, under the name the readers look for; a skin of its
// name with suffixes is the author's and is written with the other skins.
TEST_F(JsonSkinWriting, OnlyTheSkinTheEditorFindsGoesToTheEditorsFile)
{
    StringArrayT suffixes;
    suffixes.AddString(StringW(u"X"));
    RCPtr<LAppSkin> variant;
    LAppSkin::Create(variant, AppSkinName(StringW(u"Framework.Skinning"), suffixes), nullptr, nullptr, {});
    ASSERT_EQ(0, Save(Application(u"App", {Skin(u"Main"), variant, Skin(u"framework.skinning", {{u"OWN", 9}})})));
    EXPECT_NE(ReadText(mRoot / "SharedComponents/Skins/Framework.Skinning.appskin").find("OWN"), std::string::npos);

    RCPtr<LApplicationDescriptor> read = Load();
    ASSERT_TRUE(read);
    std::vector<std::string> names;
    for (const RCPtr<LAppSkin>& skin : read->GetSkins())
        names.push_back(skin->GetName().GetFullName().ToNarrow().GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"Main", "Framework.Skinning--X", "Framework.Skinning"}));
}

// The header is checked and written with the skin files: a header that cannot be made or
// written fails the save before any of them changes.
TEST_F(JsonSkinWriting, TheStoreSavesTheHeaderWithTheFilesAndSaysWhetherItWasWritten)
{
    JsonSkinStore store;
    store.SetRootFolder(StringW(mRoot.string().c_str()));
    RCPtr<LApplicationDescriptor> application = Application(u"App", {Skin(u"Main", {{u"TITLE", 9}})});
    EXPECT_EQ(0, store.SaveApplicationDescriptor(application, StringW(u"Application.dsc")));
    EXPECT_EQ(1, store.SaveApplicationDescriptor(application, StringW(u"Application.dsc"))); // header unchanged

    RCPtr<LApplicationDescriptor> changed = Application(u"Changed", {Skin(u"Main", {{u"OTHER", 9}})});
    // No "GeneratedCode" folder can be made: the save fails, and says so, rather than raising.
    fs::remove_all(mRoot / "GeneratedCode");
    std::ofstream(mRoot / "GeneratedCode") << "not a folder";
    std::map<std::string, std::string> before = TestSupport::FolderContents(mRoot);
    std::string failure;
    EXPECT_EQ(E_FAIL, store.SaveApplicationDescriptor(changed, StringW(u"Application.dsc"), &failure));
    EXPECT_NE(failure.find("StringTables.h: "), std::string::npos) << failure;
    EXPECT_TRUE(before == TestSupport::FolderContents(mRoot)) << "the description as well";

    // Two ids of one identifier.
    fs::remove(mRoot / "GeneratedCode");
    before = TestSupport::FolderContents(mRoot);
    EXPECT_EQ(E_FAIL,
              store.SaveApplicationDescriptor(Application(u"Twins", {Skin(u"Main", {{u"pad.x", 9}, {u"pad-x", 9}})}),
                                              StringW(u"Application.dsc"), &failure));
    EXPECT_NE(failure.find(R"("pad-x" and "pad.x" both make the identifier SID_pad_x)"), std::string::npos) << failure;
    EXPECT_TRUE(before == TestSupport::FolderContents(mRoot));
}

// A save of the store writes the skin files and the string-id header as one: a write that fails
// at any of them, the last included, leaves every file as it was, and no folder or temporary
// file behind.
TEST_F(JsonSkinWriting, TheStoresSaveFailingAtAnyOfItsFilesChangesNoFile)
{
    const std::string panel = R"("controls": [{"class": "T.Panel", "skin": "Main", "lookList": []}])";
    Write("AppSkins/Application.dsc", "{\"name\": \"App\", " + panel + R"(, "skins": [{"name": "Standard",
        "stringTable": [{"id": "TITLE", "strings": [{"lcid": 9, "text": "x"}]}], "subControls": [)" +
                                          SubControl("main", "T.Panel", "Main", false) + "," +
                                          SubControl("knob", "T.Knob", "Knob", true) + "]}]}");
    Write("SharedComponents/Skins/Framework.Skinning.appskin",
          "{" + panel + ", \"subControls\": [" + SubControl("editor", "T.Panel", "Main", false) + "]}");
    // Read from the shared skins, saved into a folder of "AppSkins" the save makes.
    Write("SharedComponents/Skins/T.Knob/Knob.skn",
          "{" + panel + ", \"subControls\": [" + SubControl("face", "T.Panel", "Main", false) + "]}");
    Write("GeneratedCode/StringTables.h", "// an older header");
    const std::map<std::string, std::string> before = TestSupport::FolderContents(mRoot);

    RCPtr<LApplicationDescriptor> application = Load();
    ASSERT_TRUE(application);
    for (const RCPtr<LAppSkin>& skin : application->GetSkins())
        for (const RCPtr<LControlDescriptor>& control : skin->GetControlDescriptors())
        {
            control->mLayout->mTabStop = 7;
            if (const LSkinDescriptor* own = control->GetSkinDescriptor().Get(); own && own->mStoredExternally)
                (*own->GetSubControls()->GetAt(0))->mLayout->mTabStop = 7;
        }
    JsonSkinStore store;
    store.SetRootFolder(StringW(mRoot.string().c_str()));
    std::vector<std::string> written;
    for (size_t failing = 0;; ++failing)
    {
        SCOPED_TRACE(failing);
        written.clear();
        JsonSkinWriter::SetWriteHook([&](const std::string& path) {
            written.push_back(fs::relative(path, mRoot).string());
            return written.size() != failing + 1;
        });
        std::string failure;
        const HRESULT result = store.SaveApplicationDescriptor(application, StringW(u"Application.dsc"), &failure);
        if (failing == written.size())
        {
            EXPECT_EQ(0, result) << failure;
            break;
        }
        EXPECT_EQ(E_FAIL, result);
        EXPECT_NE(failure.find(written.back() + ": failed to write file"), std::string::npos) << failure;
        EXPECT_TRUE(before == TestSupport::FolderContents(mRoot)) << "after " << written.back();
    }
    EXPECT_EQ(written, (std::vector<std::string>{"GeneratedCode/StringTables.h",
                                                 "SharedComponents/Skins/Framework.Skinning.appskin",
                                                 "AppSkins/T.Knob/Knob.skn", "AppSkins/Application.dsc"}));
}

// What the skin editor compares to tell whether an export would change anything.
TEST_F(JsonSkinWriting, ARenderingHoldsWhatASaveWritesAndWritesNothing)
{
    RCPtr<LApplicationDescriptor> application =
        Application(u"App", {Skin(u"Main", {{u"TITLE", 9}}), Skin(u"Framework.Skinning")});
    JsonSkinWriter::RenderedFiles files;
    ASSERT_EQ(0, JsonSkinWriter::RenderApplicationFiles(application, StringW(mRoot.string().c_str()),
                                                        StringW(u"Application.dsc"), files));
    EXPECT_EQ(0, std::distance(fs::directory_iterator(mRoot), fs::directory_iterator())) << "nothing made";
    ASSERT_EQ(0, Save(application));
    ASSERT_EQ(files.size(), 2u) << "the description and the editor's skin";
    for (const auto& [path, text] : files)
        EXPECT_EQ(ReadText(path), text) << path;

    // A description that cannot be saved renders as its reason.
    EXPECT_EQ(E_FAIL, JsonSkinWriter::RenderApplicationFiles(nullptr, StringW(mRoot.string().c_str()),
                                                             StringW(u"Application.dsc"), files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(files.begin()->second.empty());
}

TEST_F(JsonSkinWriting, TheHeaderNamesEveryIdOnce)
{
    const std::string head = std::string(90, '/') +
                             "\n// This file is created by RiveDazo as part of the build of an ZIZizuzorir "
                             "Application.\n// Don't modify this file. All modifications will be lost during the "
                             "build process.\n" +
                             std::string(90, '/') +
                             "\n\n#ifndef APPLICATION_STRINGTABLES_H\n#define APPLICATION_STRINGTABLES_H\n\nusing "
                             "StringID = const _TCHAR * const;\n\n";
    const std::string tail = "\n#endif //!APPLICATION_STRINGTABLES_H\n";
    // The " = " column stops at 40 characters: a longer id does not pad the others to its length.
    const std::u16string longId(100, u'L');
    const std::string longName(100, 'L');
    const struct
    {
        std::vector<std::pair<const char16_t*, int>> ids;
        HRESULT result;
        std::string lines;
    } cases[] = {
        {{}, 0, ""},
        {{{u"EDIT.CUT-2", 9}}, 0, "StringID SID_EDIT_CUT_2 = _T(\"EDIT.CUT-2\");\n"},
        {{{u"A", 9}, {u"LONG_ID", 9}},
         0,
         "StringID SID_A       = _T(\"A\");\nStringID SID_LONG_ID = _T(\"LONG_ID\");\n"},
        {{{u"SAY\"HI\\", 9}}, 0, "StringID SID_SAY_HI_ = _T(\"SAY\\\"HI\\\\\");\n"},
        {{{u"A.B", 9}, {u"A_B", 9}}, E_FAIL, ""}, // one identifier for two ids
        {{{u"A", 9}, {longId.c_str(), 9}},
         0,
         "StringID SID_A" + std::string(39, ' ') + " = _T(\"A\");\nStringID SID_" + longName + " = _T(\"" + longName +
             "\");\n"},
    };
    for (const auto& c : cases)
    {
        std::string text;
        EXPECT_EQ(c.result, JsonSkinStore::MakeStringTablesHeader(*Application(u"App", {Skin(u"Main", c.ids)}), text));
        if (c.result == 0)
        {
            EXPECT_EQ(head + c.lines + tail, text);
        }
    }
}

TEST_F(JsonSkinWriting, TheHeaderIsRewrittenOnlyWhenItsTextChanges)
{
    const fs::path header = mRoot / "GeneratedCode/StringTables.h";
    RCPtr<LApplicationDescriptor> application = Application(u"App", {Skin(u"Main", {{u"HELLO", 9}})});
    ASSERT_EQ(0, JsonSkinStore::WriteStringTablesHeader(application));
    const std::string text = ReadText(header);
    const auto written = fs::last_write_time(header);
    EXPECT_EQ(1, JsonSkinStore::WriteStringTablesHeader(application));
    EXPECT_EQ(written, fs::last_write_time(header));

    for (const std::string& old : {std::string("// edited by hand\n"), text + text})
    {
        std::ofstream(header, std::ios::binary | std::ios::trunc) << old;
        EXPECT_EQ(0, JsonSkinStore::WriteStringTablesHeader(application));
        EXPECT_EQ(text, ReadText(header));
    }

    // Ids that collide write nothing.
    fs::remove(header);
    EXPECT_EQ(E_FAIL,
              JsonSkinStore::WriteStringTablesHeader(Application(u"App", {Skin(u"Main", {{u"A.B", 9}, {u"A-B", 9}})})));
    EXPECT_FALSE(fs::exists(header));
}
}
