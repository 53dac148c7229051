// TLocksIniFile: an ini file whose text lives on a data place: a file of
// this computer, or a file on a lock server reached through the runtime
// commands "^GET_STREAM" and "^PUT_STREAM". The text is read once when the
// object is made and written back by UpdateFile. The façade keeps the model
// settings files as such; the dictionary files are read through it too.
//
// A settings file on a lock server (or on a shared folder) is written by
// every user of that data root. So UpdateFile never writes what it holds
// over the file: it reads the file as it is now and applies only what was
// changed here since the last read or write (lines added, changed or
// removed), so that the values other users wrote in the meantime stay; a
// value changed at both ends takes the last write. A local file is
// replaced through a temporary file and a rename, under an exclusive lock
// on the file, so that a reader never meets half a file; a file on a lock
// server is read back after it is written and written again while another
// user's write-back has overwritten changes made here.
#pragma once

#include <mutex>
#include <string>

#include "core/sharedopen.h"
#include "runtime/meminifile.h"
#include "runtime/modelsettingsfile.h"

namespace tarq {

class TtarqXBRLServer;

class TLocksIniFile : public TMemIniFile, public IModelSettingsFile {
 public:
  // Reads the file: a local path with the retrying shared open, a place on
  // a lock server through server (which must then be given and outlive the
  // object). A missing file, an empty name and a server that takes no
  // commands give an empty ini. Raises when the file cannot be read.
  TLocksIniFile(std::string fileName, TtarqXBRLServer* server, TOpenRetryTimings timings = {});
  TLocksIniFile(const TLocksIniFile&) = delete;
  TLocksIniFile& operator=(const TLocksIniFile&) = delete;
  ~TLocksIniFile() override;

  const std::string& FileName() const { return fileName_; }

  // Writes the changes made since the last read or write into the file as
  // it is now; nothing when the name is empty or nothing changed. Raises
  // when the file cannot be read or written: the changes are then kept, and
  // the next call writes them. The first failure in a row and the write that
  // ends a row of failures are logged. Only reads this object's settings, so
  // other threads may read them meanwhile; calls must not overlap writes to
  // them.
  void UpdateFile() override;

  // Whether there are changes that UpdateFile has not yet written.
  bool Modified() const;

 private:
  // The file's text as it is now (bytes) with the changes of mine since the
  // last read or write applied.
  std::string Merged(const std::string& bytes, const TMemIniFile& mine) const;
  // Whether the file's text holds every change of mine since the last read
  // or write.
  bool HoldsChanges(const std::string& bytes, const TMemIniFile& mine) const;
  void UpdateLocalFile(const TMemIniFile& mine);
  void UpdateRemoteFile(const TMemIniFile& mine);
  std::string ReadRemoteText();

  std::string fileName_;
  TtarqXBRLServer* server_;
  TOpenRetryTimings timings_;
  bool local_;

  mutable std::mutex writeMutex_;  // the two below, and one write-back at a time
  // The content as last read from or written to the file: what is changed
  // here is measured against it.
  TMemIniFile saved_;
  int failures_ = 0;
};

// Applies to target what changed from before to after: lines removed,
// changed and added, section by section. Lines without "=" are left alone.
void MergeIniChanges(const TMemIniFile& before, const TMemIniFile& after, TMemIniFile& target);

}  // namespace tarq
