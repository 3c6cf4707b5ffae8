// libFuzzer entry point: the reading of an ELF file's dynamic section for the libraries it
// needs and its run paths, as the trust check reads each program and library.
#include "Platform/Access/LibraryNeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::LibraryNeeds needs;
    Platform::ReadLibraryNeeds(data, size, &needs);
    return 0;
}
