#pragma once
// A filter's topology: the nodes inside it (each with an optional automation table of its
// own) and the connections between its pins and the nodes' pins. A program reaches a node's
// properties with KSPROPERTY_TYPE_TOPOLOGY set and a KSNODEPROPERTY naming the node.
#include "Platform/Ks/KsAutomation.h"

struct KSNODE_DESCRIPTOR
{
    const KSAUTOMATION_TABLE* AutomationTable; // null: the node answers no property
    const GUID* Type;
    const GUID* Name;
};

// KSFILTER_NODE as FromNode or ToNode: the filter itself, the pin its pin id.
constexpr ULONG KSFILTER_NODE = 0xFFFFFFFF;

struct KSTOPOLOGY_CONNECTION
{
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};
