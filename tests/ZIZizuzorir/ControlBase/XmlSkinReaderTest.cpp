// The XML skin reader over documents given as text: the attribute rules, string documents,
// image paths, application skins and their controls, look lists, colorizers, parts and looks,
// and malformed documents, which fail or are ignored and leave the pending-look slot empty.
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
// The characters are copied one for one with no terminator, so an empty string gives an empty
// vector, which is how the zero-length documents below are made.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Turns the text into a standard string, so that the expectations compare contents with a u""
// literal and not addresses.
std::u16string Text(const StringW& text)
{
    return text.GetString();
}

// Every test makes readers of its own, so tables, parts, colorizers and look lists start empty.
// The pending look and the registry of looks are reached through static functions instead and
// outlive a reader, so tests that define looks give them names of their own.
struct Reader
{
    // "Made" is the application's name until a string document's Application element replaces it.
    XmlSkinStorageBackend xml{StringW(u"Made")};

    // The body inside a root element.
    HRESULT Strings(const std::string& body) { return xml.ReadStringDocument(Bytes("<Root>" + body + "</Root>")); }
    // An empty body leaves just the root, which is a valid document: it reads with success and
    // adds nothing.
    HRESULT Skins(const std::string& body) { return xml.ReadSkinsDocument(Bytes("<Root>" + body + "</Root>")); }

    // The application skin's control at the index.
    LControlDescriptor& AppSkin(uint32_t index) const { return **xml.GetControlDescriptors().GetAt(index); }
    // The sub-control at the index of a control.
    static LControlDescriptor& Child(const LControlDescriptor& control, uint32_t index)
    {
        // GetAt gives a pointer to the list's counted pointer, so the first star reaches the entry
        // and the second the descriptor. The control must have a skin and the index must be below
        // the count; neither is checked here.
        return **control.GetSkinDescriptor()->GetSubControls()->GetAt(index);
    }
    // In a document the owner and the name are one ID split at '|', so ID='x|y' is asked for as
    // Table(u"x", u"y") and ID='|A' has an empty owner. The look-up throws for a missing table,
    // which fails the test instead of adding an entry.
    const LStringTable& Table(const char16_t* owner, const char16_t* name) const
    {
        return *xml.GetStringTables().at(SkinKey{StringW(owner), StringW(name)});
    }
    // Null for a name the reader did not keep, so that a test can expect a part to have been
    // refused.
    RCPtr<LVisualPartDescriptor> Part(const char16_t* name) const
    {
        auto found = xml.GetParts().find(StringW(name));
        return found == xml.GetParts().end() ? nullptr : found->second;
    }
    // Null for an unknown name, as with Part.
    RCPtr<LColorizer> Colorizer(const char16_t* name) const
    {
        auto found = xml.GetColorizers().find(StringW(name));
        return found == xml.GetColorizers().end() ? nullptr : found->second;
    }
};

// One application skin holding the SubControl element given.
std::string InSkin(const std::string& subControls)
{
    // Passed alone to Skins, this makes the application skin at index 0, so the first SubControl
    // given is Child(AppSkin(0), 0).
    return "<Skins><Skin Name='S'>" + subControls + "</Skin></Skins>";
}

// Layout attributes, language ids and flags each have their own parser, and these differ in the
// prefixes, blanks and digits they take. The expected values pin those differences, because skins
// already written depend on them.
TEST(XmlSkinAttributes, ValuesFollowTheirRules)
{
    // ParseInteger takes at most four hex digits: "0x12345" stops at 0x1234, which is 4660, and
    // "0xFFFFFFFF" gives 0xFFFF. ParseLanguageId takes all eight, so the same text becomes -1 as a
    // signed 32-bit number. Both stop at the first character that does not fit, so "12abc" is 12
    // and "abc" is 0.
    const struct
    {
        const char* text;
        // The two also differ on "0X1A", where ParseInteger knows no capital prefix and stops
        // after the 0, and on " 7", where ParseLanguageId skips no leading blank and gives 0.
        int32_t integer, language;
    } cases[] = {
        {"0x1A", 26, 26}, {"0x12345", 4660, 0x12345}, {"0X1A", 0, 26},      {"12abc", 12, 12},
        {"abc", 0, 0},    {"0x409", 1033, 1033},      {"1033", 1033, 1033}, {"0x", 0, 0},
        {"-5", -5, -5},   {"0xFFFFFFFF", 0xFFFF, -1}, {" 7", 7, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.integer, XmlSkin::ParseInteger(c.text)) << c.text;
        EXPECT_EQ(c.language, XmlSkin::ParseLanguageId(c.text)) << c.text;
    }
    // A language id past 32 bits would file its text under another language.
    for (const char* text : {"0xFFFFFFFFF", "0x1FFFFFFFF", "99999999999", "2147483648", "-2147483649"})
        EXPECT_THROW(XmlSkin::ParseLanguageId(text), std::exception) << text;
    // Text after the number is dropped, so a unit such as "px" does no harm.
    EXPECT_FLOAT_EQ(0.25f, XmlSkin::ParseReal("0.25px"));
    EXPECT_FLOAT_EQ(-1e2f, XmlSkin::ParseReal(" -1e2"));
    // Only decimal notation counts: "inf" has no digits and gives 0, and "0x10" ends after its
    // first 0 instead of being read as hex 16.
    EXPECT_EQ(0.0f, XmlSkin::ParseReal("inf"));
    EXPECT_EQ(0.0f, XmlSkin::ParseReal("0x10"));
    // The fraction is cut off, not rounded, so 12.9 gives 12.
    EXPECT_EQ(12, XmlSkin::ParseDecimal("12.9"));
    // The lowest 32-bit number is still accepted; one below it, -2147483649, is among the refused
    // ones that follow.
    EXPECT_EQ(-2147483648, XmlSkin::ParseDecimal("-2147483648"));
    // Numbers no layout can hold are refused, as the JSON reader refuses them.
    for (const char* text : {"99999999999", "2147483648", "-2147483649"})
        EXPECT_THROW(XmlSkin::ParseDecimal(text), std::exception) << text;
    // The first two fit a double but not a float, whose largest value is about 3.4e38; the third
    // is too large even for a double.
    for (const char* text : {"1e99", "-3.5e38", "1e400"})
        EXPECT_THROW(XmlSkin::ParseReal(text), std::exception) << text;
    // A number too small for a float is not an error like one too large: it becomes 0.
    EXPECT_EQ(0.0f, XmlSkin::ParseReal("1e-99"));

    XmlSkin::Attributes attributes{{StringW(u"A"), StringW(u"True")}, {StringW(u"B"), StringW(u"true")}};
    // ReadFlag returns whether the attribute is there and puts its value in the last argument, so
    // the two have to be checked apart.
    bool flag = false;
    EXPECT_TRUE(XmlSkin::ReadFlag(attributes, u"A", flag) && flag);
    // The flag is still true from the line before, so finding it false next proves that "true" was
    // read and written as false: only the exact text "True" sets a flag.
    EXPECT_TRUE(XmlSkin::ReadFlag(attributes, u"B", flag));
    EXPECT_FALSE(flag);
    // Set to true first, so that the missing attribute C can be seen to leave the caller's default
    // alone.
    flag = true;
    EXPECT_FALSE(XmlSkin::ReadFlag(attributes, u"C", flag));
    EXPECT_TRUE(flag);
}

// Tables are keyed by owner and name, their entries by string id, and the texts of an entry by
// language. Text read for a key that already has some is appended, both within one String and
// across several.
TEST(XmlSkinReader, StringDocumentsFillTablesByOwnerAndLanguage)
{
    Reader reader;
    // Only the root: nothing read, success.
    EXPECT_EQ(0, reader.xml.ReadStringDocument(Bytes("<StringTable ID='a|b'/>")));
    EXPECT_TRUE(reader.xml.GetStringTables().empty());
    // -1 means that no Locale has given a language yet.
    EXPECT_EQ(-1, reader.xml.GetLanguage());

    // The ID's third part, "more", is dropped, so both StringTable elements fill the table
    // Framework.Button, Blue. The lower-case string element does not begin a new id, so its Locale
    // still belongs to "OK".
    ASSERT_EQ(0, reader.Strings("<Application Name='Mine'/>"
                                "<StringTable ID='Framework.Button|Blue|more'>"
                                "<String ID='OK'><Locale LCID='9'>O</Locale><Locale LCID='9'>K &amp; more</Locale>"
                                "<Locale LCID='0x407'>Gut</Locale></String>"
                                "<string ID='LOWER'><Locale LCID='9'>lower</Locale></string>"
                                "<String id='LOWER'><Locale lcid='9'>x</Locale></String>"
                                "</StringTable>"
                                "<StringTable ID='Framework.Button|Blue'><String ID='CANCEL'>"
                                "<Locale LCID='9'> spaced\n</Locale></String></StringTable>"));
    EXPECT_EQ(u"Mine", Text(reader.xml.GetApplicationName()));
    // The language of the last Locale.
    EXPECT_EQ(9, reader.xml.GetLanguage());
    // A second table here would mean that "Blue|more" had been taken as a name of its own.
    ASSERT_EQ(1u, reader.xml.GetStringTables().size());
    const LStringTable& table = reader.Table(u"Framework.Button", u"Blue");
    // Elements and attributes in another case are ignored: the second String kept the id
    // "OK", and its Locale had no LCID.
    ASSERT_EQ(2u, table.entries.size());
    // Language 9 gathers "O", then "K & more", then "lower" from the ignored string element, which
    // makes "OK & morelower". Language 0x407 is kept apart with its own text.
    const LStringTable::Entry& ok = table.entries.at(StringW(u"OK"));
    EXPECT_EQ(u"OK & morelower", Text(ok.texts.at(9)));
    EXPECT_EQ(u"Gut", Text(ok.texts.at(0x407)));
    EXPECT_TRUE(ok.help.IsEmpty());
    // Blanks and line ends inside a Locale are part of the text and are not trimmed.
    EXPECT_EQ(u" spaced\n", Text(table.entries.at(StringW(u"CANCEL")).texts.at(9)));

    // A skins document does not carry the language into the next string document, nor does
    // the table: a Locale before this document's first table has none.
    ASSERT_EQ(0, reader.Skins(""));
    // The Locale comes before the document's StringTable, so its text is dropped and its LCID does
    // not count. The ID '|Mine' then adds a table with an empty owner.
    ASSERT_EQ(0, reader.Strings("<String ID='OK'><Locale LCID='9'>lost</Locale></String><StringTable ID='|Mine'/>"));
    EXPECT_EQ(-1, reader.xml.GetLanguage());
    // The table of the first document is kept and the new one joins it, since documents add to
    // what the reader holds.
    EXPECT_EQ(2u, reader.xml.GetStringTables().size());
    // The reference taken before the second document still serves, and its text is unchanged:
    // "lost" was not appended to the "OK" read earlier.
    EXPECT_EQ(u"OK & morelower", Text(table.entries.at(StringW(u"OK")).texts.at(9)));
}

// The source set on the reader and the skin source root, which is shared by all readers, are tried
// one after the other: first a folder with and without a trailing slash, then "::", and last a
// root with image folders.
TEST(XmlSkinReader, ImagePathsComeFromTheSourceOrTheSkinSourceRoot)
{
    fs::path folder = fs::path(TestSupport::MachineRoot()) / "xml";
    fs::create_directories(folder / "Images");
    // The names on disk are in mixed case on purpose, since the look-ups below ask for them in
    // another case. Knob.png lies in the Images folder, where only the look-up through the skin
    // source root finds it.
    std::ofstream(folder / "Corner.PNG") << "x";
    std::ofstream(folder / "Images" / "Knob.png") << "x";
    const StringW source(folder.string().c_str());

    Reader reader;
    reader.xml.SetSource(source);
    // No such file exists; the path is then the source and the name as given, so an answer from
    // GetImagePath does not prove that there is a file.
    EXPECT_EQ(folder.string() + "/other.png", reader.xml.GetImagePath(StringW(u"other.png")).ToNarrow().GetString());
    // Names written for a file system that ignores case find the file whatever its case.
    EXPECT_EQ(folder.string() + "/Corner.PNG", reader.xml.GetImagePath(StringW(u"corner.png")).ToNarrow().GetString());
    // A name that leads out of the source folder gives an empty path.
    EXPECT_TRUE(reader.xml.GetImagePath(StringW(u"../x.png")).IsEmpty());
    reader.xml.SetSource(source + StringW(u"/"));
    // The slash already at the end of the source is not doubled.
    EXPECT_EQ(folder.string() + "/other.png", reader.xml.GetImagePath(StringW(u"other.png")).ToNarrow().GetString());
    reader.xml.SetSource(StringW(u"::"));
    // The "::" source is joined to the name with no separator.
    EXPECT_EQ(u"::corner.png", Text(reader.xml.GetImagePath(StringW(u"corner.png"))));

    // Without a root the names are lower-cased; a name that is not one file name gives no image.
    const char parts[] = "<Colorizers><Colorizer Name='C' ColorType='Solid' Color='FF000000'/></Colorizers>"
                         "<Parts><Part Name='P1' Width='1' Height='1' ResizeType='Tile' ImageFile='Knob.png' "
                         "ImageLocX='0' ImageLocY='0'/><Part Name='P2' Width='1' Height='1' ResizeType='Tile' "
                         "ImageFile='b/../a.png' ImageLocX='0' ImageLocY='0' ColorizerName='C'/>"
                         "<Part Name='P3' Width='1' Height='1' ResizeType='Tile' ImageFile='Corner.PNG' "
                         "ImageLocX='0' ImageLocY='0'/></Parts>";
    // P1 and P3 name plain files. P2's image name holds a slash, so it gives no image, but its
    // colorizer C still lets the part itself be made; with neither, the part would be refused.
    ASSERT_EQ(0, reader.Skins(parts));
    // P1's knob.png is read first yet listed second: the list is sorted by name and not kept in
    // document order. P2's name is not in it.
    EXPECT_EQ((std::vector<std::u16string>{u"corner.png", u"knob.png"}),
              (std::vector<std::u16string>{Text(*reader.xml.GetImageFileNames().GetAt(0)),
                                           Text(*reader.xml.GetImageFileNames().GetAt(1))}));
    EXPECT_EQ(u"::knob.png", Text(reader.Part(u"P1")->GetImage().mFileName));
    EXPECT_FALSE(reader.Part(u"P2")->GetImage().HasImage());

    // With a skin source root names keep their case, are found in its image folders, and list
    // upper case first.
    SkinUtils::SetSkinSourceRoot(source);
    // A new reader, so that its list holds just the two names read under the root and none of the
    // lower-cased ones from above.
    Reader rooted;
    rooted.xml.SetSource(source);
    ASSERT_EQ(0, rooted.Skins("<Parts><Part Name='R1' Width='1' Height='1' ResizeType='Tile' ImageFile='Knob.png' "
                              "ImageLocX='0' ImageLocY='0'/><Part Name='R2' Width='1' Height='1' ResizeType='Tile' "
                              "ImageFile='Corner.PNG' ImageLocX='0' ImageLocY='0'/></Parts>"));
    ASSERT_EQ(2u, rooted.xml.GetImageFileNames().GetCount());
    EXPECT_EQ(u"Corner.PNG", Text(*rooted.xml.GetImageFileNames().GetAt(0)));
    EXPECT_EQ(u"Knob.png", Text(*rooted.xml.GetImageFileNames().GetAt(1)));
    // The image folders include the root's Images folder as well as the root itself: Knob.png is
    // found in the first and Corner.PNG in the second.
    EXPECT_EQ((folder / "Images" / "Knob.png").string(),
              rooted.Part(u"R1")->GetImage().mFileName.ToNarrow().GetString());
    EXPECT_EQ((folder / "Corner.PNG").string(), rooted.Part(u"R2")->GetImage().mFileName.ToNarrow().GetString());
    // The root is shared by the whole process. It has to be cleared, because later tests expect
    // lower-cased names and look-ups in the source folder, which happen only without a root.
    SkinUtils::SetSkinSourceRoot(StringW());
}

// One document covers how the place of a SubControl decides which of its attributes count, how
// siblings are ordered, and how a skin's font substitutions apply to it and the controls inside
// it.
TEST(XmlSkinReader, ApplicationSkinsHoldTheirControlsInLayoutOrder)
{
    Reader reader;
    // This has to come before the skins document: a skin's FontXLat entries apply when its
    // FontLocale matches the language of the string documents, here 7.
    reader.Strings("<StringTable ID='|A'><String ID='X'><Locale LCID='7'>x</Locale></String></StringTable>");
    ASSERT_EQ(7, reader.xml.GetLanguage());
    ASSERT_EQ(
        0, reader.Skins("<Skins>"
                        "<Skin Name='First' FontName='Sans' FontSize='9' FontStyle='1'>"
                        "<FontLocale LCID='7'/><FontXLat Name='Sans' XLat='Serif'/>"
                        "<FontXLat Name='Mono' XLat='Courier'/><FontXLat Name='Mono' XLat='Later'/>"
                        "<SubControl Class='P' Name='panel' TabStop='4' IsVisible='False' ClipToParent='true'>"
                        "<Skin Name='Pane'/>"
                        "<SubControl Class='B' Name='b' LayoutOrder='2' TabStop='4' IsVisible='False'>"
                        "<Skin Name='K'/></SubControl>"
                        "<SubControl Class='B' Name='c' LayoutOrder='1' FontName='Mono'><Skin Name='K'/></SubControl>"
                        "<SubControl Class='B' Name='a' LayoutOrder='1'><Skin Name='K'/></SubControl>"
                        "</SubControl></Skin>"
                        "<Skin Name='Second'><FontLocale LCID='9'/><FontXLat Name='Mono' XLat='Other'/>"
                        "<SubControl Class='B' Name='d' FontName='Mono'><Skin Name='K'/></SubControl>"
                        "</Skin></Skins>"));
    // Each Skin straight under Skins becomes a control descriptor of its own, in document order.
    ASSERT_EQ(2u, reader.xml.GetControlDescriptors().GetCount());
    LControlDescriptor& first = reader.AppSkin(0);
    EXPECT_EQ(u"First", Text(first.GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName()));
    // An application skin has a skin name but no class, and that tells it from the controls it
    // holds.
    EXPECT_TRUE(first.GetClassName().IsEmpty());
    // The default font, renamed at once by the substitution that followed it.
    EXPECT_EQ(u"Serif", Text(first.mFont->mFamily));
    EXPECT_EQ(9.0f, first.mFont->mSize);
    EXPECT_EQ(1, first.mFont->mStyle);

    LControlDescriptor& panel = Reader::Child(first, 0);
    EXPECT_EQ(u"P", Text(panel.GetClassName()));
    // Tab stops and visibility count only in a class's skin; the flag "true" is false.
    EXPECT_EQ(0, panel.mLayout->mTabStop);
    // The panel's IsVisible='False' is ignored because it sits directly in the application skin;
    // the same attribute on b, inside the panel, is obeyed.
    EXPECT_TRUE(panel.mLayout->mVisible);
    EXPECT_FALSE(panel.mLayout->mClip);
    // The document has b with order 2, then c and a, both with order 1. The lower order goes
    // first, so b ends last; a comes before c although it is written after it, so document order
    // does not settle a tie.
    std::vector<std::u16string> order;
    for (uint32_t i = 0; i < 3; ++i)
        order.push_back(Text(Reader::Child(panel, i).GetControlName()));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"c", u"b"}), order);
    // Index 2 is the place after ordering; in the document b is the first child.
    LControlDescriptor& b = Reader::Child(panel, 2);
    EXPECT_EQ(4, b.mLayout->mTabStop);
    EXPECT_FALSE(b.mLayout->mVisible);
    // The identifier is made of the class and skin of the control around it and then its own name:
    // "P", "Pane" and "b".
    EXPECT_EQ(u"P:Pane:b", Text(b.GetIdentifier()->ToString()));
    // The first substitution of a name counts.
    EXPECT_EQ(u"Courier", Text(Reader::Child(panel, 1).mFont->mFamily));

    // Substitutions of the first skin do not reach the second, whose own are in another
    // language than the string documents'.
    EXPECT_EQ(u"Mono", Text(Reader::Child(reader.AppSkin(1), 0).mFont->mFamily));
}

// The words that name a reference mean different things for positions, sizes and size limits. The
// controls x, y and z each set other combinations, so that every table of words is tried apart
// from the others.
TEST(XmlSkinReader, LayoutReferencesAndFontsOfASubControl)
{
    Reader reader;
    ASSERT_EQ(0, reader.Skins(InSkin(
                     "<SubControl Class='C' Name='top'><Skin Name='T'/>"
                     "<SubControl Class='C' Name='x' XPositionToControl='Screen' YPositionToControl='Active Window' "
                     "XSizeToControl='Self' YSizeToControl='Client' XMinSizeToControl='Self' "
                     "YMinSizeToControl='Children' XMaxSizeToControl='Parent' YMaxSizeToControl='other' "
                     "XPositionAbs='12.7' XPositionRel='0.5' XMinSizeAbs='3' YMaxSizeRel='2' Z_Order='2' "
                     "TextOverflowXType='Wrap' TextOverflowYType='Wrap' FontSizeIsRelative='True' "
                     "FontInheritsFromParent='True' FontName='F' FontStyle='0x2' TextDecoration='U'><Skin "
                     "Name='K'/></SubControl>"
                     "<SubControl Class='C' Name='y' XPositionToControl='Parent' YPositionToControl='Self' "
                     "XSizeToControl='Parent' YSizeToControl='y2' TextOverflowYType='Expand' FontSize='3' "
                     "FontSizeIsRelative='True'><Skin Name='K'/></SubControl>"
                     "<SubControl Class='C' Name='z' YPositionToControl='Client' YSizeToControl='Screen'><Skin "
                     "Name='K'/></SubControl>"
                     "</SubControl>")));
    // x, y and z have no LayoutOrder and are expected at 0, 1 and 2, so equal orders are not to be
    // relied on beyond what is checked here.
    const LControlDescriptor& top = Reader::Child(reader.AppSkin(0), 0);
    const LControlDescriptor& x = Reader::Child(top, 0);
    // mAxes[0] is the horizontal axis and mAxes[1] the vertical one.
    const LLayoutDescriptor& lx = *x.mLayout;
    // For a position, "Screen" means the parent and "Active Window" the client area; neither is
    // taken for the name of a sibling.
    EXPECT_EQ(kPositionParent, lx.mAxes[0].position.reference);
    EXPECT_EQ(kPositionClient, lx.mAxes[1].position.reference);
    EXPECT_EQ(kSizeSelf, lx.mAxes[0].size.reference);
    EXPECT_EQ(kSizeClient, lx.mAxes[1].size.reference);
    // In a size limit, "Self" is the only word tried here that is not kept as a name. "Children",
    // "Parent" and "other" are all stored as text, although "Parent" is a reference of its own for
    // a size.
    EXPECT_FALSE(lx.mAxes[0].minimum.named);
    EXPECT_TRUE(lx.mAxes[1].minimum.named);
    EXPECT_EQ(u"Children", Text(lx.mAxes[1].minimum.referenceName));
    EXPECT_EQ(u"Parent", Text(lx.mAxes[0].maximum.referenceName));
    EXPECT_EQ(u"other", Text(lx.mAxes[1].maximum.referenceName));
    // Absolute offsets are whole numbers, though stored as reals, so 12.7 is cut to 12. Relative
    // offsets keep their fraction.
    EXPECT_EQ(12.0, lx.mAxes[0].position.absOffset);
    EXPECT_EQ(0.5f, lx.mAxes[0].position.relOffset);
    EXPECT_EQ(3.0, lx.mAxes[0].minimum.absOffset);
    EXPECT_EQ(2.0f, lx.mAxes[1].maximum.relOffset);
    EXPECT_EQ(2, lx.mZOrder);
    // "Wrap" is no vertical overflow; without FontSize the size is not relative.
    EXPECT_EQ(kTextOverflowWrap, x.mFont->mXOverflow);
    // z sets no text overflow, so it shows the default. That x has the same vertical value proves
    // its "Wrap" was ignored, whatever the default is.
    const LControlDescriptor& z = Reader::Child(top, 2);
    EXPECT_EQ(z.mFont->mYOverflow, x.mFont->mYOverflow);
    // x asks for a relative size but gives no FontSize. The size stays 0 and the relative flag
    // stays off, while y, which gives both, gets 3 and the flag.
    EXPECT_EQ(0.0f, x.mFont->mSize);
    EXPECT_FALSE(x.mFont->mSizeIsRelative);
    EXPECT_TRUE(x.mFontInheritsFromParent);
    EXPECT_EQ(u"F", Text(x.mFont->mFamily));
    // FontStyle takes hex, so "0x2" is 2; y has no FontStyle and gets -1, which keeps "not given"
    // apart from style 0.
    EXPECT_EQ(2, x.mFont->mStyle);
    // The TextDecoration attribute is stored in mSecondName.
    EXPECT_EQ(u"U", Text(x.mFont->mSecondName));

    const LControlDescriptor& y = Reader::Child(top, 1);
    EXPECT_EQ(kPositionParent, y.mLayout->mAxes[0].position.reference);
    // For a position "Self" is no key word but the name of a sibling, whereas for a size it means
    // the control itself.
    EXPECT_EQ(kPositionSibling, y.mLayout->mAxes[1].position.reference);
    EXPECT_EQ(u"Self", Text(y.mLayout->mAxes[1].position.referenceName));
    EXPECT_EQ(kSizeParent, y.mLayout->mAxes[0].size.reference);
    // No control is called y2, yet the name is kept: reading does not check that a named sibling
    // exists.
    EXPECT_EQ(kSizeSibling, y.mLayout->mAxes[1].size.reference);
    EXPECT_EQ(u"y2", Text(y.mLayout->mAxes[1].size.referenceName));
    EXPECT_EQ(kTextOverflowExpand, y.mFont->mYOverflow);
    EXPECT_EQ(3.0f, y.mFont->mSize);
    EXPECT_TRUE(y.mFont->mSizeIsRelative);
    EXPECT_FALSE(y.mFontInheritsFromParent);
    EXPECT_EQ(-1, y.mFont->mStyle);
    EXPECT_EQ(kPositionClient, z.mLayout->mAxes[1].position.reference);
    // For a size "Screen" means the parent, as it does for a position.
    EXPECT_EQ(kSizeParent, z.mLayout->mAxes[1].size.reference);
}

// A parameter is kept only with an id, a known type and some text. One that lacks any of these is
// skipped without failing the document.
TEST(XmlSkinReader, CreateParametersKeepTheFirstOfANameAndTheirWholeText)
{
    Reader reader;
    ASSERT_EQ(0, reader.Skins(InSkin("<SubControl Class='C' Name='c'><Skin Name='K'/><CreateParamList>"
                                     "<CreateParam ID='A' Type='Real'>0.5</CreateParam>"
                                     "<CreateParam ID='A' Type='String'>later</CreateParam>"
                                     "<CreateParam ID='T' Type='String'>one &amp; <![CDATA[two]]> three</CreateParam>"
                                     "<CreateParam ID='U'>untyped</CreateParam>"
                                     "<CreateParam ID='W' Type='string'>wrong case</CreateParam>"
                                     "<CreateParam ID='E' Type='String'></CreateParam>"
                                     "<CreateParam Type='String'>no id</CreateParam>"
                                     "</CreateParamList></SubControl>")));
    const LControlDescriptor& control = Reader::Child(reader.AppSkin(0), 0);
    // Stops the test here, because the next line follows this pointer.
    ASSERT_TRUE(control.mCreateParams);
    const auto& params = control.mCreateParams->GetParams();
    // Seven elements leave two. The second A repeats an id, U has no type, W has its type in the
    // wrong case, E has no text and the last has no id.
    ASSERT_EQ(2u, params.size());
    // The first A wins with its type as well as its value, and the value stays the text written,
    // not a number.
    EXPECT_EQ(u"0.5", Text(params.at(StringW(u"A")).mValue));
    EXPECT_EQ(u"Real", Text(params.at(StringW(u"A")).mTypeName));
    // The entity, the CDATA section and the plain text around them arrive apart and are joined in
    // order.
    EXPECT_EQ(u"one & two three", Text(params.at(StringW(u"T")).mValue));
}

// NumLooks fixes the number of slots when a list is first named. Later uses of the name give back
// the same list and change neither its size nor its looks.
TEST(XmlSkinReader, LookListsAreFilledOnceAndShared)
{
    Reader reader;
    ASSERT_EQ(
        0, reader.Skins("<Colorizers><Colorizer Name='LLc' ColorType='Solid' Color='FF000000'/></Colorizers>"
                        "<Parts><Part Name='LLp' Width='1' Height='1' ResizeType='Tile' ColorizerName='LLc'/></Parts>"
                        "<Looks><Look Name='LL.One'><ClientPart Name='LLp' OffsetLeft='0' OffsetTop='0' "
                        "OffsetRight='0' OffsetBottom='0'/></Look>"
                        "<Look Name='LL.Two'><ClientPart Name='LLp' OffsetLeft='1' OffsetTop='0' "
                        "OffsetRight='0' OffsetBottom='0'/></Look></Looks>"
                        "<LookLists><LookList Name='L' NumLooks='3'><Look Name='LL.One' Index='1'/>"
                        "<Look Name='LL.Missing' Index='0'/><Look Name='LL.Two' Index='3'/>"
                        "<Look Name='LL.Two' Index='-1'/></LookList>"
                        "<LookList Name='L' NumLooks='1'><Look Name='LL.Two' Index='0'/></LookList>"
                        "<LookList Name='Negative' NumLooks='-1'/>"
                        "<LookList Name='Empty' NumLooks='0'><Look Name='LL.One' Index='0'/></LookList>"
                        "</LookLists>" +
                        InSkin("<SubControl Class='C' Name='c'><Skin Name='K' LookList='L'/></SubControl>"
                               "<SubControl Class='C' Name='d'><Skin Name='K'/><LookList Name='L' NumLooks='9'/>"
                               "</SubControl>")));
    const auto& lists = reader.xml.GetLookLists();
    // A negative count makes no list at all, while the document still loads.
    EXPECT_EQ(0u, lists.count(StringW(u"Negative")));
    // With no slots even index 0 is outside, so the look is dropped and the list stays empty.
    EXPECT_EQ(0u, lists.at(StringW(u"Empty"))->GetCount());
    const RCPtr<LookDescriptorList>& list = lists.at(StringW(u"L"));
    // Three slots come from the first definition; the later NumLooks of 1 and of 9 have no effect.
    ASSERT_EQ(3u, list->GetCount());
    // Slot 0 names a look that does not exist and stays null, so whoever walks a list has to allow
    // for null entries. It also shows that the second definition of L, which puts LL.Two at 0, was
    // ignored.
    EXPECT_FALSE(*list->GetAt(0));
    ASSERT_TRUE(*list->GetAt(1));
    EXPECT_EQ(u"LL.One", Text((*list->GetAt(1))->mBase->GetName()));
    // LL.Two was given for 3 and -1, both outside 0 to 2, so nothing fills the last slot.
    EXPECT_FALSE(*list->GetAt(2));
    // The pointers are compared, not the contents: the LookList attribute of a Skin and the
    // LookList element after it both lead to the one shared list.
    EXPECT_EQ(list, Reader::Child(reader.AppSkin(0), 0).GetSkinDescriptor()->GetLookDescriptors());
    EXPECT_EQ(list, Reader::Child(reader.AppSkin(0), 1).GetSkinDescriptor()->GetLookDescriptors());
}

// A colour is required. An incomplete or unknown gradient does not lose the colorizer but turns it
// into a solid one.
TEST(XmlSkinReader, ColorizersReadTheirColoursAlphaFirst)
{
    Reader reader;
    ASSERT_EQ(0, reader.Skins(
                     "<Colorizers>"
                     "<Colorizer Name='Eight' ColorType='Solid' Color='FF102030'/>"
                     "<Colorizer Name='Six' ColorType='Solid' Color='0x102030'/>"
                     "<Colorizer Name='Three' ColorType='Solid' Color='123'/>"
                     "<Colorizer Name='Full' ColorType='LinearGradient' Color='FF000000' GradientEndColor='80FFFFFF' "
                     "GradientStartX='0.5' GradientStartY='1' GradientEndX='2' GradientEndY='3'/>"
                     "<Colorizer Name='Short' ColorType='RadialGradient' Color='FF000001' GradientEndColor='80FFFFFF' "
                     "GradientStartX='0.5' GradientStartY='1' GradientEndX='2'/>"
                     "<Colorizer Name='Other' ColorType='Gradient' Color='FF000002'/>"
                     "<Colorizer Name='NoColor' ColorType='Solid'/>"
                     "</Colorizers>"));
    // One 255th, the step between two values of a colour byte.
    const float unit = 0.003921569f;
    // FF102030 splits into alpha FF, red 10, green 20 and blue 30, which are 255, 16, 32 and 48 of
    // those steps.
    const ColorRGBA& eight = reader.Colorizer(u"Eight")->GetColor();
    EXPECT_FLOAT_EQ(255 * unit, eight.alpha);
    EXPECT_FLOAT_EQ(16 * unit, eight.red);
    EXPECT_FLOAT_EQ(32 * unit, eight.green);
    EXPECT_FLOAT_EQ(48 * unit, eight.blue);
    // Six digits leave the alpha byte at 0, so this colour is fully transparent and not opaque as
    // in many other notations.
    EXPECT_EQ(0.0f, reader.Colorizer(u"Six")->GetColor().alpha);
    EXPECT_FLOAT_EQ(16 * unit, reader.Colorizer(u"Six")->GetColor().red);
    // Read as a number, "123" would put 1 in green and 0x23 in blue; the sum of 0 shows that so
    // short a text gives no colour at all.
    const ColorRGBA& three = reader.Colorizer(u"Three")->GetColor();
    EXPECT_EQ(0.0f, three.alpha + three.red + three.green + three.blue);

    const LColorizer& full = *reader.Colorizer(u"Full");
    EXPECT_EQ(LColorizer::LinearGradient, full.GetType());
    // The end colour has the same byte order: its first pair, 80, is the alpha, 128.
    EXPECT_FLOAT_EQ(128 * unit, full.GetGradientEndColor().alpha);
    EXPECT_EQ(0.5f, full.GetGradientStartX());
    EXPECT_EQ(3.0f, full.GetGradientEndY());
    // Short lacks GradientEndY, and one missing value is enough to make it solid; its end colour
    // is then not kept either.
    EXPECT_EQ(LColorizer::Solid, reader.Colorizer(u"Short")->GetType());
    EXPECT_EQ(0.0f, reader.Colorizer(u"Short")->GetGradientEndColor().alpha);
    EXPECT_EQ(LColorizer::Solid, reader.Colorizer(u"Other")->GetType());
    // Without a Color there is nothing to fall back on, so no colorizer is made.
    EXPECT_FALSE(reader.Colorizer(u"NoColor"));
}

// A part is settled when its element is read. It needs a size and something to draw, either a
// complete image or a colorizer that is already known.
TEST(XmlSkinReader, PartsNeedAnImageOrAColorizerReadBefore)
{
    Reader reader;
    reader.xml.SetSource(StringW(u"::"));
    ASSERT_EQ(
        0, reader.Skins(
               "<Parts><Part Name='Early' Width='2' Height='2' ResizeType='Tile' ColorizerName='PC'/></Parts>"
               "<Colorizers><Colorizer Name='PC' ColorType='Solid' Color='FF000000'/></Colorizers>"
               "<Parts>"
               "<Part Name='Lower' Width='2' Height='3' ResizeType='stretch' ColorizerName='PC'/>"
               "<Part Name='Expand' Width='2' Height='3' ResizeType='Expand' ColorizerName='PC'/>"
               "<Part Name='Tiled' Width='2' Height='3' ResizeType='Tile' ColorizerName='PC' ColorizerAlphaMod='0.5'/>"
               "<Part Name='Centred' Width='2' Height='3' ResizeType='Center' ImageFile='a.png' ImageLocX='1' "
               "ImageLocY='0x2' ColorizerMaskFile='M.png' MaskLocX='3' MaskLocY='4'/>"
               "<Part Name='Bare' Width='2' Height='3' ResizeType='Tile' ImageFile=''/>"
               "<Part Name='NoY' Width='2' Height='3' ResizeType='Tile' ImageFile='b.png' ImageLocX='0'/>"
               "<Part Name='NoYColored' Width='2' Height='3' ResizeType='Tile' ImageFile='b.png' ImageLocX='0' "
               "ColorizerName='PC'/>"
               "<Part Name='NoSize' Height='3' ResizeType='Tile' ColorizerName='PC'/>"
               "<Part Name='Tiled' Width='5' Height='5' ResizeType='Tile' ColorizerName='PC'/>"
               "</Parts>"));
    // PC is defined further down in the same document, which is too late: names are not looked up
    // again at the end.
    EXPECT_FALSE(reader.Part(u"Early"));
    // Neither "stretch" nor "Expand" is Tile or Center, and both give 0; Tile gives 1 and Center
    // 2.
    EXPECT_EQ(0, reader.Part(u"Lower")->GetResizeType());
    EXPECT_EQ(0, reader.Part(u"Expand")->GetResizeType());
    EXPECT_EQ(1, reader.Part(u"Tiled")->GetResizeType());
    EXPECT_EQ(0.5f, reader.Part(u"Tiled")->GetAlphaModifier());
    // The second Tiled is 5 wide, so a width of 2 shows that the first part of a name stays.
    EXPECT_EQ(2, reader.Part(u"Tiled")->GetSize().x);
    const LVisualPartDescriptor& centred = *reader.Part(u"Centred");
    EXPECT_EQ(2, centred.GetResizeType());
    EXPECT_EQ(u"::a.png", Text(centred.GetImage().mFileName));
    EXPECT_EQ(1, centred.GetImage().mRect.x);
    // The image's place is read as an integer that may be hex, so "0x2" is 2.
    EXPECT_EQ(2, centred.GetImage().mRect.y);
    // The mask's name is lower-cased and put behind the source just as the image's is.
    EXPECT_EQ(u"::m.png", Text(centred.GetMask().mFileName));
    EXPECT_EQ(4, centred.GetMask().mRect.y);
    // The mask file alone does not give a part a colorizer; the image is what lets this part be
    // made.
    EXPECT_FALSE(centred.GetColorizer());
    // An empty ImageFile is no image, and there is no colorizer to stand in for it.
    EXPECT_FALSE(reader.Part(u"Bare"));
    // An image without ImageLocY is incomplete and counts as none. NoYColored has the same gap but
    // is made, without an image, because of its colorizer.
    EXPECT_FALSE(reader.Part(u"NoY"));
    ASSERT_TRUE(reader.Part(u"NoYColored"));
    EXPECT_FALSE(reader.Part(u"NoYColored")->GetImage().HasImage());
    // Width is missing, and a colorizer does not make up for that.
    EXPECT_FALSE(reader.Part(u"NoSize"));
    EXPECT_EQ(2u, reader.xml.GetImageFileNames().GetCount());
}

// While a Look element is open its definition waits in a slot shared by the whole process; the end
// of the element registers it and empties the slot. Client part, edges and text properties go into
// the waiting definition, so their order in the document matters.
TEST(XmlSkinReader, LooksAreRegisteredWhenTheirDefinitionEnds)
{
    Reader reader;
    // LP and LQ differ in width and are separate objects, so that the checks can tell which of
    // them a look took.
    const std::string resources = "<Colorizers><Colorizer Name='LC' ColorType='Solid' Color='FF00FF00'/></Colorizers>"
                                  "<Parts><Part Name='LP' Width='1' Height='1' ResizeType='Tile' ColorizerName='LC'/>"
                                  "<Part Name='LQ' Width='2' Height='1' ResizeType='Tile' ColorizerName='LC'/></Parts>";
    ASSERT_EQ(0, reader.Skins(
                     resources +
                     // Outside a Look the children have nothing to change.
                     "<ClientPart Name='LP' OffsetLeft='0' OffsetTop='0' OffsetRight='0' OffsetBottom='0'/>"
                     "<NonClientParts Name='Loose'><NonClientPart Name='LP'/></NonClientParts>"
                     "<TextProperties TextLeftRel='0' TextLeftAbs='0' TextRightRel='1' TextRightAbs='0' TextHAlign='0' "
                     "TextTopRel='0' TextTopAbs='0' TextBottomRel='1' TextBottomAbs='0' TextVAlign='0' "
                     "TextForegroundPart='LP'/>"
                     "<Looks><Look Name='Z.Look'><ClientPart Name='LP' OffsetLeft='1' OffsetTop='2' OffsetRight='-3' "
                     "OffsetBottom='-4'/><NonClientParts Name='Edges'><NonClientPart Name='LQ' OffsetRight='2'/>"
                     "<NonClientPart Name='LP' Width='0' Height='3'/><NonClientPart Name='None'/></NonClientParts>"
                     "<TextProperties TextLeftRel='0.5' TextLeftAbs='1' TextRightRel='1' TextRightAbs='-1' "
                     "TextHAlign='0.5' TextTopRel='0' TextTopAbs='2' TextBottomRel='1' TextBottomAbs='-2' "
                     "TextVAlign='1' TextForegroundPart='LQ'/></Look>"
                     "<Look Name='A.Look'><ClientPart Name='LQ' OffsetLeft='0' OffsetTop='0' OffsetRight='0' "
                     "OffsetBottom='0'/><TextProperties TextLeftRel='0'/></Look>"
                     "<Look Name='Z.Look'><ClientPart Name='LQ' OffsetLeft='0' OffsetTop='0' OffsetRight='0' "
                     "OffsetBottom='0'/></Look></Looks>"));
    EXPECT_FALSE(LLookDescriptor::GetPendingLook());
    // The list was outside any Look, so it was dropped together with its name.
    EXPECT_FALSE(LNonClientList::FindByName(StringW(u"Loose"), false));
    RCPtr<LLookDescriptorBase> look = LLookDescriptorBase::FindByName(StringW(u"Z.Look"), false);
    ASSERT_TRUE(look);
    // The first definition stays.
    EXPECT_EQ(look, reader.xml.GetLooks().at(StringW(u"Z.Look"))->mBase);
    // The first number holds one bit for each offset that was given; all four were, which makes
    // 15. The offsets follow as left, top, right and bottom.
    EXPECT_EQ(u"15:1:2:-3:-4", Text(look->GetClientPart()->GetOffsets().ToString()));
    ASSERT_TRUE(look->GetNonClientList());
    EXPECT_EQ(u"Edges", Text(look->GetNonClientList()->GetName()));
    const auto& edges = look->GetNonClientList()->GetDockedParts();
    // The third edge names a part that does not exist and is left out; the other two stay.
    ASSERT_EQ(2u, edges.GetCount());
    // Finds an edge by the identity of its part, so the checks do not depend on the order in which
    // the list keeps its edges.
    auto edgeOf = [&](const char16_t* part) {
        for (uint32_t i = 0; i < edges.GetCount(); ++i)
            if ((*edges.GetAt(i))->GetDescriptor() == reader.Part(part))
                return (*edges.GetAt(i))->GetOffsets();
        // A fatal assertion can only be used in a function returning void. This one records the
        // failure and lets the lambda return default offsets.
        ADD_FAILURE() << "no docked part";
        return LDockedPart::Offsets();
    };
    // LQ gives only OffsetRight, whose bit is 4.
    EXPECT_EQ(4, edgeOf(u"LQ").mFlags);
    EXPECT_EQ(2, edgeOf(u"LQ").mRight);
    // LP gives no offsets, so no bit is set.
    EXPECT_EQ(0, edgeOf(u"LP").mFlags);
    // Width='0' counts as no width, while Height='3' counts as given.
    EXPECT_FALSE(edgeOf(u"LP").mHasWidth);
    EXPECT_TRUE(edgeOf(u"LP").mHasHeight);
    ASSERT_TRUE(look->GetTextDescriptor());
    EXPECT_EQ(0.5f, look->GetTextDescriptor()->mPlacement.mLeftRel);
    EXPECT_EQ(-2, look->GetTextDescriptor()->mPlacement.mBottomAbs);
    EXPECT_EQ(reader.Part(u"LQ"), look->GetTextDescriptor()->mForegroundPart);
    RCPtr<LLookDescriptorBase> a = LLookDescriptorBase::FindByName(StringW(u"A.Look"), false);
    ASSERT_TRUE(a);
    // TextLeftRel alone is not a full set of text properties, so no text descriptor is made; the
    // look is registered all the same.
    EXPECT_FALSE(a->GetTextDescriptor());
    // Looks made afterwards are real ones.
    RCPtr<LLookDescriptor> made = LLookDescriptor::Create(a);
    EXPECT_NE(LLookDescriptor::GetEmptyLook(), made);
    EXPECT_EQ(a, made->mBase);

    // While a definition is pending every other look is the empty one; committing registers it
    // once (while held: the registry keeps only looks someone holds).
    RCPtr<LLookDescriptor> pending =
        LLookDescriptor::BeginPendingLook(new LLookDescriptorBase(StringW(u"P.Pending"), nullptr, nullptr, nullptr));
    EXPECT_EQ(LLookDescriptor::GetEmptyLook(), LLookDescriptor::Create(a));
    // Clone follows the same rule as Create, even for a look made before the definition began.
    EXPECT_EQ(LLookDescriptor::GetEmptyLook(), made->Clone(false));
    EXPECT_EQ(0, LLookDescriptor::CommitPendingLook());
    EXPECT_TRUE(LLookDescriptorBase::FindByName(StringW(u"P.Pending"), false));
    // The first commit emptied the slot, so a second has nothing to register and fails.
    EXPECT_EQ(E_FAIL, LLookDescriptor::CommitPendingLook());
    EXPECT_NE(LLookDescriptor::GetEmptyLook(), LLookDescriptor::Create(a));
}

// Broken XML and elements outside the parent they need fail the document. A bad index or a text
// with no table or language is only skipped. In either case the shared slot has to end up empty,
// or every look made later in the process would be the empty one.
TEST(XmlSkinReader, MalformedDocumentsFailOrAreIgnoredAndLeaveNoLookPending)
{
    // Without a known part the ClientPart in the first case would name nothing, so these come
    // ahead of the look to be broken.
    const std::string resources =
        "<Colorizers><Colorizer Name='MC' ColorType='Solid' Color='FF0000FF'/></Colorizers>"
        "<Parts><Part Name='MP' Width='1' Height='1' ResizeType='Tile' ColorizerName='MC'/></Parts>";
    const struct
    {
        const char* what;
        // True for a string document, false for a skins document; each goes to its own reading
        // function.
        bool strings;
        std::string document;
        HRESULT result;
    } cases[] = {
        {"broken inside a look", false,
         "<Root>" + resources + "<Looks><Look Name='Broken'><ClientPart Name='MP' OffsetLeft='0'</Root>", E_FAIL},
        {"unclosed look", false, "<Root>" + resources + "<Looks><Look Name='Open'>", E_FAIL},
        {"index outside the list", false,
         "<Root><LookLists><LookList Name='L' NumLooks='2'><Look Name='X' Index='2'/><Look Name='X' "
         "Index='99999'/></LookList></LookLists></Root>",
         0},
        {"subcontrol outside a skin", false, "<Root><SubControl Class='C' Name='n'/></Root>", E_FAIL},
        {"subcontrol before its parent's skin", false,
         "<Root>" + InSkin("<SubControl Class='C' Name='p'><SubControl Class='C' Name='n'/></SubControl>") + "</Root>",
         E_FAIL},
        {"look list before the skin", false,
         "<Root>" + InSkin("<SubControl Class='C' Name='p'><LookList Name='L2' NumLooks='1'/></SubControl>") +
             "</Root>",
         E_FAIL},
        {"subcontrol without a class", false, "<Root>" + InSkin("<SubControl Name='n'/>") + "</Root>", E_FAIL},
        {"locale before any table", true, "<Root><String ID='A'><Locale LCID='9'>x</Locale></String></Root>", 0},
        {"locale without a language", true,
         "<Root><StringTable ID='a|b'><String ID='A'><Locale>x</Locale></String></StringTable></Root>", 0},
        {"zero-length document", true, "", E_FAIL},
        {"zero-length skins document", false, "", E_FAIL},
        {"not XML", false, "\x01\x02<<", E_FAIL},
    };
    for (const auto& c : cases)
    {
        // The reader is new for every case but the pending slot is not, so a look left waiting by
        // one case would also be seen by the next.
        Reader reader;
        const std::vector<uint8_t> bytes = Bytes(c.document);
        HRESULT result = c.strings ? reader.xml.ReadStringDocument(bytes) : reader.xml.ReadSkinsDocument(bytes);
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_FALSE(LLookDescriptor::GetPendingLook()) << c.what;
    }

    // The look left open by the broken document was never registered; looks that the JSON
    // reader makes afterwards are real ones.
    EXPECT_FALSE(LLookDescriptorBase::FindByName(StringW(u"Broken"), false));
    RCPtr<LApplicationDescriptor> application;
    // PLACEMENT is no JSON but a mark that is replaced below, once for each axis. The control
    // entry of class C and skin K carries the look list, and the sub-control reaches it by naming
    // the same class and skin.
    const std::string json = R"({"colorizers": [{"name": "JC", "color": "#FF0000FF", "type": "solid"}],
        "parts": [{"name": "JP", "width": 1, "height": 1, "resize": "tile", "colorizer": "JC"}],
        "looks": [{"name": "J.Look", "clientPart": {"name": "JP", "offsetLeft": 0, "offsetTop": 0, "offsetRight": 0,
                   "offsetBottom": 0}}],
        "controls": [{"class": "C", "skin": "K", "lookList": ["J.Look"]}],
        "skins": [{"name": "S", "subControls": [{"name": "c", "class": "C", "skin": "K", "layout": {"clip": true,
            "zOrder": 0, "tabStop": 0, "visible": true, "lOrder": 0, "xPlacement": PLACEMENT,
            "yPlacement": PLACEMENT}}]}]})";
    const std::string placement =
        R"({"position": {"anchor": 0.0, "docked": false, "reference": "client", "relOffset": 0.0, "absOffset": 0.0},
            "size": {"reference": "self", "relOffset": 0.0, "absOffset": 10.0},
            "minSize": {"reference": "self", "relOffset": 0.0, "absOffset": 0.0},
            "maxSize": {"reference": "self", "relOffset": 0.0, "absOffset": 0.0}})";
    std::string document = json;
    // The search starts from the beginning each time and ends because the inserted text does not
    // hold the mark again. "xPlacement" and "yPlacement" differ in case and are not matched; 9 is
    // the length of the mark.
    for (size_t at; (at = document.find("PLACEMENT")) != std::string::npos;)
        document.replace(at, 9, placement);
    std::string error;
    ASSERT_EQ(0, JsonSkinReader::ReadApplicationDescriptor(application, Bytes(document), StringW(u"::"), &error))
        << error;
    // Follows the path from the application through its first skin and that skin's first control
    // to the first look of the list.
    const LAppSkin& skin = **application->GetSkins().GetAt(0);
    const LControlDescriptor& control = **skin.GetControlDescriptors().GetAt(0);
    const RCPtr<LLookDescriptor>& look = *control.GetSkinDescriptor()->GetLookDescriptors()->GetAt(0);
    ASSERT_TRUE(look);
    // A look left pending by one of the cases above would have made this the empty look.
    EXPECT_NE(LLookDescriptor::GetEmptyLook(), look);
    EXPECT_EQ(u"J.Look", Text(look->mBase->GetName()));
}

// The JSON format names a control skin by class and skin once for all its uses, so an XML skin
// nesting a control inside one of its own class and skin cannot be saved: the save fails and
// writes nothing, not even the editor's skin ahead of it. Nesting the same class under other
// skin names is saved and reads back.
TEST(XmlSkinReader, ControlsNestedInTheirOwnSkinAreNotSavedAsJson)
{
    // Builds one control of class T.Knob with its Skin element first, since a nested SubControl
    // before its parent's skin fails to read.
    auto knob = [](const char* name, const char* skin, const std::string& inside) {
        return std::string("<SubControl Class='T.Knob' Name='") + name + "'><Skin Name='" + skin + "'/>" + inside +
               "</SubControl>";
    };
    // The third case shows that the nesting need not be direct: K inside L inside K is refused as
    // well. In the last, two controls share class and skin side by side, and that can be saved.
    const struct
    {
        std::string controls;
        bool saved;
    } cases[] = {
        {knob("outer", "K", knob("inner", "K", "")), false},
        {knob("outer", "K", knob("inner", "K", knob("innermost", "L", ""))), false},
        {knob("outer", "K", knob("middle", "L", knob("inner", "K", ""))), false},
        {knob("outer", "K", knob("inner", "L", "")), true},
        {knob("first", "K", "") + knob("second", "K", ""), true},
    };
    for (const auto& c : cases)
    {
        // Adds the controls of the current case to every failure reported in this turn of the
        // loop.
        SCOPED_TRACE(c.controls);
        Reader reader;
        ASSERT_EQ(0, reader.Skins("<Skins><Skin Name='Framework.Skinning'></Skin><Skin Name='S'>" + c.controls +
                                  "</Skin></Skins>"));
        RCPtrArray<LAppSkin> skins;
        // The reader yields control descriptors, but the writer takes an application, so each one
        // is turned into an application skin with its name, font and sub-controls.
        for (const RCPtr<LControlDescriptor>& descriptor : reader.xml.GetControlDescriptors())
        {
            const LSkinDescriptor& skin = *descriptor->GetSkinDescriptor();
            RCPtr<LAppSkin> appSkin;
            LAppSkin::Create(appSkin, AppSkinName(skin.GetSkinIdentifier()->GetSkinName(), StringArrayT()),
                             descriptor->mFont, nullptr, *skin.GetSubControls());
            skins.Add(appSkin);
        }
        RCPtr<LApplicationDescriptor> application;
        LApplicationDescriptor::Create(application, StringW(u"App"), skins);

        const fs::path root = fs::path(TestSupport::MachineRoot()) / "nested-save";
        // All cases use this one folder. Files left by an earlier case or run would spoil the
        // check that a refused save writes nothing, or be read back in place of the new ones.
        fs::remove_all(root);
        fs::create_directories(root);
        const StringW rootFolder(root.string().c_str());
        EXPECT_EQ(c.saved ? 0 : E_FAIL,
                  JsonSkinWriter::SaveApplicationFiles(application, rootFolder, StringW(u"Application.dsc"), true));
        if (!c.saved)
        {
            EXPECT_TRUE(fs::is_empty(root));
            continue;
        }
        // Reading into a fresh pointer shows that the files written are complete enough to load
        // without the reader that supplied them.
        RCPtr<LApplicationDescriptor> again;
        std::string error;
        EXPECT_EQ(0, JsonSkinReader::LoadApplicationDescriptor(again, rootFolder, StringW(u"Application.dsc"), &error))
            << error;
    }
}

// Hostile documents end at once with the reason, keeping what an earlier document read.
TEST(XmlSkinReader, HostileDocumentsFailWithTheirReason)
{
    // One level more than the 256 allowed; the same loop with 256 at the end of this test has to
    // succeed.
    std::string nested, closing;
    for (int level = 0; level < 257; ++level)
    {
        nested += "<SubControl Class='C' Name='n'><Skin Name='K'>";
        closing += "</Skin></SubControl>";
    }
    std::string deep;
    for (int level = 0; level < 1025; ++level)
        deep += "<a>";
    // Each entity from a1 to a9 stands for ten of the one before it, so the single &a9; in the
    // text would expand to 10 to the power of 9 copies of a0.
    std::string bomb = "<!DOCTYPE Root [<!ENTITY a0 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
            std::string refs;
            for (int r = 0; r < 10; ++r)
                refs += "&a" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>";
    bomb += "]><Root><StringTable ID='a|b'><String ID='A'><Locale LCID='9'>&a9;</Locale></String></StringTable></Root>";
    // Keeps the example honest: a document of less than a kilobyte is enough to ask for that much
    // text.
    ASSERT_LT(bomb.size(), 1024u);
    const struct
    {
        const char* what;
        bool strings;
        std::string document;
        // Only a part of the message has to match, so the rest of its wording may change freely.
        const char* reason;
    } cases[] = {
        {"a layout number beyond the float range", false,
         "<Root>" + InSkin("<SubControl Class='' Name='n' XPositionRel='1e99'/>") + "</Root>", "number out of range"},
        {"a size beyond the 32-bit range", false,
         "<Root>" + InSkin("<SubControl Class='' Name='n' XSizeAbs='-99999999999'/>") + "</Root>",
         "number out of range"},
        {"a font size beyond the float range", false, "<Root><Skins><Skin Name='S' FontSize='4e38'/></Skins></Root>",
         "number out of range"},
        {"sub-controls 257 levels deep", false, "<Root>" + InSkin(nested + closing) + "</Root>",
         "nested deeper than 256 levels"},
        {"elements 1,025 levels deep", true, deep, "elements nested deeper than 1024 levels at line 1"},
        {"a look list of 1,025 looks", false,
         "<Root><LookLists><LookList Name='Huge' NumLooks='1025'/></LookLists></Root>",
         "look list Huge of 1025 looks: more than 1024"},
        {"an entity bomb", true, bomb, "amplification"},
        {"a broken document", true, "<Root>\n<String>", "line 2"},
    };
    for (const auto& c : cases)
    {
        Reader reader;
        // Read first, so that each case can check that a failing document leaves the tables of an
        // earlier one as they were.
        ASSERT_EQ(0, reader.Strings("<StringTable ID='x|y'><String ID='K'><Locale LCID='9'>kept</Locale></String>"
                                    "</StringTable>"));
        const std::vector<uint8_t> bytes = Bytes(c.document);
        EXPECT_EQ(E_FAIL, c.strings ? reader.xml.ReadStringDocument(bytes) : reader.xml.ReadSkinsDocument(bytes))
            << c.what;
        EXPECT_NE(std::string::npos, reader.xml.GetLastError().find(c.reason))
            << c.what << ": " << reader.xml.GetLastError();
        EXPECT_EQ(u"kept", Text(reader.Table(u"x", u"y").entries.at(StringW(u"K")).texts.at(9))) << c.what;
        EXPECT_FALSE(LLookDescriptor::GetPendingLook()) << c.what;
    }

    // 256 levels are read.
    std::string deepest, ends;
    for (int level = 0; level < 256; ++level)
    {
        deepest += "<SubControl Class='C' Name='n'><Skin Name='K'>";
        ends += "</Skin></SubControl>";
    }
    Reader reader;
    EXPECT_EQ(0, reader.Skins(InSkin(deepest + ends))) << reader.xml.GetLastError();
    // A successful load leaves no reason behind.
    EXPECT_TRUE(reader.xml.GetLastError().empty());
}

// Text that comes in many pieces (lines, entities, character references) is gathered whole,
// for a string and for a create parameter.
TEST(XmlSkinReader, TextInManyPiecesIsGatheredWhole)
{
    // Each turn adds three characters once read, "l", "&" and a line break, in pieces split by the
    // entity.
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "l&amp;\n";
    Reader reader;
    ASSERT_EQ(0, reader.Strings("<StringTable ID='a|b'><String ID='A'><Locale LCID='9'>" + lines +
                                "&#x4E2D;</Locale></String></StringTable>"));
    const StringW& text = reader.Table(u"a", u"b").entries.at(StringW(u"A")).texts.at(9);
    // 20,000 times three characters and the one character reference make 60,001, so a single lost
    // or doubled piece would show.
    ASSERT_EQ(20000 * 3 + 1, text.GetLength());
    EXPECT_EQ(u"l&\n", Text(text.Mid(0, 3)));
    // The character reference comes last and takes one UTF-16 unit, so it has to be the final one.
    EXPECT_EQ(u'\u4E2D', text.GetString()[text.GetLength() - 1]);

    // Create parameters are checked as well, because their text goes to a control and not to a
    // string table.
    ASSERT_EQ(0, reader.Skins(InSkin("<SubControl Class='' Name='n'><CreateParamList><CreateParam ID='P' "
                                     "Type='String'>" +
                                     lines + "</CreateParam></CreateParamList></SubControl>")));
    const LControlDescriptor& control = Reader::Child(reader.AppSkin(0), 0);
    ASSERT_TRUE(control.mCreateParams);
    // No character reference follows the lines here, so the length is exactly 60,000.
    EXPECT_EQ(20000 * 3, control.mCreateParams->GetParams().at(StringW(u"P")).mValue.GetLength());
}

// Without a skin source root the source folder is listed once per skins document: a file
// added after the first look-up is found from the next load on.
TEST(XmlSkinReader, TheSourceFolderIsListedOncePerLoad)
{
    fs::path folder = fs::path(TestSupport::MachineRoot()) / "listed";
    fs::create_directories(folder);
    std::ofstream(folder / "A.PNG") << "x";
    // A bare root is enough, since the loads are made only to start a new listing of the folder.
    std::ofstream(folder / "Skins.xml") << "<Root/>";
    Reader reader;
    reader.xml.SetSource(StringW(folder.string().c_str()));
    ASSERT_EQ(0, reader.xml.LoadSkins(StringW((folder / "Skins.xml").string().c_str())));
    // This is the look-up that lists the folder; a.png is matched to A.PNG regardless of case.
    EXPECT_EQ((folder / "A.PNG").string(), reader.xml.GetImagePath(StringW(u"a.png")).ToNarrow().GetString());
    std::ofstream(folder / "B.PNG") << "x";
    // The listing does not know B.PNG yet, so the path is made from the name as it was asked for,
    // in lower case.
    EXPECT_EQ((folder / "b.png").string(), reader.xml.GetImagePath(StringW(u"b.png")).ToNarrow().GetString());
    // Loading again drops the old listing, so the same look-up now gives the name found on disk.
    ASSERT_EQ(0, reader.xml.LoadSkins(StringW((folder / "Skins.xml").string().c_str())));
    EXPECT_EQ((folder / "B.PNG").string(), reader.xml.GetImagePath(StringW(u"b.png")).ToNarrow().GetString());
}

// LoadStringTables reads its two documents in the order given. A failure ends the load at once,
// but what was read before it stays in the reader.
TEST(XmlSkinReader, TheLoadsReadTheirDocumentsAndStopAtTheFirstFailure)
{
    fs::path folder = fs::path(TestSupport::MachineRoot()) / "docs";
    fs::create_directories(folder);
    std::ofstream(folder / "StringTables.xml") << "<R><StringTable ID='|A'/></R>";
    // The root is never closed, so this file opens but fails as XML.
    std::ofstream(folder / "Broken.xml") << "<R>";
    auto path = [&](const char* name) { return StringW((folder / name).string().c_str()); };

    Reader reader;
    // The missing file comes first and the good one second; that no table was read shows that the
    // second was never tried.
    EXPECT_EQ(E_FAIL, reader.xml.LoadStringTables(path("Missing.xml"), path("StringTables.xml"), 9));
    EXPECT_TRUE(reader.xml.GetStringTables().empty());
    // In this order the good document is read before the broken one fails the load, so its table
    // remains.
    EXPECT_EQ(E_FAIL, reader.xml.LoadStringTables(path("StringTables.xml"), path("Broken.xml"), 9));
    EXPECT_EQ(1u, reader.xml.GetStringTables().size());
    // Reading the same table again, even twice in one load, is not an error.
    EXPECT_EQ(0, reader.xml.LoadStringTables(path("StringTables.xml"), path("StringTables.xml"), 9));
    EXPECT_EQ(E_FAIL, reader.xml.LoadSkins(path("Missing.xml")));
    // None of these documents has an Application element, so the name given to the constructor
    // stands.
    EXPECT_EQ(u"Made", Text(reader.xml.GetApplicationName()));
}
}
