/*
 * Gives page scripts the file-system object by wrapping a TtarqFileSystem of its own. Each
 * invokable member turns the page's strings into std::string with Ss, calls the plain object of
 * the same name, and turns the answer back. Stored bytes and the page's text pass through
 * Windows-1251 conversion both ways, and an absent document becomes a null variant. getStream and
 * putStream hand out TAutoStream objects parented to this object, which TAutoStream::Dispatch
 * serves by name for read, write and close.
 */
#include "browser/filesystemobject.h"

#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "runtime/commitstream.h"

namespace tarq {

namespace {

// Bytes as a page sees them.
QString FromBytes(const std::string& bytes) { return QString::fromStdString(Cp1251ToUtf8(bytes)); }
// The reverse of FromBytes: the page's text as UTF-8, converted to Windows-1251 bytes before it is
// stored or written.
std::string ToBytes(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

// The message of every call on a stream that close or Dropped has already freed.
const char kStreamClosed[] = "Поток закрыт.";

// An empty optional becomes an invalid QVariant, which a page sees as null.
QVariant DocumentOrNull(const std::optional<TXmlDocument>& document) {
  return document ? QVariant::fromValue(*document) : QVariant();
}

}  // namespace

TAutoStream::TAutoStream(std::unique_ptr<TStream> stream, QObject* parent, int64_t readBound)
    : TDispatchObject(parent), stream_(std::move(stream)), readBound_(readBound) {}

// Every read and write passes through here. For a freed stream the exception is caught in Dispatch
// and becomes a failed call carrying kStreamClosed.
TStream& TAutoStream::Stream() {
  if (!stream_) throw Exception(kStreamClosed);
  return *stream_;
}

TAutoCallResult TAutoStream::Dispatch(std::string_view name, TInvokeKind kind,
                                      const QVariantList& args) {
  // Lower-cased so that "Read", "READ" and "read" reach the same member, the same way MemberKinds
  // matches.
  const QString member = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
  // Only calls are served; getting or putting read, write or close as a property fails as not
  // found.
  if (kind != TInvokeKind::Call || MemberKinds(name) == 0) return {false, {}, kMemberNotFoundText};
  // close takes no arguments and read and write exactly one. For example, read() with no argument
  // gives kBadParamCountText.
  if (args.size() != (member == "close" ? 0 : 1)) return {false, {}, kBadParamCountText};
  try {
    if (member == "close") {
      // The stream goes whether or not its data reach their place, as the
      // file-system object's closeStream lets its stream go.
      std::unique_ptr<TStream> stream = std::move(stream_);
      // stream_ was moved out above, so a second close finds nothing and reports the stream as
      // closed.
      if (!stream) throw Exception(kStreamClosed);
      // If the commit throws, the stream is still freed when the local goes out of scope, and the
      // catch below reports the failure.
      CommitStream(*stream);
      return {true, {}, {}};
    }
    if (member == "read") {
      bool number = false;
      // A value that is not a number, such as "abc", is refused as a type mismatch; "12" reads up
      // to 12 bytes.
      const int count = args.first().toInt(&number);
      if (!number) return {false, {}, kTypeMismatchText};
      return {true, FromBytes(ReadStreamBytes(Stream(), count, readBound_)), {}};
    }
    // MemberKinds admits only three names and the other two returned above, so this is write. Its
    // result is the count WriteStreamBytes gives.
    return {true, WriteStreamBytes(Stream(), ToBytes(args.first().toString())), {}};
  } catch (const std::exception& error) {
    // Any std::exception from the stream becomes a failed call with its message, so it does not
    // escape to the script engine.
    return {false, {}, error.what()};
  }
}

int TAutoStream::MemberKinds(std::string_view name) const {
  const QString member = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
  return member == "read" || member == "write" || member == "close" ? kCanCall : 0;
}

TFileSystemAutoObject::TFileSystemAutoObject(QObject* parent)
    : TAutoObject("ItarqFileSystem", parent) {}

QString TFileSystemAutoObject::getFile(const QString& ARemote, const QString& ALocal) {
  return QString::fromStdString(fileSystem_.getFile(Ss(ARemote), Ss(ALocal)));
}

QVariant TFileSystemAutoObject::getXML(const QString& ARemote, bool AReverse) {
  return DocumentOrNull(fileSystem_.getXML(Ss(ARemote), AReverse));
}

// The text is made block by block as the stream gives them: a big answer
// is held once as bytes in a block and once as the page's text, never as
// a whole in bytes and UTF-8 on the way.
QString TFileSystemAutoObject::getString(const QString& ARemote) {
  std::unique_ptr<TStream> stream = fileSystem_.getStream(Ss(ARemote));
  QString text;
  // A path with no stream gives an empty string, the same as an empty file.
  if (!stream) return text;
  // Each block is 64 KiB. The loop ends on the first Read that gives zero or a negative count.
  std::vector<char> block(64 * 1024);
  for (;;) {
    const int64_t got = stream->Read(block.data(), static_cast<int64_t>(block.size()));
    if (got <= 0) break;
    AppendCp1251(text, std::string_view(block.data(), static_cast<size_t>(got)));
  }
  return text;
}

QVariant TFileSystemAutoObject::getStream(const QString& ARemote) {
  std::unique_ptr<TStream> stream = fileSystem_.getStream(Ss(ARemote));
  if (!stream) return QVariant();
  // The stream object is parented to this object, so it lives no longer than this object. Its
  // reads are bounded by the HTTP answer limit.
  return QVariant::fromValue<QObject*>(
      new TAutoStream(std::move(stream), this, fileSystem_.HttpLimits().MaxAnswerBytes));
}

bool TFileSystemAutoObject::putFile(const QString& ALocal, const QString& ARemote) {
  return fileSystem_.putFile(Ss(ALocal), Ss(ARemote));
}

bool TFileSystemAutoObject::putXML(const QVariant& ADom, const QString& ARemote, bool AReverse) {
  // Both a missing and a null value are accepted and passed on as a null document. Any other value
  // that cannot become a TXmlDocument raises a type mismatch.
  if (ADom.isValid() && !ADom.isNull() && !ADom.canConvert<TXmlDocument>())
    throw Exception(kTypeMismatchText);
  const std::optional<TXmlDocument> document =
      ADom.canConvert<TXmlDocument>() ? std::optional(ADom.value<TXmlDocument>()) : std::nullopt;
  return fileSystem_.putXML(document ? &*document : nullptr, Ss(ARemote), AReverse);
}

bool TFileSystemAutoObject::putString(const QString& AString, const QString& ARemote) {
  return fileSystem_.putString(ToBytes(AString), Ss(ARemote));
}

QVariant TFileSystemAutoObject::getFilesXML(const QString& ARemoteMask, bool AFullPath) {
  return DocumentOrNull(fileSystem_.getFilesXML(Ss(ARemoteMask), AFullPath));
}

QVariant TFileSystemAutoObject::getFoldersXML(const QString& ARemoteMask, bool AFullPath) {
  return DocumentOrNull(fileSystem_.getFoldersXML(Ss(ARemoteMask), AFullPath));
}

bool TFileSystemAutoObject::deleteFiles(const QString& ARemoteMask) {
  return fileSystem_.deleteFiles(Ss(ARemoteMask));
}

bool TFileSystemAutoObject::deleteFolders(const QString& ARemoteMask) {
  return fileSystem_.deleteFolders(Ss(ARemoteMask));
}

int TFileSystemAutoObject::getAge(const QString& ARemote) {
  return fileSystem_.getAge(Ss(ARemote));
}

QVariant TFileSystemAutoObject::getMergedXML(const QString& ARemoteMask) {
  return DocumentOrNull(fileSystem_.getMergedXML(Ss(ARemoteMask)));
}

QVariant TFileSystemAutoObject::putStream(const QString& ARemote) {
  std::unique_ptr<TStream> stream = fileSystem_.putStream(Ss(ARemote));
  if (!stream) return QVariant();
  // A write stream keeps the default read bound.
  return QVariant::fromValue<QObject*>(new TAutoStream(std::move(stream), this));
}

QVariant TFileSystemAutoObject::createDOM(const QString& ARoot) {
  return QVariant::fromValue(fileSystem_.createDOM(Ss(ARoot)));
}

bool TFileSystemAutoObject::copyURLS(const QString& ASource, const QString& ADest) {
  return fileSystem_.copyURLS(Ss(ASource), Ss(ADest));
}

void TFileSystemAutoObject::viewFile(const QString& AURL, const QString& AParams) {
  fileSystem_.viewFile(Ss(AURL), Ss(AParams));
}

bool TFileSystemAutoObject::copyDir(const QString& AScrDir, const QString& ADestDir) {
  return fileSystem_.copyDir(Ss(AScrDir), Ss(ADestDir));
}

qint64 TFileSystemAutoObject::getSize(const QString& ARemote) {
  return fileSystem_.getSize(Ss(ARemote));
}

int TFileSystemAutoObject::getReadStream(const QString& ARemote) {
  return fileSystem_.getReadStream(Ss(ARemote));
}

int TFileSystemAutoObject::getWriteStream(const QString& ARemote) {
  return fileSystem_.getWriteStream(Ss(ARemote));
}

// Same conversions as TAutoStream's read and write, but by stream id. The ids belong to this
// object's own fileSystem_.
QString TFileSystemAutoObject::read(int aStreamId, int aCount) {
  return FromBytes(fileSystem_.read(aStreamId, aCount));
}

int TFileSystemAutoObject::write(int aStreamId, const QString& AData) {
  return fileSystem_.write(aStreamId, ToBytes(AData));
}

void TFileSystemAutoObject::closeStream(int aStreamId) { fileSystem_.closeStream(aStreamId); }

QString TFileSystemAutoObject::getMd5(const QString& ARemote) {
  return QString::fromStdString(fileSystem_.getMd5(Ss(ARemote)));
}

QString TFileSystemAutoObject::changePath(const QString& AURL, const QString& ANewPath) {
  return QString::fromStdString(fileSystem_.changePath(Ss(AURL), Ss(ANewPath)));
}

void RegisterFileSystemClass() {
  // The factory makes a fresh object each time, each with its own plain file system and therefore
  // its own stream ids.
  RegisterAutoClass("tarqFileSystem", TFileSystemAutoObject::staticMetaObject,
                    [] { return std::make_unique<TFileSystemAutoObject>(); });
}

void UnregisterFileSystemClass() { UnregisterAutoClass("tarqFileSystem"); }

}  // namespace tarq
