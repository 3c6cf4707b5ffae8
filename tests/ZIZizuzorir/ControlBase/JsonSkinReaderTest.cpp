// Skin descriptions written into the test's machine root and read into the skin model: where
// documents are found, how names resolve within one document, control skins built for their
// users, and malformed documents failing with their texts while nothing outside the skin
// folder is read.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace VX;
using JsonSkin::Json;
namespace fs = std::filesystem;

namespace
{
std::string Narrow(const StringW& text)
{
    // The string is built before the temporary narrow text is destroyed, so the pointer from
    // GetString is still good when it is copied.
    return text.ToNarrow().GetString();
}

// The placement of one axis, used by Layout for both x and y. All fields are present, so a test
// that needs a missing key has to erase it.
Json Axis()
{
    return Json::parse(R"({
        "position": {"anchor": 0, "docked": false, "reference": "client", "relOffset": 0, "absOffset": 0},
        "size": {"reference": "self", "relOffset": 0, "absOffset": 10},
        "minSize": {"reference": "self", "relOffset": 0, "absOffset": 0},
        "maxSize": {"reference": "self", "relOffset": 0, "absOffset": 0}})");
}

// `layoutOrder` becomes "lOrder", by which the sub-controls of a control skin in the document are
// sorted. It is the one value here that tests vary through an argument.
Json Layout(int layoutOrder = 0)
{
    return {{"clip", true},    {"zOrder", 0},          {"lOrder", layoutOrder}, {"tabStop", 0},
            {"visible", true}, {"xPlacement", Axis()}, {"yPlacement", Axis()}};
}

// The record has no "storage" key, so the control skin is taken from the document's "controls".
// Tests that want it read from a file add "storage": "external" to the result.
Json SubControl(const char* name, const char* className, const char* skin, int layoutOrder = 0)
{
    return {{"name", name}, {"class", className}, {"skin", skin}, {"layout", Layout(layoutOrder)}};
}

// A valid description: a colorizer, a part, a look, the control skin ("T.Panel", "Main") and
// the skin "Standard" holding it as "main".
Json Document()
{
    Json document = Json::parse(R"({
        "colorizers": [{"name": "T.Black", "color": "#000000FF", "type": "solid"}],
        "parts": [{"name": "T.Fill", "width": 1, "height": 1, "resize": "stretch", "colorizer": "T.Black"}],
        "looks": [{"name": "T.Plain",
                   "clientPart": {"name": "T.Fill", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}}],
        "controls": [{"class": "T.Panel", "skin": "Main", "lookList": ["T.Plain"]}],
        "skins": [{"name": "Standard", "subControls": []}]})");
    // Added after parsing because its layout comes from the helpers. It stays the first
    // sub-control of the first skin, which Children and many of the changes in the malformed cases
    // rely on.
    document["skins"][0]["subControls"].push_back(SubControl("main", "T.Panel", "Main"));
    return document;
}

// The sub-controls of the first skin's first control.
const ControlDescriptorList& Children(const LApplicationDescriptor& application)
{
    // The reference points into the application's descriptors, so the caller must keep the
    // application alive while using it. The first skin must exist and have at least one control.
    return *(*application.GetSkins().GetAt(0))
                ->GetControlDescriptors()
                .GetAt(0)
                ->Get()
                ->GetSkinDescriptor()
                ->GetSubControls();
}

class JsonSkinReading : public testing::Test
{
protected:
    // The skin source root is not part of the fixture and would outlast the test that set it.
    // Clearing it keeps one test's folder from serving the next.
    void TearDown() override { SkinUtils::SetSkinSourceRoot(StringW()); }

    // Replaces the file if it exists, which lets a test change a file between two loads. A
    // `relative` that starts with "../" writes beside the skin folder, still inside the machine
    // root.
    void Write(const std::string& relative, const std::string& text)
    {
        fs::path path = mRoot / relative;
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given. The stream is a temporary, so the file is closed
        // at the end of this statement and complete before anything reads it.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Reads Application.dsc of the skin folder; the out descriptor starts as a sentinel that a
    // failed load must leave.
    HRESULT Load(const std::string& text, RCPtr<LApplicationDescriptor>& out, std::string& error)
    {
        Write("Application.dsc", text);
        // Each call makes a new sentinel, so an out value can be compared with mSentinel only
        // until the next Load.
        LApplicationDescriptor::Create(mSentinel, StringW(u"sentinel"), {});
        out = mSentinel;
        return JsonSkinReader::LoadApplicationDescriptor(out, Root(), StringW(u"Application.dsc"), &error);
    }

    // Loads a document that is expected to be valid. A failure is reported with the reader's text
    // but does not stop the test, and what comes back then is the sentinel of Load and not null.
    RCPtr<LApplicationDescriptor> Loaded(const Json& document)
    {
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        EXPECT_EQ(Load(document.dump(), application, error), 0) << error;
        return application;
    }

    StringW Root() const { return StringW(mRoot.string().c_str()); }

    // One level below the machine root, so that tests can place files outside the skin folder
    // without leaving the test's own area.
    fs::path mRoot = fs::path(TestSupport::MachineRoot()) / "skin";
    RCPtr<LApplicationDescriptor> mSentinel;
};

TEST_F(JsonSkinReading, DocumentsAndImagesAreFoundInTheirFolders)
{
    RCPtr<LApplicationDescriptor> application;
    std::string error;
    // The folder exists but is empty, so the failure is about the missing description and not
    // about a missing folder.
    fs::create_directories(mRoot);
    EXPECT_EQ(JsonSkinReader::LoadApplicationDescriptor(application, Root(), StringW(u"Application.dsc"), &error),
              E_FAIL);
    EXPECT_FALSE(application);
    EXPECT_EQ(error, "application description not found");

    // The document lies only in the subfolder while the name given stays plain, so the reader has
    // to look there by itself. No error text is asked for here, as that argument is optional.
    Write("AppSkins/Application.dsc", Document().dump());
    ASSERT_EQ(JsonSkinReader::LoadApplicationDescriptor(application, Root(), StringW(u"Application.dsc")), 0);
    EXPECT_EQ(application->GetSkins().GetCount(), 1u);

    // The three places are filled from the last searched to the first, and no file is removed.
    // Each new file must therefore win over those already there: the skin folder itself comes
    // before Images, and Images before SharedComponents/Images.
    Write("SharedComponents/Images/a.png", "");
    EXPECT_EQ(Narrow(JsonSkinReader::ResolveImagePath(Root(), StringW(u"a.png"))),
              (mRoot / "SharedComponents/Images/a.png").string());
    Write("Images/a.png", "");
    EXPECT_EQ(Narrow(JsonSkinReader::ResolveImagePath(Root(), StringW(u"a.png"))), (mRoot / "Images/a.png").string());
    Write("a.png", "");
    EXPECT_EQ(Narrow(JsonSkinReader::ResolveImagePath(Root(), StringW(u"a.png"))), (mRoot / "a.png").string());
    // The program's resources are named, not tested.
    EXPECT_TRUE(JsonSkinReader::ResolveImagePath(StringW(u"::"), StringW(u"none.png")) == u"::none.png");
    // The path leads back to the a.png written above, which exists. The empty result therefore
    // comes from refusing the ".." in the name and not from a file that was not found.
    EXPECT_TRUE(JsonSkinReader::ResolveAppSkinPath(Root(), StringW(u"../skin/a.png")).IsEmpty());
    EXPECT_TRUE(JsonSkinReader::ResolveImagePath(StringW(u"::"), StringW(u"../a.png")).IsEmpty());
    // An empty root gives an empty path, not one relative to the current directory.
    EXPECT_TRUE(JsonSkinReader::ResolveApplicationPath(StringW(), StringW(u"Application.dsc")).IsEmpty());
}

TEST_F(JsonSkinReading, TheApplicationRecordKeepsItsNameAndLocales)
{
    // The valid document has neither "name" nor "locales", so these are the values a description
    // gets without them: the name "Application" and the single locale 9.
    RCPtr<LApplicationDescriptor> application = Loaded(Document());
    EXPECT_TRUE(application->GetName() == u"Application");
    ASSERT_EQ(application->GetLocales().GetCount(), 1u);
    EXPECT_EQ(*application->GetLocales().GetAt(0), 9u);

    Json document = Document();
    document["name"] = "Panel";
    document["locales"] = {9, 7};
    application = Loaded(document);
    EXPECT_TRUE(application->GetName() == u"Panel");
    ASSERT_EQ(application->GetLocales().GetCount(), 2u);
    EXPECT_EQ(*application->GetLocales().GetAt(1), 7u);

    // The ends of the range the writer writes.
    document["locales"] = {0, INT32_MAX};
    application = Loaded(document);
    ASSERT_EQ(application->GetLocales().GetCount(), 2u);
    EXPECT_EQ(*application->GetLocales().GetAt(0), 0u);
    // The locales are stored unsigned but read as signed 32-bit numbers, so INT32_MAX is the
    // largest that loads. The malformed cases below cover -1, INT32_MIN and 4294967295.
    EXPECT_EQ(*application->GetLocales().GetAt(1), uint32_t(INT32_MAX));
}

TEST_F(JsonSkinReading, NamesResolveToTheFirstRecordOfTheirDocument)
{
    Json document = Document();
    // The first "Black" serves the document; the second becomes an anonymous colorizer.
    document["colorizers"] = Json::parse(R"([{"name": "Black", "color": "#FF0000FF", "type": "solid"},
                                             {"name": "Black", "color": "#00FF00FF", "type": "solid"}])");
    // The two parts named "Frame" differ in size, 2 and 3, so the size found through the look
    // tells which record its name resolved to.
    document["parts"] =
        Json::parse(R"([{"name": "Frame", "width": 2, "height": 2, "resize": "stretch", "colorizer": "Black"},
                                        {"name": "Frame", "width": 3, "height": 3, "resize": "stretch", "colorizer": "Black"},
                                        {"name": "T.Fill", "width": 1, "height": 1, "resize": "stretch", "colorizer": "Black"}])");
    document["looks"].push_back(Json::parse(R"({"name": "T.Framed",
        "clientPart": {"name": "Frame", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}})"));
    // A null entry is a look that is not there. It keeps its place, so "T.Plain" stays at index 2
    // and the list has three entries.
    document["controls"][0]["lookList"] = {"T.Framed", nullptr, "T.Plain"};
    RCPtr<LApplicationDescriptor> application = Loaded(document);

    const LookDescriptorList& looks = *(*application->GetSkins().GetAt(0))
                                           ->GetControlDescriptors()
                                           .GetAt(0)
                                           ->Get()
                                           ->GetSkinDescriptor()
                                           ->GetLookDescriptors();
    ASSERT_EQ(looks.GetCount(), 3u);
    EXPECT_FALSE(*looks.GetAt(1));
    const LVisualPartDescriptor& frame = *(*looks.GetAt(0))->mBase->GetClientPart()->GetDescriptor();
    EXPECT_EQ(frame.GetSize().x, 2);
    EXPECT_TRUE(frame.GetColorizer()->GetName() == u"Black");
    EXPECT_EQ(frame.GetColorizer()->GetColor().red, 1.0f);
    // The second colorizer cannot be reached through "Black", so it is asked for by its values:
    // #00FF00FF is {0, 1, 0, 1}. The leading "*" in its name marks a colorizer without a name of
    // its own; had it kept its name, "Black" would come back here.
    RCPtr<LColorizer> second = LColorizer::FindOrCreate({0, 1, 0, 1}, LColorizer::Solid, {}, 0, 0, 0, 0);
    EXPECT_TRUE(second->GetName().StartsWith(StringW(u"*"))) << Narrow(second->GetName());
}

TEST_F(JsonSkinReading, ControlSkinsAreBuiltForEachUser)
{
    Json document = Document();
    // This reference must not be used after the push_back calls on "controls" below, which may
    // move the array's elements.
    Json& main = document["controls"][0];
    // The file order is b, a, c with the orders 1, 1, 0. After sorting, c comes first with 0, and
    // a comes before b although they tie at 1 and the file gives b first.
    main["subControls"] = {SubControl("b", "T.Label", "Caption", 1), SubControl("a", "T.Label", "Caption", 1),
                           SubControl("c", "T.Label", "Caption", 0)};
    // Only "b" gets a string table, which shows below that a table given at one use does not reach
    // another use of the same control skin.
    main["subControls"][0]["stringTable"] = Json::parse(R"([{"id": "LABEL", "strings": [{"lcid": 9, "text": "B"}]}])");
    main["subControls"][1]["font"] = Json::object();
    // The three uses cover the ways to state font inheritance: no "font" at all (b), an empty one
    // (a) and an explicit false (c). Only the explicit false turns it off.
    main["subControls"][2]["font"] = {{"inheritsFromParent", false}};
    document["controls"].push_back(Json::parse(R"({"class": "T.Label", "skin": "Caption", "lookList": ["T.Plain"]})"));
    // Used by nobody, so its unknown look is never looked for.
    document["controls"].push_back(Json::parse(R"({"class": "T.Unused", "skin": "Unused", "lookList": ["nowhere"]})"));
    document["skins"][0]["subControls"].push_back(SubControl("second", "T.Label", "Caption", 0));
    RCPtr<LApplicationDescriptor> application = Loaded(document);

    const ControlDescriptorList& children = Children(*application);
    ASSERT_EQ(children.GetCount(), 3u);
    const char16_t* order[] = {u"c", u"a", u"b"};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(children.GetAt(i)->Get()->GetControlName() == order[i]) << i;
    const LControlDescriptor& c = **children.GetAt(0);
    const LControlDescriptor& a = **children.GetAt(1);
    const LControlDescriptor& b = **children.GetAt(2);
    // Copies of one control skin: their own tables and layouts.
    StringW text;
    ASSERT_TRUE(b.mStringTable);
    EXPECT_TRUE(b.mStringTable->GetString(u"LABEL", text) && text == u"B");
    EXPECT_FALSE(a.mStringTable);
    // All three controls use the one "Caption" record, yet each must have a layout and a skin
    // descriptor of its own. Sharing either would let one use's settings show in another.
    EXPECT_NE(a.mLayout.Get(), b.mLayout.Get());
    EXPECT_NE(a.GetSkinDescriptor().Get(), b.GetSkinDescriptor().Get());
    EXPECT_TRUE(a.mFontInheritsFromParent);
    EXPECT_TRUE(b.mFontInheritsFromParent);
    EXPECT_FALSE(c.mFontInheritsFromParent);
    // The identifier is made of the class and skin that hold the control and then the control's
    // own name. An application skin has no class, so its controls begin with ":", as
    // ":Standard:second" does below.
    EXPECT_TRUE(c.GetIdentifier()->ToString() == u"T.Panel:Main:c");

    // An application skin keeps the order of its file.
    const RCPtrArray<LControlDescriptor>& top = (*application->GetSkins().GetAt(0))->GetControlDescriptors();
    ASSERT_EQ(top.GetCount(), 2u);
    EXPECT_TRUE(top.GetAt(1)->Get()->GetIdentifier()->ToString() == u":Standard:second");
}

TEST_F(JsonSkinReading, ControlSkinFilesFollowTheSkinsSuffixesAndFallBackToTheDocument)
{
    // Control skin files are looked for below this root, so a test that reads them sets it before
    // loading.
    SkinUtils::SetSkinSourceRoot(Root());
    Json document = Document();
    // The document's own record has no looks while the "Large" file has two. The number of looks
    // thus tells which of them was read.
    document["controls"].push_back(Json::parse(R"({"class": "T.Knob", "skin": "Knob", "lookList": []})"));
    document["skins"][0]["suffixes"] = {"Large"};
    Json external = SubControl("knob", "T.Knob", "Knob");
    // With this the file is tried first and the document's record of the same class and skin is
    // the fallback.
    external["storage"] = "external";
    document["controls"][0]["subControls"] = {external};
    // The file of the skin's suffix; none other fits. Its children keep the order of the file.
    document["controls"].push_back(Json::parse(R"({"class": "T.Label", "skin": "Caption", "lookList": []})"));
    // The path is the class as a folder, then the skin name, "--" and the suffix. The two null
    // looks are there only to be counted.
    Write("AppSkins/T.Knob/Knob--Large.skn",
          Json{{"lookList", {nullptr, nullptr}},
               {"controls", {{{"class", "T.Label"}, {"skin", "Caption"}}}},
               {"subControls", {SubControl("b", "T.Label", "Caption", 1), SubControl("a", "T.Label", "Caption", 0)}}}
              .dump());
    Write("AppSkins/T.Knob/Knob--Small.skn", R"({"lookList": []})");
    RCPtr<LApplicationDescriptor> application = Loaded(document);
    const LSkinDescriptor& knob = *Children(*application).GetAt(0)->Get()->GetSkinDescriptor();
    EXPECT_EQ(knob.GetLookDescriptors()->GetCount(), 2u);
    // In the file "b" has order 1 and "a" has 0, and "b" still comes first: the children of a
    // control skin file are not sorted, unlike those of a control skin in the document. The
    // identifiers hold no suffix.
    ASSERT_EQ(knob.GetSubControls()->GetCount(), 2u);
    EXPECT_TRUE(knob.GetSubControls()->GetAt(0)->Get()->GetIdentifier()->ToString() == u"T.Knob:Knob:b");
    EXPECT_TRUE(knob.GetSubControls()->GetAt(1)->Get()->GetIdentifier()->ToString() == u"T.Knob:Knob:a");

    // Without a fitting file, the document's own record.
    document["skins"][0]["suffixes"] = {"Huge"};
    application = Loaded(document);
    EXPECT_EQ(Children(*application).GetAt(0)->Get()->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), 0u);

    // A file that uses itself cannot be read through either.
    document["skins"][0]["suffixes"] = {"Large"};
    // The rewritten file holds a control that needs the same file again. The file is given up as a
    // whole, so its two looks are gone too and the document's record with 0 looks serves. A
    // control skin in the document that uses itself has no such fallback and fails the load, as
    // the malformed cases show.
    Json self = SubControl("inner", "T.Knob", "Knob");
    self["storage"] = "external";
    Write("AppSkins/T.Knob/Knob--Large.skn", Json{{"lookList", {nullptr, nullptr}}, {"subControls", {self}}}.dump());
    application = Loaded(document);
    EXPECT_EQ(Children(*application).GetAt(0)->Get()->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), 0u);
}

TEST_F(JsonSkinReading, EachSkinsSuffixesChooseTheFilesOfAllItsSubControls)
{
    // Two skins of other suffixes, each of two sub-controls of one skin stored externally: the
    // file found for one skin's suffixes is never taken for the other's.
    SkinUtils::SetSkinSourceRoot(Root());
    // Only the files have looks to count: two for "Large" and three for "Small", against none in
    // the document's record. A count of 0 would mean that no file was taken.
    Json document = Document();
    document["controls"].push_back(Json::parse(R"({"class": "T.Knob", "skin": "Knob", "lookList": []})"));
    Json knob = SubControl("knob", "T.Knob", "Knob");
    knob["storage"] = "external";
    Json other = SubControl("other", "T.Knob", "Knob", 1);
    other["storage"] = "external";
    document["skins"] = Json::array();
    // "Large" comes again after "Small", so a file kept from an earlier skin has to be matched to
    // the suffixes on the way back too. The names S0, S1 and S2 come from the number of skins so
    // far; they must differ, because two skins of one full name are refused.
    for (const char* suffix : {"Large", "Small", "Large"})
        document["skins"].push_back({{"name", std::string("S") + std::to_string(document["skins"].size())},
                                     {"suffixes", {suffix}},
                                     {"subControls", {knob, other}}});
    Write("AppSkins/T.Knob/Knob--Large.skn", R"({"lookList": [null, null]})");
    Write("AppSkins/T.Knob/Knob--Small.skn", R"({"lookList": [null, null, null]})");
    RCPtr<LApplicationDescriptor> application = Loaded(document);
    ASSERT_TRUE(application);
    const uint32_t expected[] = {2, 3, 2};
    for (uint32_t skin = 0; skin < 3; ++skin)
    {
        const RCPtrArray<LControlDescriptor>& controls =
            (*application->GetSkins().GetAt(skin))->GetControlDescriptors();
        ASSERT_EQ(controls.GetCount(), 2u);
        // Both sub-controls are checked, since the second use in a skin may be served from what
        // the first one read.
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(controls.GetAt(i)->Get()->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), expected[skin])
                << "skin " << skin << ", control " << i;
    }
}

TEST_F(JsonSkinReading, ApplicationSkinFilesThatCannotBeReadAreLeftOut)
{
    // The good file shows that an entry with nothing but a name is read from AppSkins. The next
    // file is cut off in the middle of its list, so it exists but cannot be parsed.
    Write("AppSkins/Extra.appskin", R"({"suffixes": [], "stringTable": []})");
    Write("AppSkins/Broken.appskin", R"({"suffixes": [)");
    // Valid skins outside the skin folder, which names must not reach.
    Write("../Outside.appskin", R"({"suffixes": ["outside"]})");
    Write("../AppSkins/Outside.appskin", R"({"suffixes": ["outside"]})");
    // Of the seven names only "Extra" gives a skin. The others are a broken file, a missing one,
    // two paths that climb out with "..", an absolute path and a resource name; each is dropped
    // without failing the load.
    Json document = Document();
    for (const std::string& name :
         std::vector<std::string>{"Extra", "Broken", "Missing", "../Outside", "../AppSkins/Outside",
                                  (mRoot.parent_path() / "Outside").string(), "::Outside"})
        document["skins"].push_back({{"name", name}});
    // A name with an empty "suffixes" is read from its entry.
    document["skins"].push_back({{"name", "Missing"}, {"suffixes", Json::array()}});
    RCPtr<LApplicationDescriptor> application = Loaded(document);

    const RCPtrArray<LAppSkin>& skins = application->GetSkins();
    // "Standard", "Extra" and the second "Missing" remain, in the order of the document. One more
    // would mean that a name reached a file it must not reach.
    ASSERT_EQ(skins.GetCount(), 3u);
    EXPECT_TRUE(skins.GetAt(0)->Get()->ToString() == u"Standard");
    EXPECT_TRUE(skins.GetAt(1)->Get()->ToString() == u"Extra");
    EXPECT_TRUE(skins.GetAt(2)->Get()->ToString() == u"Missing");
}

TEST_F(JsonSkinReading, MalformedDocumentsFailWithTheirTexts)
{
    // knob.png exists, so the mask case that names it fails for its missing "maskLocX" and not for
    // the file.
    Write("Images/knob.png", "");
    // secret.png exists just outside the skin folder. The cases that name it must fail with
    // "invalid file name", which shows that the name is refused before any file is looked for.
    Write("../secret.png", "");
    auto expectFailure = [this](const std::string& text, const char* expected) {
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        EXPECT_EQ(Load(text, application, error), E_FAIL) << text;
        EXPECT_EQ(application.Get(), mSentinel.Get()) << text;
        // Only a part of the text is given for each case; the checks below hold for every failure
        // alike, the start with the file's full path and the absence of the library's prefix.
        EXPECT_NE(error.find(expected), std::string::npos) << expected << " in: " << error << "\n" << text;
        // The file, then the cause in words of its own: nothing of the JSON library's numbering.
        EXPECT_EQ(error.rfind((mRoot / "Application.dsc").string() + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    };
    // {whole document, part of the error text}
    const std::pair<std::string, const char*> texts[] = {
        {"{", "Application.dsc: parse error at line 1, column 2"},
        {"{\"name\": \"a\" // comment\n}", "Application.dsc: parse error at line 1"},
        {"{\"name\": \"\xC3\x28\"}", "Application.dsc: parse error at line 1"},
        {"[]", "cannot use value() with array"},
        {"{\"name\": " + std::string(600, '[') + std::string(600, ']') + "}", "values nested deeper than 512 levels"},
    };
    for (const auto& [text, expected] : texts)
        expectFailure(text, expected);

    // Each change is made on a fresh copy of the valid document, so it is the only thing wrong and
    // the expected text names its cause. A std::function is needed because some changes capture
    // the test.
    struct Case
    {
        const char* expected;              // part of the error text
        std::function<void(Json&)> change; // on the valid document
    } cases[] = {
        {"array expected", [](Json& d) { d["skins"] = 5; }},
        {"array expected", [](Json& d) { d["colorizers"] = Json::object(); }},
        {"key 'layout' not found", [](Json& d) { d["skins"][0]["subControls"][0].erase("layout"); }},
        {"type must be number, but is string", [](Json& d) { d["parts"][0]["width"] = "12"; }},
        {"number out of range", [](Json& d) { d["parts"][0]["width"] = 1e10; }},
        {"type must be boolean", [](Json& d) { d["skins"][0]["subControls"][0]["layout"]["clip"] = 1; }},
        {"unexpected color length", [](Json& d) { d["colorizers"][0]["color"] = "#FF00"; }},
        {"color must start with '#'", [](Json& d) { d["colorizers"][0]["color"] = "FF0000FF"; }},
        {"unexpected color type: conic", [](Json& d) { d["colorizers"][0]["type"] = "conic"; }},
        {"unexpected resize type: expand", [](Json& d) { d["parts"][0]["resize"] = "expand"; }},
        {"'imageFile' is defined but empty", [](Json& d) { d["parts"][0]["imageFile"] = ""; }},
        {"invalid file name", [](Json& d) { d["parts"][0]["imageFile"] = "../secret.png"; }},
        {"invalid file name",
         [this](Json& d) { d["parts"][0]["imageFile"] = (mRoot.parent_path() / "secret.png").string(); }},
        {"image file could not be found: \"missing.png\"", [](Json& d) { d["parts"][0]["imageFile"] = "missing.png"; }},
        {"mask file could not be found: \"gone.png\"",
         [](Json& d) {
             // Both mask positions are given, so that the missing file is what fails and not a
             // missing key.
             d["parts"][0]["maskFile"] = "gone.png";
             d["parts"][0]["maskLocX"] = d["parts"][0]["maskLocY"] = 0;
         }},
        {"'maskFile' is defined but empty", [](Json& d) { d["parts"][0]["maskFile"] = ""; }},
        {"key 'maskLocX' not found", [](Json& d) { d["parts"][0]["maskFile"] = "knob.png"; }},
        {"neither 'colorizer' nor 'imageFile' is defined", [](Json& d) { d["parts"][0].erase("colorizer"); }},
        {"colorizer not found", [](Json& d) { d["parts"][0]["colorizer"] = "Elsewhere"; }},
        {"part not found", [](Json& d) { d["looks"][0]["clientPart"]["name"] = "Elsewhere"; }},
        {"non-client list not found", [](Json& d) { d["looks"][0]["nonClientList"] = "Elsewhere"; }},
        {"text foreground client part not found",
         [](Json& d) {
             // The text record is complete except for its "part", which names no part of the
             // document.
             d["looks"][0]["text"] = Json::parse(R"({"xAlignment": 0, "xRelOffset": [0, 1], "xAbsOffset": [0, 0],
                 "yAlignment": 0, "yRelOffset": [0, 1], "yAbsOffset": [0, 0], "part": "Elsewhere"})");
         }},
        {"array index 1 is out of range",
         [](Json& d) {
             // "xRelOffset" has one number where two are read, so index 1 is the one reported.
             d["looks"][0]["text"] = Json::parse(R"({"xAlignment": 0, "xRelOffset": [0], "xAbsOffset": [0, 0],
                 "yAlignment": 0, "yRelOffset": [0, 1], "yAbsOffset": [0, 0], "part": "T.Fill"})");
         }},
        {"look not found", [](Json& d) { d["controls"][0]["lookList"] = {"Elsewhere"}; }},
        {"failed to load control skin", [](Json& d) { d["skins"][0]["subControls"][0]["skin"] = "Elsewhere"; }},
        {"failed to load control skin",
         [](Json& d) {
             // Neither a file nor a record in the document fits this name, so the fallback for
             // external storage fails too.
             d["skins"][0]["subControls"][0]["skin"] = "Elsewhere";
             d["skins"][0]["subControls"][0]["storage"] = "external";
         }},
        {"failed to load control skin",
         [](Json& d) { d["controls"][0]["subControls"] = {SubControl("self", "T.Panel", "Main")}; }},
        {"failed to load control skin",
         [](Json& d) {
             // A cycle through two control skins: T.Panel uses T.Other, which uses T.Panel again.
             // The record pushed next becomes index 1 of "controls", the one changed after it.
             d["controls"][0]["subControls"] = {SubControl("other", "T.Other", "Main")};
             d["controls"].push_back({{"class", "T.Other"}, {"skin", "Main"}, {"lookList", Json::array()}});
             d["controls"][1]["subControls"] = {SubControl("back", "T.Panel", "Main")};
         }},
        {"unexpected component storage type: External",
         [](Json& d) { d["skins"][0]["subControls"][0]["storage"] = "External"; }},
        {"unexpected create param type value",
         [](Json& d) {
             d["skins"][0]["subControls"][0]["createParams"] = {{{"id", "STEPS"}, {"type", "float"}, {"value", "1"}}};
         }},
        {"unexpected text overflow type value",
         [](Json& d) {
             // An enumerated text must be one of the known words; an unknown one fails and is not
             // replaced by a default.
             d["skins"][0]["subControls"][0]["font"] = {{"xOverflow", "scroll"}};
         }},
        {"object expected", [](Json& d) { d["skins"][0]["font"] = 5; }},
        {"type must be string, but is number", [](Json& d) { d["skins"][0]["suffixes"] = {1}; }},
        // No language id is negative: such a list could not be written back as it was read.
        {"locale out of range",
         [](Json& d) {
             d["locales"] = {9, -1};
         }},
        {"locale out of range", [](Json& d) { d["locales"] = {INT32_MIN}; }},
        {"number out of range", [](Json& d) { d["locales"] = {4294967295u}; }},
    };
    for (const Case& c : cases)
    {
        Json document = Document();
        c.change(document);
        expectFailure(document.dump(), c.expected);
    }
}

// A document of `count` control skins, "T.Chain" "S<i>" holding `fanOut` uses of "S<i + 1>",
// used by the skin "Standard" as "top".
Json ChainedControlSkins(int count, int fanOut)
{
    Json document = Document();
    for (int i = 0; i < count; ++i)
    {
        // With a count of 3 and a fan-out of 2, S0 uses S1 twice as "c0" and "c1", S1 uses S2
        // twice, and S2 is the end. The last record gets no "subControls", so the chain stops
        // without a cycle or a missing name.
        Json record{{"class", "T.Chain"}, {"skin", "S" + std::to_string(i)}};
        if (i + 1 < count)
            for (int use = 0; use < fanOut; ++use)
                record["subControls"].push_back(
                    SubControl(("c" + std::to_string(use)).c_str(), "T.Chain", ("S" + std::to_string(i + 1)).c_str()));
        document["controls"].push_back(record);
    }
    // "top" is the second control of the skin, after the "main" of the valid document.
    document["skins"][0]["subControls"].push_back(SubControl("top", "T.Chain", "S0"));
    return document;
}

// The document with `count` suffixes on its skin.
Json WithSuffixes(int count)
{
    // Adding to a key that does not exist yet creates its array, so a count of 0 would leave the
    // skin without "suffixes".
    Json document = Document();
    for (int i = 0; i < count; ++i)
        document["skins"][0]["suffixes"].push_back("s" + std::to_string(i));
    return document;
}

// Descriptions that would take the stack, or expand to more controls than any skin has, fail
// with the reason and leave the out value as it was.
TEST_F(JsonSkinReading, HostileDescriptionsFailWithTheirReason)
{
    SkinUtils::SetSkinSourceRoot(Root());
    // Control skin files each using the next.
    for (int i = 0; i < 300; ++i)
    {
        Json next = SubControl("inner", "T.File", ("F" + std::to_string(i + 1)).c_str());
        next["storage"] = "external";
        // The last file, F299, uses an F300 that does not exist. The nesting bound of 256 is
        // reached before that, so the reason must be the depth and not a missing file.
        Write("AppSkins/T.File/F" + std::to_string(i) + ".skn", Json{{"subControls", {next}}}.dump());
    }
    Json files = Document();
    Json first = SubControl("file", "T.File", "F0");
    first["storage"] = "external";
    files["skins"][0]["subControls"].push_back(first);
    // Refused by its length, before any of its records is read.
    Json longList = Document();
    longList["skins"][0]["subControls"] = Json(std::vector<Json>(100001, Json::object()));

    // Each case goes just past a bound or well beyond it. For 17 levels of two uses the controls
    // are 1 + 2 + 4 + ... + 2^16 = 131071, more than 100000, although the document itself has only
    // a few short records; 16 levels give 65535 and load below.
    const struct
    {
        const char* what;
        Json document;
        const char* reason;
    } cases[] = {
        {"1000 control skins each using the next", ChainedControlSkins(1000, 1),
         "control skins nested deeper than 256 levels"},
        {"300 control skin files each using the next", files, "control skins nested deeper than 256 levels"},
        {"17 levels of two uses each", ChainedControlSkins(17, 2),
         "skin Standard expands to more than 100000 controls"},
        {"a list of 100,001 sub-controls", longList, "a list of 100001 sub-controls makes more than 100000 controls"},
        {"257 suffixes", WithSuffixes(257), "skin Standard has more than 256 suffixes"},
    };
    for (const auto& c : cases)
    {
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        EXPECT_EQ(Load(c.document.dump(), application, error), E_FAIL) << c.what;
        EXPECT_EQ(application.Get(), mSentinel.Get()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    // Up to the bounds a description loads: 256 levels, and 16 levels of two uses each (2^16 - 1
    // controls below the skin's own).
    RCPtr<LApplicationDescriptor> deep = Loaded(ChainedControlSkins(256, 1));
    ASSERT_TRUE(deep);
    RCPtr<LApplicationDescriptor> suffixed = Loaded(WithSuffixes(256));
    ASSERT_TRUE(suffixed);
    // All 256 suffixes must be kept, not merely accepted.
    EXPECT_EQ((*suffixed->GetSkins().GetAt(0))->GetName().mSuffixes.GetCount(), 256u);
    RCPtr<LApplicationDescriptor> wide = Loaded(ChainedControlSkins(16, 2));
    ASSERT_TRUE(wide);
    // The first control is "main", whose skin has no sub-controls; the wide tree hangs from "top"
    // at index 1.
    EXPECT_EQ(Children(*wide).GetCount(), 0u);
    // The uses of one control skin share its nested controls: the reader builds each skin once,
    // not each control the description expands to.
    const LControlDescriptor* top = (*wide->GetSkins().GetAt(0))->GetControlDescriptors().GetAt(1)->Get();
    const ControlDescriptorList& uses = *top->GetSkinDescriptor()->GetSubControls();
    // The two uses have skin descriptors of their own, as the copies in
    // ControlSkinsAreBuiltForEachUser do, but both descriptors must point to the same list of
    // nested controls. With a copy for each use the number of lists would double at every level.
    ASSERT_EQ(uses.GetCount(), 2u);
    EXPECT_EQ(uses.GetAt(0)->Get()->GetSkinDescriptor()->GetSubControls().Get(),
              uses.GetAt(1)->Get()->GetSkinDescriptor()->GetSubControls().Get());
}

TEST_F(JsonSkinReading, FileLoadersLeaveTheirOutValueOnFailure)
{
    SkinUtils::SetSkinSourceRoot(Root());
    // This is valid JSON whose root is an array, so the failure comes from the check for an object
    // and not from the parser.
    Write("AppSkins/Bad.appskin", "[1]");
    Write("AppSkins/T.Knob/Knob.skn", R"({"lookList": ["nowhere"]})");
    RCPtr<LAppSkin> skin;
    // A null out value could not show that it was left alone, so a real skin stands in it and its
    // address is compared after the call.
    LAppSkin::Create(skin, AppSkinName(StringW(u"sentinel"), {}), nullptr, nullptr, {});
    RCPtr<LAppSkin> appSkin = skin;
    std::string error;
    JsonSkinReader::FileCache cache;
    EXPECT_EQ(JsonSkinReader::LoadAppSkinFile(appSkin, Root(), StringW(u"Bad.appskin"), cache, &error), E_FAIL);
    EXPECT_EQ(appSkin.Get(), skin.Get());
    EXPECT_NE(error.find("object expected"), std::string::npos) << error;

    RCPtr<LSkinDescriptor> sentinel = LSkinDescriptor::Create(StringW(u"s"), StringW(u"c"), {}, {}, {});
    RCPtr<LSkinDescriptor> skinFile = sentinel;
    // The first file exists but names a look it does not hold; the second does not exist. Both
    // ways of failing must leave the out value as it was.
    for (const char16_t* name : {u"Knob", u"Missing"})
    {
        EXPECT_EQ(JsonSkinReader::LoadSkinFile(skinFile, Root(), StringW(u"T.Knob"), StringW(name), {}, cache), E_FAIL);
        EXPECT_EQ(skinFile.Get(), sentinel.Get());
    }
    // All three calls share this cache. A file that failed must not be kept as a result, nor stay
    // listed as being read, even though reading it ended early.
    EXPECT_TRUE(cache.mFiles.empty());
    EXPECT_TRUE(cache.mReading.empty());
}

// A skin's controls are identified under its full name (the name, "--" and the suffixes joined by
// "_"), so two skins of one full name, in any letter case, would share their controls: such a
// description is refused, whatever its skins' names and suffixes are one by one.
TEST_F(JsonSkinReading, SkinsOfOneFullNameAreRefused)
{
    using Skins = std::vector<std::pair<const char*, std::vector<std::string>>>;
    // In the first row both skins are "Dup--X" in full, and in the second both are "a--b_c". The
    // rows that differ only in letter case collide too. The last row loads: "a--b_c" and "a--c_b"
    // differ because the order of suffixes counts, and so do "Main" and "Main--Large".
    const struct
    {
        Skins skins;
        bool loads;
    } cases[] = {
        {{{"Dup--X", {}}, {"Dup", {"X"}}}, false},      {{{"a", {"b_c"}}, {"a", {"b", "c"}}}, false},
        {{{"Main", {}}, {"MAIN", {}}}, false},          {{{"Main", {"Large"}}, {"main", {"large"}}}, false},
        {{{"a", {"b", "c"}}, {"a", {"c", "b"}}}, true}, {{{"Main", {}}, {"Main", {"Large"}}}, true},
    };
    for (const auto& c : cases)
    {
        Json document = Document();
        std::string what;
        // The pair is added beside "Standard", whose full name collides with none of them, so a
        // failure can only come from the pair.
        for (const auto& [name, suffixes] : c.skins)
        {
            document["skins"].push_back({{"name", name}, {"suffixes", suffixes}, {"subControls", Json::array()}});
            what += std::string(" ") + name + "/" + std::to_string(suffixes.size());
        }
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        EXPECT_EQ(Load(document.dump(), application, error), c.loads ? S_OK : E_FAIL) << what << ": " << error;
        if (!c.loads)
        {
            EXPECT_EQ(application.Get(), mSentinel.Get()) << what;
            // The reason is checked as well, so that a row cannot pass by failing for something
            // else.
            EXPECT_NE(error.find("have one full name"), std::string::npos) << what << ": " << error;
        }
    }
}

// The editor's own skin is the one named "Framework.Skinning" without suffixes, in any letter
// case, as the editor finds it: a description holding it is not given the editor skin's file as
// well (which would be a second skin of its full name), and one holding the name with suffixes
// only, a skin of the author's, is.
TEST_F(JsonSkinReading, TheEditorSkinIsTheOneOfItsNameWithoutSuffixes)
{
    // The editor skin's file, which the reader adds by itself when the description holds no such
    // skin.
    Write("SharedComponents/Skins/Framework.Skinning.appskin", R"({"subControls": []})");
    const struct
    {
        const char* name;
        std::vector<std::string> suffixes;
        // The count expected after loading. "Standard" and the named skin make 2; the third case
        // has 3 because the suffix makes its skin a different one, so the skin from the file is
        // added.
        size_t skins;
    } cases[] = {
        {"Framework.Skinning", {}, 2},
        {"framework.SKINNING", {}, 2},
        {"Framework.Skinning", {"X"}, 3},
    };
    for (const auto& c : cases)
    {
        Json document = Document();
        document["skins"].push_back({{"name", c.name}, {"suffixes", c.suffixes}, {"subControls", Json::array()}});
        RCPtr<LApplicationDescriptor> application = Loaded(document);
        ASSERT_TRUE(application) << c.name;
        EXPECT_EQ(application->GetSkins().GetCount(), c.skins) << c.name << " " << c.suffixes.size();
    }
}
}
