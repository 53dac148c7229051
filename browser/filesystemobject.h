// The automation face of the file-system object: the members of
// ItarqFileSystem for page scripts, over a plain TtarqFileSystem of its own
// (so the stream ids a page opens live and die with its object). Texts cross
// here: a page's strings are the stored bytes read as Windows-1251, and go
// back to bytes the same way. DOM documents travel as TXmlDocument values,
// streams as TAutoStream objects.
#pragma once

#include <QVariant>
#include <cstdint>
#include <limits>
#include <memory>

#include "browser/autoobject.h"
#include "platform/streams.h"
#include "platform/xmldom.h"
#include "runtime/tarqfilesystem.h"

Q_DECLARE_METATYPE(tarq::TXmlDocument)

namespace tarq {

// A stream handed to a page, with the members of the stream ids of the
// file-system object: read (aCount) gives up to aCount bytes as text, write
// (AData) writes the text's bytes and gives their count, close() frees the
// stream, committing what was written, and reports a commit that fails.
// A page that lets go of the object, or goes, frees the stream the same way
// (a failing commit then has nobody to tell). A freed stream is read and
// written no more.
class TAutoStream : public TDispatchObject {
  Q_OBJECT

 public:
  // readBound: the most the stream gives when it is a remote answer.
  TAutoStream(std::unique_ptr<TStream> stream, QObject* parent,
              int64_t readBound = std::numeric_limits<int64_t>::max());
  // Raises Exception once the stream is freed.
  TStream& Stream();

  TAutoCallResult Dispatch(std::string_view name, TInvokeKind kind,
                           const QVariantList& args) override;
  int MemberKinds(std::string_view name) const override;
  void Dropped() override { stream_.reset(); }

 private:
  std::unique_ptr<TStream> stream_;
  int64_t readBound_;
};

class TFileSystemAutoObject : public TAutoObject {
  Q_OBJECT

 public:
  explicit TFileSystemAutoObject(QObject* parent = nullptr);

  TtarqFileSystem& Plain() { return fileSystem_; }

  Q_INVOKABLE QString getFile(const QString& ARemote, const QString& ALocal);
  Q_INVOKABLE QVariant getXML(const QString& ARemote, bool AReverse);
  Q_INVOKABLE QString getString(const QString& ARemote);
  Q_INVOKABLE QVariant getStream(const QString& ARemote);
  Q_INVOKABLE bool putFile(const QString& ALocal, const QString& ARemote);
  Q_INVOKABLE bool putXML(const QVariant& ADom, const QString& ARemote, bool AReverse);
  Q_INVOKABLE bool putString(const QString& AString, const QString& ARemote);
  Q_INVOKABLE QVariant getFilesXML(const QString& ARemoteMask, bool AFullPath);
  Q_INVOKABLE QVariant getFoldersXML(const QString& ARemoteMask, bool AFullPath);
  Q_INVOKABLE bool deleteFiles(const QString& ARemoteMask);
  Q_INVOKABLE bool deleteFolders(const QString& ARemoteMask);
  Q_INVOKABLE int getAge(const QString& ARemote);
  Q_INVOKABLE QVariant getMergedXML(const QString& ARemoteMask);
  Q_INVOKABLE QVariant putStream(const QString& ARemote);
  Q_INVOKABLE QVariant createDOM(const QString& ARoot);
  Q_INVOKABLE bool copyURLS(const QString& ASource, const QString& ADest);
  Q_INVOKABLE void viewFile(const QString& AURL, const QString& AParams);
  Q_INVOKABLE bool copyDir(const QString& AScrDir, const QString& ADestDir);
  Q_INVOKABLE qint64 getSize(const QString& ARemote);
  Q_INVOKABLE int getReadStream(const QString& ARemote);
  Q_INVOKABLE int getWriteStream(const QString& ARemote);
  Q_INVOKABLE QString read(int aStreamId, int aCount);
  Q_INVOKABLE int write(int aStreamId, const QString& AData);
  Q_INVOKABLE void closeStream(int aStreamId);
  Q_INVOKABLE QString getMd5(const QString& ARemote);
  Q_INVOKABLE QString changePath(const QString& AURL, const QString& ANewPath);

 private:
  TtarqFileSystem fileSystem_;
};

// Enters and removes the class factory of "tarqFileSystem".
void RegisterFileSystemClass();
void UnregisterFileSystemClass();

}  // namespace tarq
