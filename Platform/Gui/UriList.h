#pragma once
// The local files of a URI list as another program hands it over in a drag: "file://" URIs with
// an empty or "localhost" host, percent-decoded to full names; comments, other schemes, empty
// names, escaped zero bytes and malformed escapes are skipped.
#include <string>
#include <vector>

namespace Platform
{
std::vector<std::u16string> LocalFileNamesOfUriList(const std::string& list);
}
