#pragma once
// Inside the clipboard substitute: the X CLIPBOARD selection, served by a thread of its own on
// a connection of its own, so that other programs get our text whatever the GUI thread does.
// Every X request runs on that thread; the calls below hand it their work and wait.
#include <cstdint>
#include <functional>
#include <string>

namespace Platform::Gui::ClipboardSelection
{
// What the process offers while it owns the selection; asked on the selection's thread.
struct Offer
{
    bool Text = false;
    std::string Utf8;
    bool Private = false; // a private format, announced and never rendered
};

// What another program's selection offers.
struct ForeignOffer
{
    bool Text = false;
    bool Private = false;
};

struct Hooks
{
    std::function<Offer()> CurrentOffer;
    // Another program took the selection from us (called on the selection's thread).
    std::function<void()> Lost;
};

// Starts the thread on the display (empty: DISPLAY) the first time; false when no display can
// be opened. Later calls keep the first hooks and display.
bool Start(const std::string& displayName, Hooks hooks);
// Takes the selection; false when the server gave it to someone else.
bool Own();
// Takes in what the server has sent so far: the number of owner changes by other programs
// since the last call.
uint32_t TakeForeignChanges();
// The targets of another program's selection; nothing while we own it or nobody does.
ForeignOffer QueryForeign();
// Another program's text as UTF-8; false when it has none or does not answer in time.
bool ReadForeignText(std::string& utf8);
}
