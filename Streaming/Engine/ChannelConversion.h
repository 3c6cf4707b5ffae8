#pragma once
// Applying the sample routines to whole channel ranges of interleaved buffers.
#include "Streaming/Engine/RoutingMatrix.h"

// Moves the source range's channels one to one onto the destination's channels (the
// destination's ChannelCount is not consulted; callers pass equal counts), overwriting or
// (mix) adding, with an optional gain per source channel (null: all unity). Returns S_OK, or
// E_INVALIDARG without touching anything when a format code is unknown.
HRESULT ConvertChannelRange(ULONG frames, bool mix, const ChannelRange& source, const BYTE* sourceBase,
                            const ChannelRange& destination, BYTE* destinationBase, const Gain* gains);

// Feeds every source channel i into every destination channel j with the gain
// rows.Cells[rowOffset + i][columnOffset + j]; a unity cell skips the multiplication and, when
// mixing, a zero cell adds nothing. Returns S_OK, or E_INVALIDARG for an unknown format code.
HRESULT MixThroughMatrix(ULONG frames, bool mix, const MatrixRows& rows, const ChannelRange& source,
                         const BYTE* sourceBase, ULONG rowOffset, const ChannelRange& destination,
                         BYTE* destinationBase, ULONG columnOffset);
