// TtarqEmail: the e-mail object of page scripts and the support-request
// dialog. A message goes out as a message file that the user's mail program
// opens unsent; files are encrypted and decrypted with GnuPG; Outlook does
// not exist here, and its member says so as a failed call.
#pragma once

#include <QString>

#include "browser/autoobject.h"

namespace tarq {

class TtarqEmail : public TAutoObject {
  Q_OBJECT

 public:
  explicit TtarqEmail(QObject* parent = nullptr);

  Q_INVOKABLE bool isOnline();
  Q_INVOKABLE void makeEmailFile(const QString& AToAddress, const QString& AFromAddress,
                                 const QString& ASubject, const QString& ABody,
                                 const QString& Attachments, const QString& AOutFile);
  Q_INVOKABLE void sendEmail(const QString& AToAddress, const QString& AFromAddress,
                             const QString& ASubject, const QString& ABody,
                             const QString& Attachments);
  Q_INVOKABLE QString sendEmailManually(const QString& AToAddress, const QString& AFromAddress,
                                        const QString& ASubject, const QString& ABody,
                                        const QString& Attachments, const QString& host,
                                        const QString& port, const QString& user,
                                        const QString& pass, const QString& cc);
  Q_INVOKABLE void sendEmailOutlook(const QString& AToAddress, const QString& AFromAddress,
                                    const QString& ASubject, const QString& ABody,
                                    const QString& Attachments);
  Q_INVOKABLE bool gpgInstalled();
  Q_INVOKABLE void cryptFor(const QString& AInFile, const QString& AOutFile,
                            const QString& AKeyId);
  Q_INVOKABLE bool decrypt(const QString& AInFile, const QString& AOutFile, const QString& APass);
  Q_INVOKABLE bool copyFile(const QString& ASrc, const QString& ADest);
};

// The file sendEmail writes and opens.
std::string SendEmailFileName();

void RegisterEmailClass();
void UnregisterEmailClass();

}  // namespace tarq
