/*
 * Turns KEY=VALUE text into settings, and a pedal's status back into text. Identity options are
 * written into a PedalIdentity, from which a pedal is later built; the rest go to a running pedal
 * through its public setters, which take its lock themselves. The helpers accept a value whole or
 * refuse it, and the pedal can still turn down a well-formed number, such as a rate it does not
 * support. The error text also carries control flow: an empty one from the identity function means
 * that the option is for the other function to judge.
 */
#include "Simulator/PedalOptions.h"

#include <charconv>
#include <sstream>

namespace
{
// Cuts at the first '=', so a value may itself contain one. The key must not be empty ("=5" is
// refused) but the value may be: "rate=" splits into "rate" and "", and the value parsers then
// refuse the empty text.
bool Split(const std::string& option, std::string* key, std::string* value)
{
    size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    *key = option.substr(0, equals);
    *value = option.substr(equals + 1);
    return true;
}

// The type of *value sets the range: from_chars reports a number that does not fit instead of
// wrapping it, so "1FF" in base 16 is refused for a UCHAR. It takes no leading space, '+' or "0x",
// and a minus sign just for signed types.
template <typename T>
bool ParseNumber(const std::string& text, T* value, int base = 10)
{
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, *value, base);
    // The end check refuses trailing text: "48000Hz" stops at 'H'. By then *value already holds
    // 48000, so callers must not use it unless the answer is true.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ParseSwitch(const std::string& text, bool* on)
{
    if (text == "on" || text == "1")
        *on = true;
    else if (text == "off" || text == "0")
        *on = false;
    else
        return false;
    return true;
}

// "EP:REST" with EP in hexadecimal.
bool ParseEndpoint(const std::string& text, UCHAR* endpoint, std::string* rest)
{
    // Cuts at the first colon, so the rest may hold more fields: "82:5:-1" gives endpoint 0x82 and
    // the rest "5:-1", which the resize option cuts again.
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    *rest = text.substr(colon + 1);
    return ParseNumber(text.substr(0, colon), endpoint, 16);
}

// Two digits make one byte: "09903C7F" gives 09 90 3C 7F. Bytes before a bad pair stay in the
// vector, so on false the caller must discard it.
bool ParseHexBytes(const std::string& text, std::vector<UCHAR>* bytes)
{
    if (text.empty() || text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        UCHAR byte;
        if (!ParseNumber(text.substr(i, 2), &byte, 16))
            return false;
        bytes->push_back(byte);
    }
    return true;
}

// A descriptor field of `bits` bits, read whole.
bool ParseField(const std::string& text, int bits, int* field)
{
    ULONG value;
    // The shift leaves something just when the value needs more bits than the field has: with 8
    // bits, 255 >> 8 is 0 and passes, while 256 >> 8 is 1 and is refused.
    if (!ParseNumber(text, &value) || value >> bits)
        return false;
    *field = static_cast<int>(value);
    return true;
}

// This list and the branches of ApplyPedalIdentityOption must stay in step. A key missing here
// never reaches its branch, and one listed without a branch would be taken for the last one,
// external-clock.
bool IsIdentityKey(const std::string& key)
{
    static const char* const keys[] = {"speed",   "selector", "external-clock", "packet-size",  "channels",
                                       "subslot", "interval", "clock",          "control-block"};
    for (const char* known : keys)
        if (key == known)
            return true;
    return false;
}
}

bool ApplyPedalIdentityOption(const std::string& option, PedalIdentity* identity, std::string* error)
{
    // Cleared first because the caller tells "not an identity option" from "bad value" by the
    // error being empty. Text without a usable '=' also leaves it empty, and ApplyPedalOption then
    // words the complaint.
    error->clear();
    std::string key, value;
    if (!Split(option, &key, &value) || !IsIdentityKey(key))
        return false;
    bool ok = true;
    PedalDescriptorFaults& faults = identity->Faults;
    if (key == "packet-size")
        ok = ParseField(value, 16, &faults.PacketBytes);
    else if (key == "channels")
        ok = ParseField(value, 8, &faults.Channels);
    else if (key == "subslot")
        ok = ParseField(value, 8, &faults.SubslotBytes);
    else if (key == "interval")
        ok = ParseField(value, 8, &faults.Interval);
    else if (key == "control-block")
        ok = ParseField(value, 16, &faults.ControlBlock);
    else if (key == "clock")
    {
        ok = value == "programmable" || value == "fixed" || value == "none";
        if (ok)
            faults.Clock = value == "fixed"  ? PedalClock::Fixed
                           : value == "none" ? PedalClock::None
                                             : PedalClock::Programmable;
    }
    else if (key == "speed")
    {
        ok = value == "high" || value == "full";
        identity->HighSpeed = value == "high";
    }
    else if (key == "selector")
    {
        ok = ParseSwitch(value, &identity->ClockSelector);
    }
    else
    {
        // The one identity key left at this point is external-clock.
        ok = ParseSwitch(value, &identity->ExternalClock);
    }
    if (!ok)
        *error = "bad value in " + option;
    return ok;
}

bool ApplyPedalOption(SimulatedPedal& pedal, const std::string& option, std::string* error)
{
    std::string key, value, rest;
    bool on = false;
    bool ok = false;
    UCHAR endpoint = 0;
    if (!Split(option, &key, &value))
    {
        *error = "not an option: " + option;
        return false;
    }
    if (key == "rate")
    {
        ULONG rate;
        // The order of the && matters: rate has no value until the parse succeeds, so the pedal
        // must not be asked before that.
        ok = ParseNumber(value, &rate) && pedal.SetSampleRate(rate);
    }
    else if (key == "ppm")
    {
        LONG ppm;
        ok = ParseNumber(value, &ppm) && pedal.SetClockDeviation(ppm);
    }
    else if (key == "ranges")
    {
        ok = value == "all" || value == "single";
        if (ok)
            pedal.SetSingleRange(value == "single");
    }
    else if (key == "clock-valid" && (ok = ParseSwitch(value, &on)))
    {
        pedal.SetClockValid(on);
    }
    else if (key == "external-rate")
    {
        ULONG rate;
        ok = ParseNumber(value, &rate) && pedal.SetExternalRate(rate);
    }
    else if (key == "external-valid" && (ok = ParseSwitch(value, &on)))
    {
        pedal.SetExternalClockValid(on);
    }
    else if (key == "loop" && (ok = ParseSwitch(value, &on)))
    {
        pedal.SetLoopback(on);
    }
    else if (key == "midi-echo" && (ok = ParseSwitch(value, &on)))
    {
        pedal.SetMidiEcho(on);
    }
    else if (key == "midi-in")
    {
        std::vector<UCHAR> packets;
        // A USB-MIDI event packet has 4 bytes, so the text must have a multiple of 8 digits.
        ok = ParseHexBytes(value, &packets) && packets.size() % 4 == 0;
        if (ok)
            pedal.InjectMidi(packets.data(), static_cast<ULONG>(packets.size()));
    }
    else if (key == "short-descriptors")
    {
        ULONG count;
        if ((ok = ParseNumber(value, &count)))
            pedal.ShortenDescriptorAnswers(count);
    }
    else if (key == "delay" && ParseEndpoint(value, &endpoint, &rest))
    {
        // The largest count stands for "forever": as a number it would be taken as something else.
        ULONG frames = kUsbDelayForever;
        // "forever" keeps the starting value of frames; a number replaces it, and is refused if it
        // equals that value.
        if ((ok = rest == "forever" || (ParseNumber(rest, &frames) && frames != kUsbDelayForever)))
            pedal.DelayCompletions(endpoint, frames);
    }
    else if (key == "drop" && ParseEndpoint(value, &endpoint, &rest))
    {
        ULONG count;
        if ((ok = ParseNumber(rest, &count)))
            pedal.DropPackets(endpoint, count);
    }
    else if (key == "resize" && ParseEndpoint(value, &endpoint, &rest))
    {
        ULONG count;
        LONG frames;
        size_t colon = rest.find(':');
        // "5:-1" gives count 5 and frames -1: each of the next 5 packets is one frame short. Both
        // numbers must parse before either is used, as neither has a starting value.
        ok = colon != std::string::npos && ParseNumber(rest.substr(0, colon), &count) &&
             ParseNumber(rest.substr(colon + 1), &frames);
        if (ok)
            pedal.ResizePackets(endpoint, count, frames);
    }
    else if (IsIdentityKey(key))
    {
        *error = key + " is set when the pedal is plugged";
        // The pedal builds its descriptors from the identity in its constructor and keeps both
        // constant, so a running pedal cannot take such an option.
        return false;
    }
    else
    {
        *error = "unknown option: " + option;
        return false;
    }
    if (!ok)
        *error = "bad value in " + option;
    return ok;
}

// Writes one line of name=value pairs parted by spaces.
std::string PedalStatusText(const PedalStatus& status)
{
    std::ostringstream text;
    // The UCHAR fields below are cast to int because a stream would print them as characters, not
    // numbers.
    text << "rate=" << status.SampleRate << " ppm=" << status.ClockPpm
         << " ranges=" << (status.SingleRange ? "single" : "all")
         << " clock-valid=" << (status.ClockValid ? "on" : "off") << " loop=" << (status.Loopback ? "on" : "off")
         << " midi-echo=" << (status.MidiEcho ? "on" : "off") << " connected=" << (status.Connected ? "yes" : "no")
         << " configuration=" << int(status.Configuration) << " alternate=";
    // The alternate settings share one pair, parted by commas in interface order, such as "0,1,0"
    // for three interfaces.
    for (UCHAR i = 0; i < Pedal::kInterfaceCount; ++i)
        text << (i ? "," : "") << int(status.AlternateSetting[i]);
    text << " played=" << status.Audio.FramesPlayed << " captured=" << status.Audio.FramesCaptured
         << " underruns=" << status.Audio.Underruns << " overrun-frames=" << status.Audio.OverrunFrames
         << " dropped=" << status.DroppedPackets << " descriptor-requests=" << status.DescriptorRequests
         << " clock=" << (status.ExternalClockSelected ? "external" : "internal")
         << " external-rate=" << status.ExternalRate
         << " external-valid=" << (status.ExternalClockValid ? "on" : "off");
    return text.str();
}
