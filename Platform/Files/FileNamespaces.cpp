#include "Platform/Files/FileNamespaces.h"

#include <mutex>
#include <vector>

namespace Platform
{
namespace
{
struct Namespaces
{
    std::mutex lock;
    std::vector<FileNamespace> claimed;
};

// Built on first use: libraries claim their namespaces from static initialisers, whose order
// across libraries is not fixed.
Namespaces& AllNamespaces()
{
    static Namespaces namespaces;
    return namespaces;
}
}

void ClaimFileNamespace(const FileNamespace& space)
{
    Namespaces& all = AllNamespaces();
    std::lock_guard<std::mutex> hold(all.lock);
    all.claimed.push_back(space);
}

const FileNamespace* FindFileNamespace(LPCWSTR name)
{
    Namespaces& all = AllNamespaces();
    std::lock_guard<std::mutex> hold(all.lock);
    for (const FileNamespace& space : all.claimed)
        if (space.Owns(name))
            return &space;
    return nullptr;
}
}
