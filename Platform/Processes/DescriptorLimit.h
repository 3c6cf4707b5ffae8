#pragma once
// How many descriptors the process may hold. A program whose handles are descriptors here
// (every pipe instance, event and thread of the platform layers is one or more) would run out
// at the 1024 a service is started with long before it ran out of handles where it was made
// for, which are bounded only by memory.
namespace Platform
{
// Raises the process's limit of open descriptors to the most it is allowed (its hard limit):
// for a server of many clients, called at the start of its main. Nothing when it cannot.
void RaiseDescriptorLimit();
}
