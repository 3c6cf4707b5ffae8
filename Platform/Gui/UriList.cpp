// The "text/uri-list" of a drag (RFC 2483) read for its local files.
#include "Platform/Gui/UriList.h"

#include "Platform/Text/TextConversion.h"
#include "Platform/Text/HexDigit.h"

namespace Platform
{
// Walks the list line by line, accepting LF or CRLF endings, and decodes each accepted path into
// bytes that are converted from UTF-8 only once the whole path has proved valid.
std::vector<std::u16string> LocalFileNamesOfUriList(const std::string& list)
{
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string path;
        if (line.rfind("file:///", 0) == 0)
            path = line.substr(7);
        else if (line.rfind("file://localhost/", 0) == 0)
            path = line.substr(16);
        else
            continue;
        std::string decoded;
        bool valid = true;
        for (size_t i = 0; i < path.size() && valid; ++i)
        {
            if (path[i] != '%')
            {
                valid = path[i] != '\0'; // a zero byte belongs in no URI, and would cut the name short
                decoded += path[i];
                continue;
            }
            // An escape needs two digits inside the path, so one cut off at the end gives -1 here
            // and the name is dropped.
            int high = i + 2 < path.size() ? HexDigit(path[i + 1]) : -1;
            int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
            // "%41" gives 4 and 1, so 4 * 16 + 1 = 65, the letter A; "%00" fails the second test.
            valid = low >= 0 && (high || low);
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (valid && !decoded.empty())
            names.push_back(Platform::Utf8ToUtf16(decoded.data(), decoded.size()));
    }
    return names;
}

}
