// The application's per-user profile: blocks of bytes in the user's own registry store.
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Gui/Mfc/WinApp.h"
#include "Platform/Registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Blocks are written through the application object and read back through a helper that owns the
// returned buffer and copies it into a vector. The tests also go to the registry directly, once to
// check the key path and type behind an entry, once to plant a value of another type. A write made
// before SetRegistryKey is expected to fail.
std::vector<BYTE> Read(CWinApp& app, LPCWSTR section, LPCWSTR entry, BOOL* found)
{
    BYTE* data = nullptr;
    // Starts nonzero so that a lookup that finds nothing has to set the size to 0 itself for the
    // result to be empty.
    UINT bytes = 7;
    *found = app.GetProfileBinary(section, entry, &data, &bytes);
    // The caller owns the buffer, an array from new[]. Taking it before the copy frees it even if
    // the vector throws.
    std::unique_ptr<BYTE[]> owned(data);
    return std::vector<BYTE>(data, data + bytes);
}
}

TEST(MfcProfile, BlocksLiveUnderTheCompanyAndApplicationInTheUsersOwnStore)
{
    CWinApp app(u"Panel");
    app.SetRegistryKey(u"Maker");
    std::vector<BYTE> block(44);
    // The largest value is 43 * 5 = 215, which fits a byte, so all 44 bytes differ.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 5);
    ASSERT_TRUE(app.WriteProfileBinary(u"Panel", u"WP", block.data(), static_cast<UINT>(block.size())));

    BOOL found = FALSE;
    EXPECT_EQ(Read(app, u"Panel", u"WP", &found), block);
    EXPECT_TRUE(found);
    EXPECT_TRUE(std::filesystem::exists(Platform::UserStateFolder() + "/registry.db"));

    HKEY key = nullptr;
    // The path is company, application, then section; the last two are both "Panel" here.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\Panel\\Panel", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // With no data buffer the query gives just the type and size.
    EXPECT_EQ(RegQueryValueExW(key, u"WP", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 44u);
    RegCloseKey(key);

    // An empty block is a block: found, with no bytes.
    ASSERT_TRUE(app.WriteProfileBinary(u"Panel", u"Empty", nullptr, 0));
    EXPECT_TRUE(Read(app, u"Panel", u"Empty", &found).empty());
    EXPECT_TRUE(found);
}

TEST(MfcProfile, MissingEntriesOtherTypesAndNoRegistryKeyFindNothing)
{
    CWinApp app(u"Editor");
    BYTE byte = 1;
    BOOL found = TRUE;
    EXPECT_FALSE(app.WriteProfileBinary(u"Editor", u"WP", &byte, 1)); // no registry key chosen
    EXPECT_TRUE(Read(app, u"Editor", u"WP", &found).empty());
    EXPECT_FALSE(found);

    app.SetRegistryKey(u"Maker");
    EXPECT_TRUE(Read(app, u"Editor", u"WP", &found).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(Read(app, u"Other", u"WP", &found).empty());
    EXPECT_FALSE(found);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\Editor\\Editor", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // This value does exist in the section read below, so only its type can make the lookup fail.
    DWORD number = 3;
    ASSERT_EQ(RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(Read(app, u"Editor", u"Number", &found).empty());
    EXPECT_FALSE(found);
}
