/*
 * Keeps one process-wide root folder, composes the fixed skin folders from it, and picks the skin
 * file whose name suffixes fit a wanted list best. Each folder getter joins onto the root at the
 * time of the call, so a changed root shows at the next call. A file name is split by
 * ParseSkinFileName, its suffixes are turned into a number by SkinSuffixes, and BestSkinFile keeps
 * the highest. FindBestSkinFile lists the folders on each search, while SkinFileList lists them
 * once and answers many searches from a map; both must choose the same file.
 */
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <filesystem>

namespace VX::SkinUtils
{
namespace
{
const char16_t kSkinExtension[] = u".skn";
const char16_t kSuffixSeparator[] = u"--";
const char16_t kSuffixListSeparator = u'_';
// Suffixes past these do not count in a score, which is a 64-bit set of bits.
constexpr int32_t kScoredSuffixes = 63;

StringW& Root()
{
    // Built on first use, so the root can be set or read from another file's static initializer
    // whatever the order of construction.
    static StringW root;
    return root;
}

StringW Join(const StringW& folder, const StringW& name)
{
    // An empty folder gives an empty path, which passes unchanged through nested joins. Without
    // this test a missing root would turn "Images" into "/Images", a real place on the disk.
    if (folder.IsEmpty())
        return StringW();
    StringW path(folder);
    path += StringW(u"/");
    path += name;
    return path;
}

StringW UnderRoot(const char16_t* folder)
{
    return Join(Root(), StringW(folder));
}

StringW Shared(const char16_t* folder)
{
    return Join(UnderRoot(u"SharedComponents"), StringW(folder));
}

// folder/<name><extension> when the name is one component and the file exists.
StringW FindFileIn(const StringW& folder, const StringW& name, const char16_t* extension)
{
    // The name is tested before it is joined, so that a name such as "../x" cannot lead out of the
    // folder.
    if (folder.IsEmpty() || !IsSingleFileName(name))
        return StringW();
    StringW path = Join(folder, name);
    path += StringW(extension);
    return File::Exists(path) ? path : StringW();
}

// Whether a skin name can have skin files: one file-name component without "--".
bool IsSkinFileName(const StringW& skinName)
{
    // ParseSkinFileName cuts at the first "--", so a skin name holding one could not be told from
    // a name with suffixes.
    return IsSingleFileName(skinName) && skinName.Find(StringW(kSuffixSeparator)) < 0;
}

// The best file of those offered, in the order offered.
class BestSkinFile
{
public:
    explicit BestSkinFile(const SkinSuffixes& suffixes) : mSuffixes(suffixes), mFullScore(suffixes.FullScore()) {}

    // Weighs a file; true once one has the full score, which no later file can beat.
    bool Offer(const StringW& path, const StringArrayT& fileSuffixes)
    {
        const int64_t score = mSuffixes.Score(fileSuffixes);
        // Strictly greater, so the first of equal files stays. Starting from -1 keeps out refused
        // files, which score -1, but lets in a file without suffixes, which scores 0.
        if (score > mScore)
        {
            mScore = score;
            mPath = path;
        }
        // With an empty suffix list the full score is 0, so the first plain "<name>.skn" already
        // ends the search.
        return mScore == mFullScore;
    }
    const StringW& GetPath() const { return mPath; }

private:
    // Held by reference: the suffixes must outlive this object.
    const SkinSuffixes& mSuffixes;
    const int64_t mFullScore;
    int64_t mScore = -1;
    StringW mPath;
};
}

SkinSuffixes::SkinSuffixes(const StringArrayT& suffixes)
{
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i)
        if (!suffixes.GetAt(i)->IsEmpty())
        {
            // The count is read before the suffix is added, so it is the suffix's own index.
            // emplace leaves an existing key alone, so a repeated suffix keeps its first place:
            // for Red, red, Large the map holds red at 0 and large at 2.
            mPlaces.emplace(suffixes.GetAt(i)->ToLower(), mList.GetCount());
            mList.AddString(*suffixes.GetAt(i));
        }
}

int64_t SkinSuffixes::Score(const StringArrayT& fileSuffixes) const
{
    if (fileSuffixes.GetCount() > mList.GetCount())
        return -1;
    // For the list Red, Large, Flat this is 3: a file with Red scores binary 100 = 4 and one with
    // Large and Flat 011 = 3, so Red alone wins.
    const int32_t scored = std::min<int32_t>(static_cast<int32_t>(mList.GetCount()), kScoredSuffixes);
    int64_t score = 0;
    for (uint32_t i = 0; i < fileSuffixes.GetCount(); ++i)
    {
        auto place = mPlaces.find(fileSuffixes.GetAt(i)->ToLower());
        // One unknown suffix refuses the whole file. An empty suffix, as "Main--.skn" yields, is
        // refused here too, since the constructor stores none.
        if (place == mPlaces.end())
            return -1;
        // A suffix past the scored places is accepted but adds nothing. The bits are joined by
        // "or", so a suffix repeated in the file name counts once.
        if (static_cast<int32_t>(place->second) < scored)
            score |= int64_t(1) << (scored - 1 - static_cast<int32_t>(place->second));
    }
    return score;
}

int64_t SkinSuffixes::FullScore() const
{
    const int32_t scored = std::min<int32_t>(static_cast<int32_t>(mList.GetCount()), kScoredSuffixes);
    // The shift is unsigned because 63 places need bit 63 before the subtraction, which a signed
    // value cannot hold. Three places give 8 - 1 = 7, none give 0.
    return static_cast<int64_t>((uint64_t(1) << scored) - 1);
}

StringW FindBestSkinFile(const StringW& skinName, StringArrayT& suffixes, const StringArrayT& folders)
{
    // Backwards, so that a removal does not shift the items still to be looked at. This runs
    // before the name is tested, so the caller's list loses its empty suffixes even when the name
    // is refused.
    for (uint32_t i = suffixes.GetCount(); i-- > 0;)
    {
        StringW removed;
        if (suffixes.GetAt(i)->IsEmpty())
            suffixes.RemoveItem(i, removed);
    }
    if (!IsSkinFileName(skinName))
        return StringW();
    const SkinSuffixes ready(suffixes);
    BestSkinFile best(ready);
    for (uint32_t f = 0; f < folders.GetCount(); ++f)
    {
        StringArrayT files;
        File::FindFiles(*folders.GetAt(f), StringW(u"*.skn"), files);
        for (uint32_t i = 0; i < files.GetCount(); ++i)
        {
            const StringW& path = *files.GetAt(i);
            StringArrayT fileSuffixes;
            if (!IsFileOfSkin(path, skinName, fileSuffixes))
                continue;
            if (best.Offer(path, fileSuffixes))
                return best.GetPath();
        }
    }
    return best.GetPath();
}

void SetSkinSourceRoot(const StringW& folder)
{
    if (folder.IsEmpty())
    {
        Root() = StringW();
        return;
    }
    StringA narrow(folder.GetString());
    // The working folder is read now, so changing it later does not move the root. The normal form
    // is worked out on the text alone: from "/work", "skins/../art" becomes "/work/art" whether or
    // not the folders exist.
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(narrow.GetString()));
    Root() = StringW(absolute.lexically_normal().string().c_str());
}

StringW GetSkinSourceRoot()
{
    return Root();
}

bool HasSkinSourceRoot()
{
    return !Root().IsEmpty();
}

StringW GetImagesFolder()
{
    return UnderRoot(u"Images");
}

StringW GetAppSkinsFolder()
{
    return UnderRoot(u"AppSkins");
}

StringW GetGeneratedCodeFolder()
{
    return UnderRoot(u"GeneratedCode");
}

StringW GetSharedImagesFolder()
{
    return Shared(u"Images");
}

StringW GetSharedLooksFolder()
{
    return Shared(u"Looks");
}

StringW GetSharedNonClientListsFolder()
{
    return Shared(u"NonClientLists");
}

StringW GetSharedSkinsFolder()
{
    return Shared(u"Skins");
}

StringW GetSharedPartsFolder()
{
    return Shared(u"Parts");
}

StringW FindSharedLookFile(const StringW& name)
{
    return FindFileIn(GetSharedLooksFolder(), name, u".lkd");
}

StringW FindSharedNonClientListFile(const StringW& name)
{
    return FindFileIn(GetSharedNonClientListsFolder(), name, u".ncl");
}

StringW FindSharedPartFile(const StringW& name)
{
    return FindFileIn(GetSharedPartsFolder(), name, u".vpt");
}

SkinFileList::SkinFileList(const StringArrayT& folders)
{
    // Each file is stored with its suffixes already split, so FindBest has only to look up the
    // name and score.
    const StringW separator(kSuffixSeparator);
    for (uint32_t f = 0; f < folders.GetCount(); ++f)
    {
        StringArrayT files;
        File::FindFiles(*folders.GetAt(f), StringW(u"*.skn"), files);
        for (uint32_t i = 0; i < files.GetCount(); ++i)
        {
            const StringW& path = *files.GetAt(i);
            SkinFile file{path, StringArrayT()};
            StringW skinName;
            if (ParseSkinFileName(path, skinName, file.suffixes) != 0)
                continue;
            // The skin names the file stands for: the name before ".skn" when it holds no
            // "--"; else the name before its first "--", and that with one "-" more when a
            // third follows ("A---B.skn" stands for the skins "A" and "A-", its suffixes read
            // as "-B" for both).
            const StringW fileName = File::GetFileName(path);
            const int32_t first = fileName.Find(separator);
            if (first < 0)
                mFiles[skinName.ToLower()].push_back(file);
            else
            {
                mFiles[fileName.Mid(0, first).ToLower()].push_back(file);
                // With "A---B.skn" the first "--" is at 1 and the two characters from 2 are "--"
                // again, so the file also goes under "a-". Two keys are enough: any longer name
                // would itself hold "--", which IsSkinFileName refuses.
                if (fileName.Mid(first + 1, 2) == separator)
                    mFiles[fileName.Mid(0, first + 1).ToLower()].push_back(file);
            }
        }
    }
}

SkinFileList SkinFileList::OfClass(const StringW& className)
{
    StringArrayT folders;
    if (IsSingleFileName(className))
    {
        // The application's folder comes first, so its file wins over a shared one of equal score.
        // Without a root, Join gives the empty text and no folder is added.
        for (const StringW& parent : {GetAppSkinsFolder(), GetSharedSkinsFolder()})
        {
            StringW folder = Join(parent, className);
            if (!folder.IsEmpty() && File::FolderExists(folder))
                folders.AddString(folder);
        }
    }
    return SkinFileList(folders);
}

StringW SkinFileList::FindBest(const StringW& skinName, const SkinSuffixes& suffixes) const
{
    if (!IsSkinFileName(skinName))
        return StringW();
    auto files = mFiles.find(skinName.ToLower());
    if (files == mFiles.end())
        return StringW();
    BestSkinFile best(suffixes);
    for (const SkinFile& file : files->second)
        if (best.Offer(file.path, file.suffixes))
            break;
    return best.GetPath();
}

bool IsFileOfSkin(const StringW& path, const StringW& skinName, StringArrayT& suffixes)
{
    suffixes.SetCount(0);
    const StringW fileName = File::GetFileName(path);
    const int32_t length = skinName.GetLength();
    const StringW rest = fileName.Mid(length);
    StringW name;
    // The part after the skin name must be the extension or start with "--"; otherwise "Button"
    // would also claim "ButtonBar.skn", whose rest is "Bar.skn". The parsed name is not compared,
    // because for "Knob---Large.skn" it is "Knob" even when the skin asked for is "Knob-".
    if (!IsSkinFileName(skinName) || fileName.Mid(0, length).Compare(skinName, false) != 0 ||
        !(rest == kSkinExtension || rest.Mid(0, 2) == kSuffixSeparator) || ParseSkinFileName(path, name, suffixes) != 0)
    {
        suffixes.SetCount(0);
        return false;
    }
    return true;
}

HRESULT ParseSkinFileName(const StringW& path, StringW& skinName, StringArrayT& suffixes)
{
    skinName = StringW();
    suffixes.SetCount(0);
    StringW fileName = File::GetFileName(path);
    int32_t extensionLength = StringW(kSkinExtension).GetLength();
    if (!(fileName.Right(extensionLength) == kSkinExtension))
        return E_INVALIDARG;
    StringW text = fileName.Mid(0, fileName.GetLength() - extensionLength);
    if (text.IsEmpty())
        return E_INVALIDARG;
    int32_t separator = text.Find(StringW(kSuffixSeparator));
    if (separator < 0)
    {
        skinName = text;
        return 0;
    }
    if (separator == 0)
        return E_INVALIDARG;
    skinName = text.Mid(0, separator);
    text = text.Mid(separator + StringW(kSuffixSeparator).GetLength());
    // The loop ends when no "_" is left or the rest starts with one, and the rest becomes the last
    // suffix whole: "Red__Large" gives "Red" and "_Large". A trailing "_", as in "Red_", leaves an
    // empty last suffix, which Score refuses.
    for (int32_t next = text.Find(StringW(kSuffixListSeparator)); next > 0;
         next = text.Find(StringW(kSuffixListSeparator)))
    {
        suffixes.AddString(text.Mid(0, next));
        text = text.Mid(next + 1);
    }
    suffixes.AddString(text);
    return 0;
}

bool IsSingleFileName(const StringW& name)
{
    // These two would name the folder itself or its parent, not something inside it.
    if (name.IsEmpty() || name == u"." || name == u"..")
        return false;
    int32_t length = 0;
    for (const WCHAR* c = name.GetString(); *c != 0; ++c, ++length)
    {
        if (*c == u'/' || *c == u'\\' || *c == u':')
            return false;
    }
    // A zero inside the text ends the characters before its length.
    return length == name.GetLength();
}
}
