/*
 * Implements the ItarqEmail automation class. Most methods convert their QString arguments to
 * std::string and pass the work to the mail, GPG, file and display helpers. Any exception those
 * calls raise leaves the method, and TAutoObject::Invoke turns it into a failed call. copyFile
 * instead shows its own failures to the user and returns false. RegisterEmailClass and
 * UnregisterEmailClass enter and remove the class under the coclass tarqEmail.
 */
#include "browser/emailobject.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <filesystem>

#include "core/appfolders.h"
#include "core/folders.h"
#include "core/showfile.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "runtime/filecopy.h"
#include "runtime/mailfile.h"
#include "runtime/messagehook.h"

namespace tarq {
namespace {

TEmailMessage Message(const QString& to, const QString& from, const QString& subject,
                      const QString& body, const QString& attachments) {
  // Cc is left empty here; only sendEmailManually sets it.
  return {.ToAddress = Ss(to),
          .FromAddress = Ss(from),
          .Subject = Ss(subject),
          .Body = Ss(body),
          .Attachments = Ss(attachments),
          .Cc = {}};
}

}  // namespace

TtarqEmail::TtarqEmail(QObject* parent) : TAutoObject("ItarqEmail", parent) {}

// There is no system-wide "work offline" switch here: offline means that no
// network interface but loopback is up.
bool TtarqEmail::isOnline() {
  ifaddrs* list = nullptr;
  // When the interfaces cannot be listed, the answer is online rather than offline.
  if (::getifaddrs(&list) != 0) return true;
  bool online = false;
  // The loop stops at the first interface that is up, running and not loopback. A list of lo and
  // an up, running eth0 gives true; lo alone gives false.
  for (const ifaddrs* entry = list; entry && !online; entry = entry->ifa_next) {
    online = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING) &&
             !(entry->ifa_flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return online;
}

void TtarqEmail::makeEmailFile(const QString& AToAddress, const QString& AFromAddress,
                               const QString& ASubject, const QString& ABody,
                               const QString& Attachments, const QString& AOutFile) {
  MakeEmailFile(Message(AToAddress, AFromAddress, ASubject, ABody, Attachments), Ss(AOutFile));
}

// Every send writes this same file in the system temporary folder, so each message overwrites the
// previous one's file.
std::string SendEmailFileName() { return GetSystemTempFolder() + "/morvanel.eml"; }

void TtarqEmail::sendEmail(const QString& AToAddress, const QString& AFromAddress,
                           const QString& ASubject, const QString& ABody,
                           const QString& Attachments) {
  const std::string fileName = SendEmailFileName();
  MakeEmailFile(Message(AToAddress, AFromAddress, ASubject, ABody, Attachments), fileName);
  // The message file is handed to ShowFile and not sent over SMTP here; sendEmailManually is the
  // SMTP path.
  ShowFile(fileName, "", false);
}

QString TtarqEmail::sendEmailManually(const QString& AToAddress, const QString& AFromAddress,
                                      const QString& ASubject, const QString& ABody,
                                      const QString& Attachments, const QString& host,
                                      const QString& port, const QString& user,
                                      const QString& pass, const QString& cc) {
  TEmailMessage message = Message(AToAddress, AFromAddress, ASubject, ABody, Attachments);
  message.Cc = Ss(cc);
  // Returns the text SendEmailSmtp gives back, as a QString.
  return QString::fromStdString(
      SendEmailSmtp(message, {Ss(host), Ss(port), Ss(user), Ss(pass)}));
}

void TtarqEmail::sendEmailOutlook(const QString&, const QString&, const QString&, const QString&,
                                  const QString&) {
  // Always raises, whatever the arguments, so a script calling this member gets a failed call
  // carrying this message.
  throw Exception(
      "Outlook в этой системе недоступен, письмо не отправлено. Откройте его в почтовой "
      "программе через sendEmail.");
}

bool TtarqEmail::gpgInstalled() { return GpgInstalled(); }

void TtarqEmail::cryptFor(const QString& AInFile, const QString& AOutFile, const QString& AKeyId) {
  GpgCryptFor(Ss(AInFile), Ss(AOutFile), Ss(AKeyId));
}

bool TtarqEmail::decrypt(const QString& AInFile, const QString& AOutFile, const QString& APass) {
  return GpgDecrypt(Ss(AInFile), Ss(AOutFile), Ss(APass));
}

bool TtarqEmail::copyFile(const QString& ASrc, const QString& ADest) {
  const std::string source = Ss(ASrc), target = Ss(ADest);
  // A missing source is reported to the user and gives false without touching the target.
  if (!std::filesystem::exists(source)) {
    MessageHook(nullptr, "Файл не найден " + source + ".", "", kMbOk);
    return false;
  }
  const std::string folder = std::filesystem::path(target).parent_path().string();
  try {
    // A target with no folder part, such as "out.eml", needs no folder created.
    if (!folder.empty()) ForceFolders(folder);
  } catch (const std::exception& error) {
    MessageHook(nullptr, "Ошибка создания каталога " + folder + ". " + error.what(), "", kMbOk);
    return false;
  }
  try {
    // Copy errors are caught and shown here instead of raised, so a script sees false rather than
    // a failed call.
    return CopyFileWithFolders(source, target);
  } catch (const std::exception& error) {
    MessageHook(nullptr, "Ошибка копирования " + source + " -> " + target + ". " + error.what(),
                "", kMbOk);
    return false;
  }
}

void RegisterEmailClass() {
  // Raises if the class lacks members of its interface. The factory makes each object without a
  // parent, owned by the returned unique_ptr.
  RegisterAutoClass("tarqEmail", TtarqEmail::staticMetaObject,
                    [] { return std::make_unique<TtarqEmail>(); });
}

void UnregisterEmailClass() { UnregisterAutoClass("tarqEmail"); }

}  // namespace tarq
