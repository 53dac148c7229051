// The message file a mail program opens as an unsent message (MIME,
// Windows-1251 headers, the subject and body in KOI8-R, files in base64; the
// caller's texts can never add a header line, see mailheader.h), and
// GnuPG runs for encrypting and decrypting files: Debian's gpg started with
// an argument vector, never through a shell, and ended after a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarq {

// Each Windows-1251 Cyrillic letter А..я becomes the same letter of KOI8-R;
// every other byte (Ё and ё among them) stays.
std::string ConvertToKoi8(const std::string& cp1251);

// Base64 in lines of 60 characters (45 bytes), each ended by CR LF; nothing
// gives one empty line.
std::string EncodeBase64Lines(const std::string& bytes);

struct TEmailMessage {
  std::string ToAddress;    // addresses separated by ","
  std::string FromAddress;  // empty: no From line
  std::string Subject;
  std::string Body;
  std::string Attachments;  // file names separated by ","
  std::string Cc;           // addresses separated by ","; empty: no Cc line
  bool Unsent = true;       // marks the message as one still to be sent
};

// The message's bytes at the moment given (UTF-8 texts in, the file's code
// pages out), its multipart boundary drawn from the system's random source.
// Raises EInOutError when an attachment cannot be read, and Exception when
// an address or a file name holds a control character or an address is too
// long for a header line (998 characters).
std::string MakeEmailText(const TEmailMessage& message,
                          std::chrono::system_clock::time_point now);
// Writes the message to outFile, replacing it whole once complete. Raises
// as MakeEmailText does, and EInOutError when the file cannot be written.
void MakeEmailFile(const TEmailMessage& message, const std::string& outFile);
// The boundary of the last message made in this process.
std::string LastEmailBoundary();

struct TSmtpServer {
  std::string Host;
  std::string Port;
  std::string User;
  std::string Password;
};
// Sends the message (its To and Cc as recipients) through the server. A user
// with a password authenticates (AUTH PLAIN) only over TLS (STARTTLS, the
// certificate checked): the password never goes out in the clear. Without
// them, TLS is used when the server offers it. Returns the empty text on
// success, else why it failed; never raises.
std::string SendEmailSmtp(const TEmailMessage& message, const TSmtpServer& server);

// Runs argv hidden, input (when given) plus LF CR on its standard input,
// and waits up to timeoutSeconds; a program still running then is ended.
// True when it ended in time with an exit status below 5.
bool RunHidden(const std::vector<std::string>& argv, int timeoutSeconds,
               const std::optional<std::string>& input = std::nullopt);

class TSettingsStore;

// GnuPG's home: the text value "HomeDir" of the key "Software\GNU\GnuPG"
// of the machine's store when it holds one, else $GNUPGHOME, else ~/.gnupg.
std::string GetGnuPGHome();
std::string GetGnuPGHome(const TSettingsStore& machine);
// gpg is on PATH and the home holds a public key ring and a trust database.
bool GpgInstalled();
struct TGpgLimits {
  int EncryptSeconds = 600;
  int DecryptSeconds = 50;
};
// Encrypts inFile for keyId into outFile; nothing when inFile is missing.
void GpgCryptFor(const std::string& inFile, const std::string& outFile, const std::string& keyId,
                 const TGpgLimits& limits = {});
// Deletes outFile, then decrypts inFile into it with the pass phrase given on
// standard input; true when outFile exists afterwards, false (without
// running anything) when inFile is missing.
bool GpgDecrypt(const std::string& inFile, const std::string& outFile, const std::string& pass,
                const TGpgLimits& limits = {});

}  // namespace tarq
