#pragma once
// Gain laws for 32-bit float audio. A fader position runs from 0 to 1 and stands for a 7-bit
// fader value n = 127 x position: unity gain at n = 101, +6.02 dB (gain 2) at n = 127, in four
// straight segments of log2(gain). Pan positions run from 0 (first channel) to 1 (second),
// with a centre window around 0.5 (64/127 included) that leaves both channels at 1.
namespace VX
{
float FaderPositionToGain(float position);
// The inverse law, cut to 0 and 1.
float GainToFaderPosition(float gain);
// Constant power: sqrt(2) x cos and sin of pan x pi/2.
int EqualPowerPan(float pan, float& first, float& second);
// The far channel falls linearly; the near one stays at 1.
int BalancePan(float pan, float& first, float& second);
// Both pan gains times the fader's gain; `balance` picks the balance law.
int FaderAndPanToGains(float position, float pan, float& first, float& second, bool balance);
}
