// The control factory's skin storage: the JSON description read from the skin source root or
// the source, the XML storage asked only when that fails (with the source, never the root),
// the storage kind, the UI language and the current skin after a load, the XML skins turned
// into application skins with their string tables (and the editor's own skin from its file),
// saving refused without a root, and the string tables the factory hands out.
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/XmlSkinStorageStandIn.h"
#include "tests/support/TestRoot.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace DescriptorTests;
namespace fs = std::filesystem;

namespace
{
// A description of one skin "Main" whose table has "HELLO" in English and German.
const char kDescription[] = R"({"name": "App", "skins": [{"name": "Main", "stringTable": [
    {"id": "HELLO", "strings": [{"lcid": 9, "text": "Hi"}, {"lcid": 7, "text": "Hallo"}]}]}]})";

std::u16string Text(const StringW& text)
{
    return text.GetString();
}

// Makes a table with one entry, whose text is the id itself in every language given. Tests can
// thus tell tables apart by their key alone.
RCPtr<LStringTable> Table(const char16_t* id, std::initializer_list<int32_t> languages)
{
    LStringTable::Entry entry;
    for (int32_t language : languages)
        entry.texts[language] = W(id);
    return LStringTable::Create({{W(id), entry}});
}

class ControlFactoryStorageTest : public DescriptorTest
{
protected:
    void SetUp() override
    {
        mFolders = fs::path(TestSupport::MachineRoot()) / "factory";
        // Files of an earlier run are removed first, because one test counts what is in the
        // folders.
        fs::remove_all(mFolders);
        fs::create_directories(Folder("empty"));
        fs::create_directories(Folder("json"));
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before a factory reads it.
        std::ofstream(Folder("json") + "/Application.dsc") << kDescription;
    }
    void TearDown() override
    {
        // The factory goes first, because what it loaded holds descriptors, and the base class
        // checks at the end that none are left.
        factory = nullptr;
        // The skin source root belongs to the whole process, so a root set by one test would
        // otherwise carry over into the next.
        SkinUtils::SetSkinSourceRoot(StringW());
        DescriptorTest::TearDown();
    }

    std::string Folder(const char* name) const { return (mFolders / name).string(); }

    // A factory for the source over a stand-in XML storage, made under the skin source root.
    void Make(const std::string& source, const std::string& root)
    {
        // The root is in force only while the factory is created and is cleared again below. A
        // later load that still finds files under it shows that the factory took the root at its
        // creation.
        SkinUtils::SetSkinSourceRoot(StringW(root.c_str()));
        auto storage = std::make_unique<XmlSkinStorageStandIn>(xml);
        // The pointer is taken before the storage is moved into the factory, which owns it from
        // then on.
        standIn = storage.get();
        factory = LControlFactory::Create(StringW(source.c_str()), std::move(storage));
        SkinUtils::SetSkinSourceRoot(StringW());
    }

    fs::path mFolders;
    XmlSkinStorageStandIn::Record xml;
    // Valid only while the factory made with it lives; each Make replaces both.
    XmlSkinStorageStandIn* standIn = nullptr;
    RCPtr<LControlFactory> factory;
};

TEST_F(ControlFactoryStorageTest, TheXmlStorageIsAskedOnlyWhenNoJsonDescriptionLoads)
{
    // The two folders take turns as source and root. With "empty" as source and "json" as root the
    // description is found; the other way round it is not, so a root that is given replaces the
    // source for JSON.
    const std::string json = Folder("json"), empty = Folder("empty");
    const struct
    {
        std::string source, root;
        HRESULT result;
        int32_t kind, currentSkin;
        std::vector<std::string> calls;
    } cases[] = {
        // The JSON description of the source, or of the root in its place.
        {json, "", 0, 2, 0, {}},
        {empty, json, 0, 2, 0, {}},
        // None: the XML storage reads the source (not the root), and fails.
        {empty,
         "",
         E_FAIL,
         0,
         -1,
         {"SetSource " + empty,
          "LoadStringTables " + empty + "/StringTables.xml " + empty + "/FrameworkStrings.xml 1031"}},
        {json,
         empty,
         E_FAIL,
         0,
         -1,
         {"SetSource " + json,
          "LoadStringTables " + json + "/StringTables.xml " + json + "/FrameworkStrings.xml 1031"}},
        // The test program holds no description resource.
        {"::", "", E_FAIL, 0, -1, {"SetSource ::", "LoadStringTables ::APP_STRINGS ::FRAMEWORK_STRINGS 1031"}},
    };
    for (const auto& c : cases)
    {
        // All cases share one record, so the calls of the case before have to go first.
        xml.calls.clear();
        Make(c.source, c.root);
        // The language 0x407 is 1031 in decimal, which is how the recorded calls show it. Its low
        // ten bits are the primary language 7, and that is what the UI language becomes after a
        // load.
        EXPECT_EQ(c.result, factory->LoadApplicationDescriptor(StringW(c.source.c_str()), 0x407)) << c.source;
        EXPECT_EQ(c.kind, factory->GetStorageKind()) << c.source;
        EXPECT_EQ(c.currentSkin, factory->GetCurrentSkinIndex()) << c.source;
        // For the JSON cases the expected list is empty, which shows that the XML storage was not
        // even given its source.
        EXPECT_EQ(c.calls, xml.calls) << c.source;
        if (c.kind == LControlFactory::kStorageJson)
        {
            EXPECT_EQ(7, factory->GetUILanguage()); // German by its primary language
            EXPECT_EQ(1u, factory->GetSkinCount());
            ASSERT_TRUE(factory->GetSkinStringTable());
        }
        else
        {
            EXPECT_FALSE(factory->GetApplicationDescriptor());
        }
    }

    // The factory's own XML skin reader finds no documents in the empty folder either.
    factory = LControlFactory::Create(StringW(empty.c_str()));
    EXPECT_EQ(E_FAIL, factory->LoadApplicationDescriptor(StringW(empty.c_str()), 9));
    EXPECT_EQ(LControlFactory::kStorageNone, factory->GetStorageKind());
}

// Two loads through one factory, with another application name each time, show that nothing of the
// first load's tables is kept for the second.
TEST_F(ControlFactoryStorageTest, XmlSkinsBecomeApplicationSkinsWithTheTablesOfTheApplicationReadAtEachLoad)
{
    Make("::", "");
    // One application skin "Main" holding "root" (skin "Blue"), which holds "ok".
    RCPtr<LControlDescriptor> skinHolder(new LControlDescriptor(W(u""), W(u""), W(u""), W(u"")));
    skinHolder->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u""), nullptr));
    RCPtr<LControlDescriptor> root, ok;
    // Created under the holder, the root is identified by the holder's skin as ":Main:root".
    LControlDescriptor::Create(W(u"Framework.Panel"), W(u"root"), skinHolder.Get(), root);
    skinHolder->AddSubControl(root.Get());
    // The root needs its skin before "ok" is created under it, since Create refuses a parent
    // without one.
    root->SetSkinDescriptor(new LSkinDescriptor(W(u"Blue"), W(u"Framework.Panel"), root->GetIdentifier()));
    LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), root.Get(), ok);
    root->AddSubControl(ok.Get());
    skinHolder->mFont = LFontDescriptor::Create();
    standIn->skinDescriptors.Add(skinHolder);
    // Tables are looked up by a pair of names: an empty first name with the application's name for
    // a whole skin, or the parent's and the control's name for a single control.
    standIn->tables = {{{W(u""), W(u"First")}, Table(u"FIRST", {9, 7})},
                       {{W(u""), W(u"Second")}, Table(u"SECOND", {9, 7})},
                       {{W(u"root"), W(u"ok")}, Table(u"OK", {9, 7})}};
    standIn->stringTablesResult = 0;
    // A result of 1 is a success other than 0, so the load can be seen to pass the storage's
    // result on instead of making up its own.
    standIn->skinsResult = 1;

    // The application each load names is the one whose table the skins get.
    for (const char16_t* application : {u"First", u"Second"})
    {
        xml.calls.clear();
        standIn->applicationName = W(application);
        EXPECT_EQ(1, factory->LoadApplicationDescriptor(W(u"::"), 0x407));
        EXPECT_EQ(LControlFactory::kStorageXml, factory->GetStorageKind());
        EXPECT_EQ((std::vector<std::string>{"SetSource ::", "LoadStringTables ::APP_STRINGS ::FRAMEWORK_STRINGS 1031",
                                            "LoadSkins ::APP_SKINS"}),
                  xml.calls);
        EXPECT_EQ(7, factory->GetUILanguage());
        const RCPtr<LApplicationDescriptor>& loaded = factory->GetApplicationDescriptor();
        ASSERT_TRUE(loaded);
        // The descriptor is named after the source it was loaded from, not after the application
        // name that picks the string table.
        EXPECT_EQ(u"::", Text(loaded->GetName()));
        ASSERT_EQ(1u, loaded->GetSkins().GetCount());
        const LAppSkin& skin = **loaded->GetSkins().GetAt(0);
        EXPECT_EQ(u"Main", Text(skin.GetName().GetFullName()));
        EXPECT_EQ(skinHolder->mFont, skin.GetFont());
        ASSERT_EQ(1u, skin.GetControlDescriptors().GetCount());
        // The skin takes the very descriptors the storage delivered, not copies, which is why the
        // table of "ok" can be checked through the local pointer below.
        EXPECT_EQ(root, *skin.GetControlDescriptors().GetAt(0));
        ASSERT_TRUE(skin.GetStringTable());
        // Every table was created with two languages; the load switches those it hands out to the
        // primary language 7.
        EXPECT_EQ(7, skin.GetStringTable()->locale);
        EXPECT_EQ(1u, skin.GetStringTable()->entries.count(
                          W(application == std::u16string(u"First") ? u"FIRST" : u"SECOND")));
        // "ok" lies one level below the root and gets its table by the pair "root" and "ok", so
        // tables are handed to nested controls too.
        ASSERT_TRUE(ok->mStringTable);
        EXPECT_EQ(7, ok->mStringTable->locale);
        EXPECT_EQ(0, factory->GetCurrentSkinIndex());
    }

    // A failed skins document: the storage's result, nothing loaded.
    standIn->skinsResult = E_ACCESSDENIED;
    RCPtr<LControlFactory> failing = factory;
    EXPECT_EQ(E_ACCESSDENIED, factory->LoadFromXmlSkins(W(u"::"), 9));
    factory->SetApplicationDescriptor(nullptr);
    standIn->skinDescriptors.Clear();
}

TEST_F(ControlFactoryStorageTest, XmlSkinsOfOneFullNameAreRefusedWithTheReason)
{
    Make("::", "");
    // Skins of two classes whose names differ only in case would share their controls'
    // identities.
    for (const char16_t* name : {u"Main", u"MAIN"})
    {
        RCPtr<LControlDescriptor> skinHolder(new LControlDescriptor(W(u""), W(u""), W(u""), W(u"")));
        skinHolder->SetSkinDescriptor(new LSkinDescriptor(W(name), W(u""), nullptr));
        standIn->skinDescriptors.Add(skinHolder);
    }
    // The storage reports success for both the tables and the skins, so the refusal can only come
    // from turning the skins into an application.
    standIn->stringTablesResult = 0;
    standIn->skinsResult = 1;
    EXPECT_EQ(E_FAIL, factory->LoadApplicationDescriptor(W(u"::"), 9));
    EXPECT_FALSE(factory->GetApplicationDescriptor());
    EXPECT_EQ(LControlFactory::kStorageNone, factory->GetStorageKind());
    // The reason is searched for rather than compared, so it may stand inside a longer error text.
    EXPECT_NE(factory->GetLoadError().find("XML skins: skins Main and MAIN have one full name"), std::string::npos)
        << factory->GetLoadError();
    standIn->skinDescriptors.Clear();
}

// The skin editor's own skin comes from its file in the skin source tree, as a description's
// does, when the XML skins have none of its name: a file that does not read is named.
TEST_F(ControlFactoryStorageTest, XmlSkinsGetTheEditorsSkinFromItsFileInTheSkinSourceTree)
{
    struct Case
    {
        const char* what;
        const char* file; // null: none
        std::vector<std::string> skins;
        // A part of the path expected among the passed-over files; empty when no file may be
        // passed over.
        std::string passedOver;
    };
    const Case cases[] = {
        {"a file that reads", "{}", {"Main", "Framework.Skinning"}, ""},
        {"a file that does not read", "not json", {"Main"}, "Framework.Skinning.appskin"},
        {"no file", nullptr, {"Main"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path root = mFolders / "xml";
        // The folder is built anew for each case, or the third one would still find the file
        // written by the second.
        fs::remove_all(root);
        fs::create_directories(root / "SharedComponents/Skins");
        if (c.file)
            std::ofstream(root / "SharedComponents/Skins/Framework.Skinning.appskin") << c.file;
        // The folder holds no Application.dsc, so the JSON load finds nothing and the XML storage
        // is asked. The root has to be given as well, since the editor's file is looked for in the
        // skin source tree.
        Make(root.string(), root.string());
        RCPtr<LControlDescriptor> skinHolder(new LControlDescriptor(W(u""), W(u""), W(u""), W(u"")));
        skinHolder->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u""), nullptr));
        standIn->skinDescriptors.Add(skinHolder);
        standIn->stringTablesResult = 0;
        standIn->skinsResult = 0;
        // The load succeeds in all three cases: an editor file that does not read costs only that
        // skin, not the application.
        ASSERT_EQ(0, factory->LoadApplicationDescriptor(StringW(root.string().c_str()), 9)) << factory->GetLoadError();
        EXPECT_EQ(LControlFactory::kStorageXml, factory->GetStorageKind());
        std::vector<std::string> skins;
        const RCPtrArray<LAppSkin>& loaded = factory->GetApplicationDescriptor()->GetSkins();
        for (uint32_t i = 0; i < loaded.GetCount(); ++i)
            skins.push_back((*loaded.GetAt(i))->GetName().mName.ToNarrow().GetString());
        // The order counts as well: the editor's skin comes after those the storage delivered.
        EXPECT_EQ(skins, c.skins);
        std::string passedOver;
        for (const std::string& file : factory->GetPassedOverFiles())
            passedOver += file;
        // An empty text is found in any string, so the cases that expect no file have to compare
        // for equality instead.
        if (c.passedOver.empty())
            EXPECT_EQ(passedOver, "");
        else
            EXPECT_NE(passedOver.find(c.passedOver), std::string::npos) << passedOver;
        standIn->skinDescriptors.Clear();
    }
}

TEST_F(ControlFactoryStorageTest, SavingWithoutASkinSourceRootWritesNothing)
{
    // The description is read from the source, so loading works without a root, while saving has
    // no folder to write to.
    Make(Folder("json"), "");
    ASSERT_EQ(0, factory->LoadApplicationDescriptor(StringW(Folder("json").c_str()), 9));
    // The time is taken after the load, so a change seen below can only come from the attempt to
    // save.
    const auto before = fs::last_write_time(Folder("json") + "/Application.dsc");
    EXPECT_EQ(E_FAIL, factory->SaveApplicationDescriptor(factory->GetApplicationDescriptor()));
    EXPECT_EQ(factory->GetSaveError(), "there is no skin source folder");
    EXPECT_EQ(before, fs::last_write_time(Folder("json") + "/Application.dsc"));
    // The one file is the description itself, so no temporary or backup file was left beside it.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(Folder("json")), fs::directory_iterator()));
    EXPECT_EQ(0, std::distance(fs::directory_iterator(Folder("empty")), fs::directory_iterator()));
}

// The three files depend on each other by name: the look uses the part "Dot" and the list "Rim",
// and the list uses "Dot" again. The image "dot.png" is never written, so handing these out must
// not depend on it.
TEST_F(ControlFactoryStorageTest, HandsOutTheSharedLooksListsAndPartsOfTheJsonFolder)
{
    const fs::path shared = fs::path(Folder("json")) / "SharedComponents";
    for (const char* folder : {"Parts", "NonClientLists", "Looks"})
        fs::create_directories(shared / folder);
    std::ofstream(shared / "Parts/Dot.vpt") << R"({"width": 1, "height": 1, "resize": "stretch",
        "imageFile": "dot.png", "imageLocX": 0, "imageLocY": 0})";
    std::ofstream(shared / "NonClientLists/Rim.ncl") << R"({"parts": [{"name": "Dot", "offsetLeft": 1, "width": 3}]})";
    std::ofstream(shared / "Looks/Dotted.lkd") << R"({"clientPart": {"name": "Dot", "offsetLeft": 0,
        "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}, "nonClientList": "Rim"})";
    Make(Folder("json"), Folder("json"));
    ASSERT_EQ(0, factory->LoadApplicationDescriptor(StringW(Folder("json").c_str()), 9));
    // The shared files are found under the process's skin source root.
    SkinUtils::SetSkinSourceRoot(StringW(Folder("json").c_str()));

    RCPtr<LVisualPartDescriptor> part = factory->GetVisualPartDescriptor(W(u"Dot"));
    RCPtr<LNonClientList> list = factory->GetNonClientList(W(u"Rim"));
    RCPtr<LLookDescriptor> look = factory->GetLookDescriptor(W(u"Dotted"));
    ASSERT_TRUE(part && list && look);
    EXPECT_FALSE(factory->GetLookDescriptor(W(u"Missing")));
}

TEST_F(ControlFactoryStorageTest, HandsOutTheFrameworkTableAnewAndTheTablesOfChildren)
{
    RCPtr<LStringTable> first = LControlFactory::GetFrameworkStringTable();
    RCPtr<LStringTable> second = LControlFactory::GetFrameworkStringTable();
    ASSERT_TRUE(first && second);
    // Each call returns a new table of equal content, so a caller that switches the language of
    // its own does not affect the others.
    EXPECT_NE(first, second);
    EXPECT_EQ(0, first->Compare(second.Get()));
    EXPECT_FALSE(first->entries.empty());

    RCPtr<LControl> parent(new LControl(nullptr, W(u"parent")));
    RCPtr<LControl> child(new LControl(parent, W(u"child")));
    RCPtr<LControlDescriptor> described(new LControlDescriptor(W(u"T"), W(u"child"), W(u""), W(u"")));
    described->mStringTable = Table(u"CHILD", {9});
    // The child's table comes from the descriptor, and the lookup below must return that same
    // object rather than a copy.
    child->InitStringTable(*described);
    EXPECT_EQ(child->GetStringTable(), LControlFactory::GetChildStringTable(parent, W(u"child")));
    // Names are matched exactly, so "Child" does not find "child".
    EXPECT_FALSE(LControlFactory::GetChildStringTable(parent, W(u"Child")));
    // The lookup searches below the given control and does not match the control itself; a null
    // parent simply gives no table.
    EXPECT_FALSE(LControlFactory::GetChildStringTable(child, W(u"child")));
    EXPECT_FALSE(LControlFactory::GetChildStringTable(nullptr, W(u"child")));
    parent->Close();
    parent->ReleaseInternalReferences();
}
}
