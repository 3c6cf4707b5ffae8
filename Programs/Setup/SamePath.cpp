/*
 * Compares two paths by text, then by file identity, then by normalized spelling, stopping at the
 * first test that can decide.
 */
#include "Programs/Setup/SamePath.h"

#include <filesystem>
#include <sys/stat.h>

namespace Installation
{
bool SamePath(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first, second;
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // "/opt/./a/" and "/opt/b/../a" both become "/opt/a"; the length check keeps "/" itself.
    const auto normal = [](const std::string& path) {
        std::string text = std::filesystem::path(path).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    };
    return normal(a) == normal(b);
}
}
