/* The interfaces of the plug-in objects that build a submission package:
   "zipfile" packs files into an archive, "signer" makes detached signatures
   of files, "cryptor" encrypts a file for its recipients. They follow the
   object contract of browser/pluginabi.h: the seven fixed entries come first
   and each method sits at a fixed place of the table, so the program calls
   it by that place. Places the program never calls hold a function that
   answers TARQ_E_FAIL.

   Texts are UTF-8. Booleans are -1 (true) or 0 (false). An output text
   stays the object's until its next call; an empty one means success. A
   certificate is named by "#" and its "uid" (the SHA-1 thumbprint of the
   certificate in upper-case hexadecimal). */
#ifndef TARQ_PACKAGEABI_H
#define TARQ_PACKAGEABI_H

#include "browser/pluginabi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef tarq_result (*tarq_unused_method)(tarq_object* self);

/* {2A5B58B6-A9F5-45D4-8E54-2D3C898515DE} */
#define TARQ_IID_ZIPFILEOBJECT \
  {0x2A5B58B6, 0xA9F5, 0x45D4, {0x8E, 0x54, 0x2D, 0x3C, 0x89, 0x85, 0x15, 0xDE}}
/* {2B572832-70CB-4600-9744-51B9E3C85323} */
#define TARQ_IID_SIGNEROBJECT \
  {0x2B572832, 0x70CB, 0x4600, {0x97, 0x44, 0x51, 0xB9, 0xE3, 0xC8, 0x53, 0x23}}
/* {6CEE4FAA-92C6-47B9-B563-8C2D44915E47} */
#define TARQ_IID_CRYPTOROBJECT \
  {0x6CEE4FAA, 0x92C6, 0x47B9, {0xB5, 0x63, 0x8C, 0x2D, 0x44, 0x91, 0x5E, 0x47}}

typedef struct IZipFileObjectVtbl {
  tarq_object_vtbl base;        /* 0..6 */
  tarq_unused_method unused7;   /* 7 */
  /* 8: packs the files (full paths joined by ";") into a new archive; a
     file inside baseFolder is stored under its path below it, any other
     under its name. On failure the archive is not there and *output holds
     the reason. */
  tarq_result (*ZipFiles)(tarq_object* self, const char* baseFolder, const char* files,
                          const char* archive, const char** output);
} IZipFileObjectVtbl;

typedef struct ISignerObjectVtbl {
  tarq_object_vtbl base;        /* 0..6 */
  tarq_unused_method unused7;   /* 7 */
  tarq_unused_method unused8;   /* 8 */
  tarq_unused_method unused9;   /* 9 */
  tarq_unused_method unused10;  /* 10 */
  /* 11: the chosen signer's certificate as lines "name", TAB, "value";
     empty when the user cancels. */
  tarq_result (*ChooseCertificate)(tarq_object* self, const char* caption, const char* prompt,
                                   int32_t flags, const char** description);
  tarq_unused_method unused12;  /* 12 */
  tarq_unused_method unused13;  /* 13 */
  tarq_unused_method unused14;  /* 14 */
  tarq_unused_method unused15;  /* 15 */
  /* 16: makes the certificate's key ready for signing. checkValidity asks
     that the certificate be in force, chain to a trusted root and not be
     revoked; includeChain puts the whole chain into each signature;
     timeStampServer, when not empty, is the address of an RFC 3161
     time-stamp service whose stamp each signature carries (CAdES-T). */
  tarq_result (*OpenSigner)(tarq_object* self, const char* certificate, int32_t checkValidity,
                            int32_t includeChain, const char* timeStampServer,
                            const char** error);
  /* 17 */
  tarq_result (*CloseSigner)(tarq_object* self, const char* certificate);
  /* 18: writes the detached signature (CMS, DER) of file to signature. */
  tarq_result (*SignFile)(tarq_object* self, const char* certificate, const char* file,
                          const char* signature, const char** error);
} ISignerObjectVtbl;

typedef struct ICryptorObjectVtbl {
  tarq_object_vtbl base;        /* 0..6 */
  /* 7: encrypts file into target (CMS enveloped data, DER) for the
     recipients' certificates (references joined by ";"). */
  tarq_result (*EncryptFile)(tarq_object* self, const char* file, const char* target,
                             const char* recipients, const char** error);
  tarq_unused_method unused8;   /* 8 */
  /* 9: the chosen recipient's certificate, as for the signer. */
  tarq_result (*ChooseCertificate)(tarq_object* self, const char* caption, const char* prompt,
                                   const char** description);
} ICryptorObjectVtbl;

#ifdef __cplusplus
}
#endif

#endif
