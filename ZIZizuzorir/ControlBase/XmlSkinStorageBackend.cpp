// The XML skin reader's object: the loads, the Expat parse with its three callbacks, the
// dispatch of elements, the string documents and the image paths.
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"

#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace VX
{
namespace
{
// A source that equals this marker is no folder: SetSource adds no separator to it, and
// GetImagePath puts it straight before the name, as in "::button.png".
const char16_t kResourceMarker[] = u"::";
const char16_t kSeparator[] = u"/";
// Entity expansion is checked from this much output on (Expat's default is 8 MiB): a small
// document that expands a thousandfold fails at once, against the amplification limit.
constexpr unsigned long long kAmplificationCheckBytes = 1 << 20;

// Only "/" counts, so a path ending in a backslash still gets a separator from SetSource. The
// length test comes first to keep the index from being -1 on empty text.
bool EndsWithSeparator(const StringW& text)
{
    return text.GetLength() > 0 && text.GetString()[text.GetLength() - 1] == kSeparator[0];
}

// The default length serves the null-terminated names and values Expat hands over; TakeText passes
// a count for its buffer.
StringW FromUtf8(const char* text, int32_t length = -1)
{
    StringW wide;
    wide.ConvertFrom(text, length);
    return wide;
}
}

// The callbacks Expat calls with the reader as its user data. An exception must not cross
// Expat's C frames: it stops the parser and the parse fails.
struct XmlSkinStorageBackend::Parser
{
    // Neither member is owned. The object lives on Parse's stack, and Parse also holds the Expat
    // parser.
    XmlSkinStorageBackend& reader;
    XML_Parser parser;
    // Set by Stop and not cleared again. Expat can still make some callbacks after it is stopped,
    // and Guard then ignores them, so the first error is the one reported.
    bool failed = false;
    // The elements open.
    uint32_t depth = 0;

    // Each callback does its work through here. The bad_alloc handler must stay ahead of the one
    // for std::exception, its base class, which would otherwise take it.
    template <class Step>
    void Guard(Step step)
    {
        if (failed)
            return;
        try
        {
            step();
        }
        catch (const std::bad_alloc&)
        {
            // The framework's own failed allocations say no more than "Bad Alloc".
            Stop("out of memory");
        }
        catch (const std::exception& e)
        {
            Stop(e.what());
        }
        catch (...)
        {
            Stop("unknown error");
        }
    }

    // Parse uses this too, for errors Expat finds itself, so that both kinds of message end in a
    // line number. Composing the text can run out of memory in turn; the inner catch keeps that
    // exception from leaving a callback.
    void Stop(const std::string& reason)
    {
        failed = true;
        try
        {
            reader.mLastError = reason + " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
        }
        catch (const std::bad_alloc&)
        {
            reader.mLastError = "out of memory";
        }
        XML_StopParser(parser, XML_FALSE);
    }

    static void XMLCALL Start(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        Parser& self = *static_cast<Parser*>(userData);
        self.Guard([&] {
            // Every open element costs the parser memory of its own: the depth is bounded
            // before a document nested millions of levels deep takes it all.
            if (++self.depth > SkinLimits::kMaxXmlDepth)
                ThrowRuntimeError("elements nested deeper than " + std::to_string(SkinLimits::kMaxXmlDepth) +
                                  " levels");
            Attributes map;
            // Expat passes names and values alternately in one array that ends with a null
            // pointer, hence the step of two.
            for (const XML_Char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2)
                map.emplace(FromUtf8(attribute[0]), FromUtf8(attribute[1]));
            self.reader.StartElement(FromUtf8(name), map);
        });
    }

    static void XMLCALL End(void* userData, const XML_Char* name)
    {
        Parser& self = *static_cast<Parser*>(userData);
        --self.depth;
        self.Guard([&] { self.reader.EndElement(FromUtf8(name)); });
    }

    static void XMLCALL Characters(void* userData, const XML_Char* text, int length)
    {
        Parser& self = *static_cast<Parser*>(userData);
        self.Guard([&] { self.reader.CharacterData(text, length); });
    }
};

XmlSkinStorageBackend::XmlSkinStorageBackend(const StringW& applicationName) : mApplicationName(applicationName) {}

XmlSkinStorageBackend::~XmlSkinStorageBackend() = default;

void XmlSkinStorageBackend::SetSource(const StringW& source)
{
    // The cached listing belongs to the previous folder.
    mSourceFiles.reset();
    mSource = source;
    // "skins" becomes "skins/", while "skins/" and the bare marker stay as they are.
    if (!(mSource == kResourceMarker) && !EndsWithSeparator(mSource))
        mSource += StringW(kSeparator);
}

HRESULT XmlSkinStorageBackend::LoadStringTables(const StringW& applicationStrings, const StringW& frameworkStrings,
                                                int32_t)
{
    // The application's document is read first. A failure in either ends the load at once, and
    // tables filled up to then remain.
    for (const StringW* name : {&applicationStrings, &frameworkStrings})
    {
        std::vector<uint8_t> bytes;
        HRESULT result = ReadDocument(*name, bytes);
        // Only a parse error gets the document's name added here; ReadDocument has already put it
        // into its own message.
        if (result >= 0 && (result = ReadStringDocument(bytes)) < 0)
            NameDocumentInError(*name);
        if (result < 0)
            return result;
    }
    return 0;
}

// Forgets the image names of the previous load and the folder listing, so GetImageFileNames covers
// this document alone and files added to the folder since are noticed.
HRESULT XmlSkinStorageBackend::LoadSkins(const StringW& skins)
{
    mImageFileNames.clear();
    mSourceFiles.reset();
    std::vector<uint8_t> bytes;
    HRESULT result = ReadDocument(skins, bytes);
    if (result >= 0 && (result = ReadSkinsDocument(bytes)) < 0)
        NameDocumentInError(skins);
    return result;
}

void XmlSkinStorageBackend::NameDocumentInError(const StringW& name)
{
    mLastError = std::string(name.ToNarrow().GetString()) + ": " + mLastError;
}

HRESULT XmlSkinStorageBackend::ReadStringDocument(const std::vector<uint8_t>& bytes)
{
    // Chosen before the parse, since StartElement, EndElement and CharacterData all branch on this
    // flag.
    mStringMode = true;
    mInCreateParam = false;
    mLanguage = -1;
    mCollectingText = false;
    // Texts go only into a table this document opened.
    mCurrentStrings = nullptr;
    return Parse(bytes);
}

HRESULT XmlSkinStorageBackend::ReadSkinsDocument(const std::vector<uint8_t>& bytes)
{
    // The state is reset here and not only after a parse, because Parse's own cleanup does not
    // cover mInLooks or mCurrentControl: a document that broke off inside Looks would leave the
    // flag set.
    mStringMode = false;
    mInCreateParam = false;
    mInLooks = false;
    mCurrentControl = nullptr;
    mControlCount = 0;
    HRESULT result = Parse(bytes);
    mAppSkinIndex = 0;
    return result;
}

HRESULT XmlSkinStorageBackend::ReadDocument(const StringW& name, std::vector<uint8_t>& bytes)
{
    std::string reason;
    if (SkinFiles::ReadDocument(name, u"VXXML", bytes, reason))
    {
        mLastError.clear();
        return 0;
    }
    mLastError = "cannot read " + std::string(name.ToNarrow().GetString()) + ": " + reason;
    return E_FAIL;
}

HRESULT XmlSkinStorageBackend::Parse(const std::vector<uint8_t>& bytes)
{
    mSkipRootElement = true;
    mLastError.clear();
    mText.clear();
    // The deleter frees the parser on every way out. The null encoding lets the document declare
    // its own.
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
    {
        mLastError = "out of memory";
        return E_FAIL;
    }
#ifdef XML_DTD
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), kAmplificationCheckBytes);
#endif
    Parser callbacks{*this, parser.get()};
    XML_SetUserData(parser.get(), &callbacks);
    XML_SetElementHandler(parser.get(), &Parser::Start, &Parser::End);
    XML_SetCharacterDataHandler(parser.get(), &Parser::Characters);
    // An empty document is handed over as an empty buffer, which Expat rejects. A document
    // larger than Expat takes in one piece is no skin document (SkinLimits bounds the files).
    const char* data = bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
    // Starts as an error so that the branch for an oversized document, which never calls Expat,
    // also returns E_FAIL.
    XML_Status status = XML_STATUS_ERROR;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        mLastError = "document too large";
    else
    {
        // The whole document goes over in one final piece, so one cut short is reported as an
        // error instead of waiting for more.
        status = XML_Parse(parser.get(), data, static_cast<int>(bytes.size()), XML_TRUE);
        // After a callback has failed, Expat reports only that parsing was aborted; the message
        // Stop already wrote says why and must not be overwritten.
        if (status != XML_STATUS_OK && !callbacks.failed)
            callbacks.Stop(XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    parser.reset();

    // However the document ended, nothing of it stays open: a look left pending would turn
    // every look made afterwards, anywhere in the program, into the empty look.
    LLookDescriptor::ClearPendingLook();
    mCurrentLook = nullptr;
    mCurrentText = nullptr;
    mCollectingText = false;
    mInCreateParam = false;
    mText.clear();
    return status == XML_STATUS_OK && !callbacks.failed ? 0 : E_FAIL;
}

void XmlSkinStorageBackend::StartElement(const StringW& name, const Attributes& attributes)
{
    // The outermost element is passed over whatever its name, and its attributes are not looked
    // at.
    if (mSkipRootElement)
    {
        mSkipRootElement = false;
        return;
    }
    // Handled ahead of the mode test, so string and skins documents can both set the name. An
    // Application without a Name leaves it empty, even if the constructor was given one.
    if (name == u"Application")
    {
        mApplicationName = StringW();
        XmlSkin::ReadString(attributes, u"Name", mApplicationName);
        return;
    }
    if (mStringMode)
    {
        if (name == u"StringTable")
            StartStringTable(attributes);
        else if (name == u"String")
            StartString(attributes);
        else if (name == u"Locale")
            StartLocale(attributes);
        return;
    }

    using Handler = void (XmlSkinStorageBackend::*)(const Attributes&);
    // Names are matched exactly, and an element without a row is ignored. A null handler means the
    // element is either dealt with in the branches below or only groups others. Those branches are
    // reached only through a row here, so a new element needs one in either case.
    static const std::pair<const char16_t*, Handler> kHandlers[] = {
        {u"Skins", nullptr},
        {u"Skin", &XmlSkinStorageBackend::StartSkin},
        {u"FontLocale", nullptr},
        {u"FontXLat", &XmlSkinStorageBackend::StartFontXLat},
        {u"SubControl", &XmlSkinStorageBackend::StartSubControl},
        {u"CreateParamList", nullptr},
        {u"CreateParam", &XmlSkinStorageBackend::StartCreateParam},
        {u"LookList", &XmlSkinStorageBackend::StartLookList},
        {u"LookLists", nullptr},
        {u"Look", nullptr},
        {u"Looks", nullptr},
        {u"ClientPart", &XmlSkinStorageBackend::StartClientPart},
        {u"TextProperties", &XmlSkinStorageBackend::StartTextProperties},
        {u"NonClientParts", &XmlSkinStorageBackend::StartNonClientParts},
        {u"NonClientPart", &XmlSkinStorageBackend::StartNonClientPart},
        {u"Parts", nullptr},
        {u"Part", &XmlSkinStorageBackend::StartPart},
        {u"Colorizers", nullptr},
        {u"Colorizer", &XmlSkinStorageBackend::StartColorizer},
    };
    for (const auto& [element, handler] : kHandlers)
    {
        if (!(name == element))
            continue;
        if (handler)
            (this->*handler)(attributes);
        else if (name == u"FontLocale")
        {
            int32_t locale = 0;
            // An absent or unreadable LCID leaves the font locale from before in force.
            if (XmlSkin::ReadInteger(attributes, u"LCID", locale))
                mFontLocale = locale;
        }
        else if (name == u"CreateParamList")
            mCreateParams = LCreateParamTable::Create({});
        else if (name == u"LookLists")
            mCurrentControl = nullptr;
        else if (name == u"Look")
        {
            // One element name has two meanings: inside Looks it defines a look, elsewhere it is
            // an entry of a look list.
            if (mInLooks)
                StartLookDefinition(attributes);
            else
                StartLookListEntry(attributes);
        }
        else if (name == u"Looks")
            mInLooks = true;
        return;
    }
}

void XmlSkinStorageBackend::EndElement(const StringW& name)
{
    if (mStringMode)
    {
        EndLocaleText();
        return;
    }
    if (name == u"SubControl")
        EndSubControl();
    else if (name == u"Skin")
        EndSkin();
    else if (name == u"CreateParamList")
    {
        // The table started at the opening tag is handed over when complete. A list that closes
        // with no control current is attached to none.
        if (mCurrentControl)
            mCurrentControl->mCreateParams = mCreateParams;
    }
    else if (name == u"CreateParam")
        EndCreateParam();
    else if (name == u"Looks")
        mInLooks = false;
    else if (name == u"Look")
        EndLook();
    else if (name == u"NonClientParts")
        EndNonClientParts();
}

// Expat may deliver one run of text in several calls and does not null-terminate it, so the pieces
// are gathered by length in mText and converted later as a whole. Text elsewhere, such as the line
// breaks between elements, is dropped.
void XmlSkinStorageBackend::CharacterData(const char* text, int length)
{
    if ((mStringMode && mCollectingText && mCurrentText) || (!mStringMode && mInCreateParam && mCreateParams))
        mText.append(text, static_cast<size_t>(length));
}

// Emptying the buffer along with the conversion keeps one element's text out of the next.
StringW XmlSkinStorageBackend::TakeText()
{
    StringW text = FromUtf8(mText.data(), static_cast<int32_t>(mText.size()));
    mText.clear();
    return text;
}

// Text is appended to what the entry holds, so two Locale elements of one language under the same
// id are joined. The buffer is cleared even when there was nowhere to put the text.
void XmlSkinStorageBackend::EndLocaleText()
{
    // Any element's end closes the text, as a Locale holds nothing else.
    if (mCollectingText && mCurrentText && !mText.empty())
        *mCurrentText += TakeText();
    mText.clear();
    mCollectingText = false;
}

void XmlSkinStorageBackend::StartStringTable(const Attributes& attributes)
{
    StringW id;
    XmlSkin::ReadString(attributes, u"ID", id);
    // "class|skin"; further pieces do not count.
    std::u16string text(id.GetString());
    // For "Button|Dark|x" the first bar is at 6 and the second at 11, so the owner is "Button" and
    // the name the 4 characters "Dark". Without a second bar the count becomes huge and substr
    // runs to the end; without any bar the whole text is the owner and the name stays empty.
    size_t first = text.find(u'|');
    SkinKey key;
    key.owner = StringW(text.substr(0, first).c_str());
    if (first != std::u16string::npos)
        key.name = StringW(text.substr(first + 1, text.find(u'|', first + 1) - first - 1).c_str());
    // A key met before gets its existing table back, so a later element or document adds to it.
    // The map's reference keeps the table alive for the plain pointer in mCurrentStrings.
    RCPtr<LStringTable>& table = mStringTables[key];
    if (!table)
        table = new LStringTable(LStringTable::Entries());
    mCurrentStrings = table.Get();
}

// The id holds for the Locale elements that follow, until the next String. One of exactly the
// greatest length is accepted; a longer one throws and fails the document.
void XmlSkinStorageBackend::StartString(const Attributes& attributes)
{
    XmlSkin::ReadString(attributes, u"ID", mCurrentId);
    if (static_cast<uint32_t>(mCurrentId.GetLength()) > SkinLimits::kMaxStringIdLength)
        ThrowRuntimeError("string id longer than " + std::to_string(SkinLimits::kMaxStringIdLength) + " characters");
}

void XmlSkinStorageBackend::StartLocale(const Attributes& attributes)
{
    // A Locale outside a table, or without a language, has nowhere to put its text.
    const StringW* lcid = XmlSkin::Find(attributes, u"LCID");
    if (!mCurrentStrings || !lcid)
        return;
    // Stores the text of a Locale still open before mCurrentText moves to another entry; otherwise
    // it would land under the wrong language.
    EndLocaleText();
    mLanguage = XmlSkin::ParseLanguageId(lcid->ToNarrow().GetString());
    mCollectingText = true;
    // The lookup creates the entry and the language's text if they are new, so a Locale without
    // content leaves an empty text behind.
    LStringTable::Entry& entry = mCurrentStrings->entries[mCurrentId];
    mCurrentText = &entry.texts[mLanguage];
}

StringArrayT XmlSkinStorageBackend::GetImageFileNames() const
{
    StringArrayT names;
    for (const StringW& name : mImageFileNames)
        names.AddString(name);
    return names;
}

// An empty result means the name was refused or, with a skin source root, whatever JsonSkinReader
// returns. That root takes precedence over the source set by SetSource.
StringW XmlSkinStorageBackend::GetImagePath(const StringW& imageName) const
{
    if (!SkinUtils::IsSingleFileName(imageName))
        return StringW();
    if (SkinUtils::HasSkinSourceRoot())
        return JsonSkinReader::ResolveImagePath(SkinUtils::GetSkinSourceRoot(), imageName);
    if (mSource.StartsWith(StringW(kResourceMarker)))
        return mSource + imageName;
    // The names are lower-cased (they were written for file systems that ignore case): the
    // folder's file whose name matches ignoring case, else the name as it is.
    StringW folder =
        mSource.IsEmpty() || !EndsWithSeparator(mSource) ? mSource : mSource.Mid(0, mSource.GetLength() - 1);
    // The folder is listed on the first request and the list kept for later images. A failed
    // listing is kept as an empty one, so it is not tried again until SetSource or LoadSkins drops
    // it.
    if (!mSourceFiles)
    {
        mSourceFiles.emplace();
        if (folder.IsEmpty() || File::FindFiles(folder, StringW(u"*"), *mSourceFiles) < 0)
            mSourceFiles->Clear();
    }
    // The first match wins and is returned as listed, with the file's own spelling.
    for (uint32_t i = 0; i < mSourceFiles->GetCount(); ++i)
        if (File::GetFileName(*mSourceFiles->GetAt(i)).Compare(imageName, false) == 0)
            return *mSourceFiles->GetAt(i);
    // No file of that name was found, yet a path is returned, so a result that is not empty does
    // not prove that the file exists.
    return EndsWithSeparator(mSource) ? mSource + imageName : mSource + StringW(kSeparator) + imageName;
}

// Without a skin source root "Button.PNG" becomes "button.png", and GetImagePath, which ignores
// case in the folder, still finds the file. With a root the spelling is kept.
StringW XmlSkinStorageBackend::ImageFileName(const StringW& name) const
{
    if (!SkinUtils::IsSingleFileName(name))
        return StringW();
    return SkinUtils::HasSkinSourceRoot() ? name : name.ToLower();
}
}
