/*
 * Fills in the one framing constant that the stream pins built by WaveFilterFactory point to, so a
 * change here reaches all of them.
 */
#include "Streaming/WaveFilter/SimpleAllocatorFraming.h"

const KSALLOCATOR_FRAMING_EX SimpleAllocatorFraming = {
    1,
    0,
    {1, 1, 0},
    0,
    {{KSMEMORY_TYPE_KERNEL_NONPAGED,
      {},
      0,
      0,
      KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY | KSALLOCATOR_REQUIREMENTF_INPLACE_MODIFIER |
          KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY,
      2,
      FILE_BYTE_ALIGNMENT,
      0,
      {64, 8192, 1},
      {{64, 8192, 1}, 0, 0}}},
};
