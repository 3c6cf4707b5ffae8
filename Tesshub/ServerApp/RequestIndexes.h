#pragma once
// The bounds a client's request keeps to with its parameter indexes. No parameter this server
// serves is indexed, so an index is only ever looked at, compared and echoed; these bounds
// keep that cheap whatever a client sends. A request that breaks them is malformed and ends
// the client's connection, as other malformed messages do.
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

// Lists nested in one index, the index itself counting when it is a list.
constexpr uint32_t kMaxIndexNesting = 16;
// The bytes of one index's data (its record's payload).
constexpr uint32_t kMaxIndexBytes = 4096;
// The bytes of the indexes one connection's subscriptions hold at once: a request that would
// hold more is malformed too.
constexpr uint32_t kMaxSubscribedIndexBytes = 64 * 1024;

// Whether every index the request of `kind` and `code` carries in `record` keeps to the
// bounds: each item's index of a Set of values, each descriptor's of a Get or Request of
// descriptors, and the record itself when the code names a parameter.
bool IndexesWithinBounds(uint32_t kind, int32_t code, const VX::VariantView& record);
