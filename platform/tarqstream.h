/* The stream the system and the XBRL runtime hand each other across the
   runtime's entry points, in place of a COM IStream: a table of functions over
   an object of the side that made it. Plain C, so that both sides of the
   library boundary share one definition. Results follow COM: negative means
   failure. Seek origins: 0 from the start, 1 from the current position, 2 from
   the end. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TarqStream TarqStream;

typedef struct TarqStreamVtbl {
  int32_t (*Read)(TarqStream* self, void* buffer, uint32_t count, uint32_t* done);
  int32_t (*Write)(TarqStream* self, const void* buffer, uint32_t count, uint32_t* done);
  int32_t (*Seek)(TarqStream* self, int64_t move, uint32_t origin, uint64_t* newPosition);
} TarqStreamVtbl;

struct TarqStream {
  const TarqStreamVtbl* vtbl;
};

#ifdef __cplusplus
}
#endif
