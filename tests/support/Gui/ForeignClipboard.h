#pragma once
// Another program's side of the X clipboard, for tests: X clients of their own on the test's
// display that copy text (served by a thread until another client takes the selection or the
// object goes), empty the clipboard, and read what its owner offers.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport::Gui
{
class ForeignClipboard
{
public:
    ForeignClipboard();
    ~ForeignClipboard();
    ForeignClipboard(const ForeignClipboard&) = delete;
    ForeignClipboard& operator=(const ForeignClipboard&) = delete;

    // Takes the CLIPBOARD selection and offers the text as UTF8_STRING and STRING; false when
    // the selection could not be taken.
    bool Copy(const std::string& utf8);
    // The selection without owner, as a program that clears the clipboard leaves it.
    void Empty();
    // The owner's answer for the target; false when it refuses or does not answer in time.
    bool Read(const std::string& target, std::string& bytes);
    // The names of the targets the owner lists.
    std::vector<std::string> Targets();

private:
    void StopServing();
    // The reading client's connection, opened on first use (the test's display exists by then).
    void* Connection();

    void* mDisplay = nullptr; // the reading client's
    std::thread mServer;
    std::atomic<bool> mStop{false};
};
}
