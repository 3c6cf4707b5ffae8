// The local files of a dragged URI list.
#include "Platform/Gui/UriList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(UriList, LocalFilesArePercentDecodedAndTheRestSkipped)
{
    struct Case
    {
        std::string list;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"file:///tmp/take%20one.wav\r\nfile://localhost/a/b\r\n", {u"/tmp/take one.wav", u"/a/b"}},
        {"# comment\nhttp://host/x\nfile://otherhost/x\nfile:/x\n", {}},
        {"file:///%C3%A9\n", {u"/\u00E9"}},
        {"file:///a%00b\nfile:///bad%zz\nfile:///end%4\nfile:///ok", {u"/ok"}},
        {"", {}},
        // A zero byte written out would end the name early wherever it is used as a C string.
        {std::string("file:///a\0b\nfile:///ok", 22), {u"/ok"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.list);
        EXPECT_EQ(Platform::LocalFileNamesOfUriList(test.list), test.names);
    }
}
}
