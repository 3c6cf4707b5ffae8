// The library that the linked build of the trust stub loads from its run path.
extern "C" __attribute__((visibility("default"))) const char* TrustStubLibrary()
{
    return "its library";
}
