/*
 * Passes each settings call unchanged to a CIniFileManagerProxy made by the constructor, and hands
 * back its result codes and outputs as they are. No check is added on the way, so handles, keys
 * and indexes are judged by the backend. A handle belongs to the backend that issued it and must
 * be used with the same manager object.
 */
#include "ZIZizuzorir/Application/Settings/LIniFileManager.h"

#include "ZIZizuzorir/Application/Settings/IniFileManagerProxy.h"

namespace VX
{
// The backend exists from construction on, so the methods use mBackend without a null test and do
// not depend on OnCreated having run.
LIniFileManager::LIniFileManager() : mBackend(std::make_unique<CIniFileManagerProxy>()) {}

// A write that fails while the backend is destroyed cannot be reported; use SaveFile or CloseFile
// beforehand where the result matters.
LIniFileManager::~LIniFileManager() = default;

int32_t LIniFileManager::OnCreated(int32_t unused)
{
    return mBackend->OnCreated(unused);
}

// The backend itself stays, so OpenFile can be used again afterwards, but the handles given out
// earlier are finished.
int32_t LIniFileManager::CloseAll()
{
    return mBackend->CloseAll();
}

int32_t LIniFileManager::OpenFile(const StringW& path, const StringW& section, const StringW& application,
                                  IniFileHandle& document)
{
    return mBackend->OpenFile(path, section, application, document);
}

int32_t LIniFileManager::SaveFile(IniFileHandle document)
{
    return mBackend->SaveFile(document);
}

bool LIniFileManager::HasKey(IniFileHandle document, const StringW& key)
{
    return mBackend->HasKey(document, key);
}

int32_t LIniFileManager::CloseFile(IniFileHandle document, bool save)
{
    return mBackend->CloseFile(document, save);
}

// With result -3 the backend leaves value untouched and does not store the default, so callers
// should initialise it or test the result.
int32_t LIniFileManager::GetInt(IniFileHandle document, const StringW& key, int32_t defaultValue, int32_t& value)
{
    return mBackend->GetInt(document, key, defaultValue, value);
}

// Like the other setters, this changes the tree in memory; the file is written on a save or a
// close.
int32_t LIniFileManager::SetInt(IniFileHandle document, const StringW& key, int32_t value)
{
    return mBackend->SetInt(document, key, value);
}

int32_t LIniFileManager::GetString(IniFileHandle document, const StringW& key, const StringW& defaultValue,
                                   StringW& value)
{
    return mBackend->GetString(document, key, defaultValue, value);
}

int32_t LIniFileManager::SetString(IniFileHandle document, const StringW& key, const StringW& value)
{
    return mBackend->SetString(document, key, value);
}

int32_t LIniFileManager::GetChildCount(IniFileHandle document, const StringW& key, int32_t& count)
{
    return mBackend->GetChildCount(document, key, count);
}

int32_t LIniFileManager::GetChildKey(IniFileHandle document, const StringW& key, int32_t index, StringW& childKey)
{
    return mBackend->GetChildKey(document, key, index, childKey);
}

int32_t LIniFileManager::GetArrayCount(IniFileHandle document, const StringW& key, int32_t& count)
{
    return mBackend->GetArrayCount(document, key, count);
}

int32_t LIniFileManager::SetArrayCount(IniFileHandle document, const StringW& key, int32_t count)
{
    return mBackend->SetArrayCount(document, key, count);
}

int32_t LIniFileManager::GetArrayString(IniFileHandle document, const StringW& key, int32_t index, StringW& value)
{
    return mBackend->GetArrayString(document, key, index, value);
}

int32_t LIniFileManager::SetArrayString(IniFileHandle document, const StringW& key, int32_t index, const StringW& value)
{
    return mBackend->SetArrayString(document, key, index, value);
}

int32_t LIniFileManager::RemoveArrayItem(IniFileHandle document, const StringW& key, int32_t index)
{
    return mBackend->RemoveArrayItem(document, key, index);
}
}
