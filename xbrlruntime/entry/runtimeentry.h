/* The entry table of the XBRL runtime library (tarqXBRLRuntime.so), looked up
   by name after dlopen. Texts are UTF-8 and zero-terminated. process2 runs
   one command: the request stream holds its body from the start, the answer
   receives the answer body; errors reach the callback during the call, after
   the runtime has released everything it held, and the answer then holds
   error records only. */
#pragma once

#include <stdint.h>

#include "platform/tarqstream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*TarqErrorCallback)(const char* message, void* user);

/* reserved is always 0. dataRoot: an absolute path keeps every path of the
   request inside it; any other text (the Windows client's "c:\xbrl-reps")
   allows any absolute path. backupFolder and backupIntervalMinutes are the
   caller's backup settings. */
typedef void (*TarqProcess2Entry)(const char* command, TarqStream* request, TarqStream* answer,
                                  int32_t reserved, const char* dataRoot,
                                  const char* backupFolder, int32_t backupIntervalMinutes,
                                  TarqErrorCallback onError, void* user);
typedef void (*TarqProcessEntry)(void);
typedef void (*TarqShutdownEntry)(void);
/* 0 when the formula is not accepted; the reason is written into the
   1024-byte buffer. */
typedef int32_t (*TarqCreateTaxisParserEntry)(const char* formula, char* errorBuffer1024);
typedef void (*TarqFreeTaxisParserEntry)(int32_t handle);
typedef void (*TarqClearTaxisParserEntry)(int32_t handle);
typedef void (*TarqAddTaxisParserConceptEntry)(int32_t handle, const char* conceptName,
                                               const char* value);
typedef void (*TarqRunTaxisParserEntry)(int32_t handle, char* resultBuffer1024);

#ifdef __cplusplus
}
#endif
