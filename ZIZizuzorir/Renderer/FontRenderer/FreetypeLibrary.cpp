#include "ZIZizuzorir/Renderer/FontRenderer/FreetypeLibrary.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"

#include <cstdint>
#include <mutex>

namespace VX
{
namespace
{
// The cache's limits: faces open at once, scaled sizes, and bytes of cached data.
constexpr FT_UInt kMaxFaces = 8;
constexpr FT_UInt kMaxSizes = 16;
constexpr FT_ULong kMaxBytes = 4 * 1024 * 1024;
constexpr FT_UInt kDotsPerInch = 96;

std::mutex gSharedLock;
std::weak_ptr<LFreetypeLibrary> gShared;

// Face ids are file ids moved up by one, so that file id 0 is not a null face id.
FTC_FaceID ToFaceID(int32_t fileID)
{
    return reinterpret_cast<FTC_FaceID>(static_cast<intptr_t>(fileID) + 1);
}

int32_t ToFileID(FTC_FaceID faceID)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(faceID) - 1);
}
}

std::shared_ptr<LFreetypeLibrary> LFreetypeLibrary::Acquire()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    std::shared_ptr<LFreetypeLibrary> shared = gShared.lock();
    if (!shared)
    {
        shared.reset(new LFreetypeLibrary());
        gShared = shared;
    }
    return shared;
}

LFreetypeLibrary::LFreetypeLibrary()
{
    mFontFiles.ScanFontFolder();
    if (FT_Init_FreeType(&mLibrary) != 0)
    {
        mLibrary = nullptr;
        return;
    }
    if (FTC_Manager_New(mLibrary, kMaxFaces, kMaxSizes, kMaxBytes, &LFreetypeLibrary::RequestFace, this, &mManager) !=
        0)
        mManager = nullptr;
}

LFreetypeLibrary::~LFreetypeLibrary()
{
    if (mManager)
        FTC_Manager_Done(mManager);
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}

FT_Error LFreetypeLibrary::RequestFace(FTC_FaceID faceID, FT_Library library, FT_Pointer self, FT_Face* face)
{
    SFontFile file = static_cast<LFreetypeLibrary*>(self)->mFontFiles.GetFilePath(ToFileID(faceID));
    if (file.mPath.IsEmpty())
        return FT_Err_Cannot_Open_Resource;
    // The font folders may be anyone's: a FIFO put in a file's place must not hold the renderer.
    Platform::FileDescriptor opened(Platform::OpenReadableFile(file.mPath.ToNarrow().GetString()));
    if (!opened)
        return FT_Err_Cannot_Open_Resource;
    return FT_New_Face(library, Platform::OpenFilePath(opened.Get()).c_str(), file.mFaceIndex, face);
}

FT_Size LFreetypeLibrary::LookupSize(const ConstRCPtr<LFont>& font)
{
    if (!mManager || !font)
        return nullptr;
    // 26.6 points; a size that is no positive number of points makes no face.
    float points = font->GetSize() * 64;
    if (!(points >= 1 && points <= float(INT32_MAX / 2)))
        return nullptr;
    int32_t fileID = mFontFiles.GetFileID(font);
    if (fileID < 0)
        return nullptr;
    FTC_ScalerRec scaler = {};
    scaler.face_id = ToFaceID(fileID);
    scaler.width = 0;
    scaler.height = static_cast<FT_UInt>(points);
    scaler.pixel = 0;
    scaler.x_res = kDotsPerInch;
    scaler.y_res = kDotsPerInch;
    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(mManager, &scaler, &size) != 0)
        return nullptr;
    return size;
}
}
