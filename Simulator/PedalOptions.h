#pragma once
// The simulated pedal's settings as text, for the device host's control socket:
//   when plugging only:  speed=high|full  selector=on|off  external-clock=on|off
//                        and, for a faulty pedal, what its descriptors say in place of its own:
//                        packet-size=BYTES  channels=N  subslot=BYTES  interval=N (of both
//                        audio endpoints and streaming interfaces)  clock=programmable|fixed|none
//                        control-block=BYTES (the length its AudioControl header announces)
//   at any time:         rate=HZ  ranges=all|single  ppm=N  clock-valid=on|off  loop=on|off
//                        external-rate=HZ  external-valid=on|off (a pedal with an external clock)
//                        midi-echo=on|off  midi-in=HEX (USB-MIDI packets)  short-descriptors=N
//                        delay=EP:FRAMES|forever  drop=EP:COUNT  resize=EP:COUNT:FRAMES
// EP is an endpoint address in hexadecimal (0 for the default pipe). Each number is read whole
// and must fit its field: ppm within +/-1000, FRAMES below 4294967295 (the count "forever" has).
// A number that does not is refused, never wrapped or taken as the largest.
#include "Simulator/SimulatedPedal.h"

#include <string>

// Applies `option` when it is one of the identity's (then true); false with an empty error when
// it is another pedal option, with a message when it is malformed.
bool ApplyPedalIdentityOption(const std::string& option, PedalIdentity* identity, std::string* error);
// Applies an option of the running pedal; false with a message when it is unknown or malformed.
bool ApplyPedalOption(SimulatedPedal& pedal, const std::string& option, std::string* error);
// "rate=48000 ppm=100 ranges=all ..." with the pedal's settings and counters.
std::string PedalStatusText(const PedalStatus& status);
