#include "runtime/mailfile.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/childprocess.h"
#include "platform/codepage.h"
#include "platform/curlhttp.h"
#include "platform/exceptions.h"
#include "platform/guid.h"
#include "platform/settingsstore.h"
#include "runtime/mailheader.h"

namespace tarq {
namespace {

constexpr const char* Crlf = "\r\n";
constexpr const char* GpgProgram = "gpg";
constexpr const char* Cp1251Charset = "windows-1251";

std::mutex boundaryLock;
std::string lastBoundary;

// The longest header line a message may carry, its CR LF not counted.
constexpr size_t kMaxHeaderLine = 998;

std::vector<std::string> SplitAtComma(const std::string& text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + fileName + "\"", errno);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EInOutError("Cannot read file \"" + fileName + "\"", errno);
  return bytes;
}

std::string HeaderDate(std::chrono::system_clock::time_point now) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %4d %02d:%02d:%02d GMT", days[utc.tm_wday],
                utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

// Drawn from the system's random source for every message: a boundary that
// anyone could foresee (the clock's) lets a line of the body end its part
// and open one of its own. Dashes may stand in a boundary, braces may not.
std::string Boundary() {
  const std::string guid = NewGuidText();
  return "= Multipart Boundary " + guid.substr(1, guid.size() - 2);
}

// An address has no blank to fold at, so one too long for a header line
// refuses the message: mail servers cut such a line or refuse it.
std::string FoldAddressField(const std::string& name, const std::string& field) {
  std::string folded = FoldHeader(field);
  for (size_t start = 0; start <= folded.size();) {
    const size_t end = std::min(folded.find(Crlf, start), folded.size());
    if (end - start > kMaxHeaderLine)
      throw Exception("Слишком длинный адрес в поле " + name + ": строка заголовка из " +
                      std::to_string(end - start) + " символов, допустимо не больше " +
                      std::to_string(kMaxHeaderLine) + ". Письмо не составлено");
    start = end + 2;
  }
  return folded;
}

// An address list in Windows-1251 as the mail program expects it: the first
// address on the field's own line, each further one on a line of its own
// after a blank, every one but the last followed by ",". Empty pieces (two
// commas in a row) are left out: their lines would hold nothing but a blank,
// which some readers take for the end of the header.
std::string AddressField(const std::string& name, const std::string& utf8List) {
  CheckHeaderValue("адресе " + name, utf8List);
  std::vector<std::string> addresses = SplitAtComma(utf8List);
  std::erase_if(addresses, [](const std::string& address) {
    return address.find_first_not_of(' ') == std::string::npos;
  });
  std::string field = name + ":";
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) field += Crlf;
    field += " " +
             HeaderAddress(Utf8ToCp1251(DeliverableEntry(name, addresses[i])), Cp1251Charset) +
             (i + 1 < addresses.size() ? "," : "");
  }
  return FoldAddressField(name, field);
}

// A file name inside a quoted parameter: quotes and backslashes escaped, a
// control character refused, so that the name cannot end the header.
std::string QuotedFileName(const std::string& fileName) {
  CheckHeaderValue("имени вложения", fileName);
  std::string quoted;
  for (const char c : Utf8ToCp1251(std::filesystem::path(fileName).filename().string())) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// The sender: one address, as it stands but for its display name.
std::string SenderField(const std::string& utf8Address) {
  CheckHeaderValue("адресе From", utf8Address);
  return FoldAddressField(
      "From",
      "From: " + HeaderAddress(Utf8ToCp1251(DeliverableEntry("From", utf8Address)), Cp1251Charset));
}

// Why a session failed, as the user reads it: what went wrong, libcurl's
// number for it and the server's last reply code when there was one.
std::string SmtpFailureText(CURLcode rc, long reply, const TSmtpServer& server) {
  std::string text;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      text = "Невозможно соединение с сервером SMTP " + server.Host + ":" + server.Port;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      text = "Сервер SMTP " + server.Host + ":" + server.Port + " не ответил вовремя";
      break;
    case CURLE_LOGIN_DENIED:
      text = "Сервер SMTP не принял имя пользователя или пароль";
      break;
    case CURLE_USE_SSL_FAILED:
      text = "Сервер SMTP не предлагает защищённое соединение, пароль ему не отправлен";
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      text = "Не удалось установить защищённое соединение с сервером SMTP";
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      text = "Ошибка обмена данными с сервером SMTP";
      break;
    default:
      text = "Сервер SMTP не принял письмо";
  }
  text += ". Код ошибки " + std::to_string(static_cast<int>(rc));
  if (reply > 0) text += " (ответ сервера " + std::to_string(reply) + ")";
  return text;
}

}  // namespace

std::string ConvertToKoi8(const std::string& cp1251) {
  std::string out = cp1251;
  for (char& c : out) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0xC0) continue;  // А..я are 0xC0..0xFF in Windows-1251
    const int koi = UnicodeToCodePage(cpKoi8r, CodePageToUnicode(TCodePage::cp1251, byte));
    if (koi >= 0) c = static_cast<char>(koi);
  }
  return out;
}

std::string EncodeBase64Lines(const std::string& bytes) {
  if (bytes.empty()) return Crlf;
  std::string out;
  for (size_t line = 0; line < bytes.size(); line += 45)
    out += EncodeBase64(std::string_view(bytes).substr(line, 45)) + Crlf;
  return out;
}

std::string MakeEmailText(const TEmailMessage& message,
                          std::chrono::system_clock::time_point now) {
  const std::string boundary = Boundary();
  std::string text;
  auto line = [&](const std::string& bytes) { text += bytes + Crlf; };
  // Every field is made before anything is written: a refused address
  // leaves no message.
  const std::string from =
      message.FromAddress.empty() ? std::string() : SenderField(message.FromAddress);
  const std::string to = AddressField("To", message.ToAddress);
  const std::string cc = message.Cc.empty() ? std::string() : AddressField("Cc", message.Cc);
  std::vector<std::string> names;
  for (const std::string& fileName : SplitAtComma(message.Attachments))
    names.push_back(QuotedFileName(fileName));
  if (!from.empty()) line(from);
  line(to);
  if (!cc.empty()) line(cc);
  line(FoldHeader("Subject: " + HeaderText(ConvertToKoi8(Utf8ToCp1251(message.Subject)), "koi8-r")));
  line("Mime-Version: 1.0");
  line("Date: " + HeaderDate(now));
  line("X-Mailer: TarqTests e-mail");
  if (message.Unsent) line("X-Unsent: 1");
  line("Content-Type: multipart/mixed;");
  line("\tboundary=\"" + boundary + "\"");
  line("");
  line("This is a multipart MIME message.");
  line("");
  if (!message.Body.empty()) {
    line("--" + boundary);
    line("Content-Type: text/plain;");
    line("\tcharset=\"koi8-r\"");
    line("Content-Transfer-Encoding: 7bit");
    line("");
    line(ConvertToKoi8(Utf8ToCp1251(message.Body)));
  }
  const std::vector<std::string> files = SplitAtComma(message.Attachments);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = ReadWholeFile(files[i]);
    const std::string& name = names[i];
    line("--" + boundary);
    line("Content-Type: application/octet-stream;");
    line("\tname=\"" + name + "\"");
    line("Content-Transfer-Encoding: base64");
    line("Content-Disposition: attachment;");
    line("\tfilename=\"" + name + "\"");
    line("");
    text += EncodeBase64Lines(bytes);
  }
  text += "--" + boundary + "--";
  std::lock_guard<std::mutex> lock(boundaryLock);
  lastBoundary = boundary;
  return text;
}

void MakeEmailFile(const TEmailMessage& message, const std::string& outFile) {
  const std::string text = MakeEmailText(message, std::chrono::system_clock::now());
  // Written under a name of its own and renamed into place: no half-written
  // message, and a link planted under the name is replaced, never followed.
  std::string temp = outFile + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EInOutError("Cannot create file \"" + outFile + "\"", errno);
  TFd file(fd);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      throw EInOutError("Cannot write file \"" + outFile + "\"", error);
    }
    written += static_cast<size_t>(n);
  }
  file.Close();
  if (::rename(temp.c_str(), outFile.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw EInOutError("Cannot create file \"" + outFile + "\"", error);
  }
}

std::string LastEmailBoundary() {
  std::lock_guard<std::mutex> lock(boundaryLock);
  return lastBoundary;
}

std::string SendEmailSmtp(const TEmailMessage& message, const TSmtpServer& server) {
  try {
    TEmailMessage outgoing = message;
    outgoing.Unsent = false;
    const std::string text = MakeEmailText(outgoing, std::chrono::system_clock::now());
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return "Не удалось начать сеанс с сервером SMTP";
    CURL* c = curl.get();
    const std::string url = "smtp://" + server.Host + ":" + server.Port;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const bool login = !server.User.empty() && !server.Password.empty();
    curl_easy_setopt(c, CURLOPT_USE_SSL, login ? static_cast<long>(CURLUSESSL_ALL)
                                               : static_cast<long>(CURLUSESSL_TRY));
    if (login) {
      curl_easy_setopt(c, CURLOPT_USERNAME, server.User.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, server.Password.c_str());
      curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    }
    // The envelope names the addresses alone, each checked as the header's
    // are: a display name or anything after the address would go into the
    // command (servers refuse it, or read it as parameters of their own).
    const std::string from =
        "<" + (message.FromAddress.empty() ? std::string() : EnvelopeAddress("From", message.FromAddress)) +
        ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(nullptr, curl_slist_free_all);
    for (const auto& [field, list] : {std::pair{"To", &message.ToAddress}, std::pair{"Cc", &message.Cc}}) {
      for (const std::string& entry : SplitAtComma(*list)) {
        if (entry.find_first_not_of(" \t") == std::string::npos) continue;
        curl_slist* grown =
            curl_slist_append(held.get(), ("<" + EnvelopeAddress(field, entry) + ">").c_str());
        if (grown == nullptr) throw std::bad_alloc();
        // The list keeps its head: only the first entry makes one.
        if (!held) held.reset(grown);
      }
    }
    curl_slist* recipients = held.get();
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    struct TSource {
      const std::string* text;
      size_t offset;
    } source{&text, 0};
    curl_easy_setopt(c, CURLOPT_READFUNCTION,
                     +[](char* buffer, size_t size, size_t count, void* data) -> size_t {
                       auto* from = static_cast<TSource*>(data);
                       const size_t n = std::min(size * count, from->text->size() - from->offset);
                       std::memcpy(buffer, from->text->data() + from->offset, n);
                       from->offset += n;
                       return n;
                     });
    curl_easy_setopt(c, CURLOPT_READDATA, &source);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return {};
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    return SmtpFailureText(rc, reply, server);
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

bool RunHidden(const std::vector<std::string>& argv, int timeoutSeconds,
               const std::optional<std::string>& input) {
  TFd ours, childIn;
  if (input) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
    ours.Reset(sockets[0]);
    childIn.Reset(sockets[1]);
  }
  pid_t pid = 0;
  if (SpawnChild(argv, "", childIn.Get(), -1, -1, pid) != 0) return false;
  childIn.Close();
  if (input) {
    std::string text = *input + "\n\r";
    SendAll(ours.Get(), text);
    explicit_bzero(text.data(), text.size());
    ::shutdown(ours.Get(), SHUT_WR);
  }
  const int status =
      ReapChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds));
  return status < 5;
}

std::string GetGnuPGHome() { return GetGnuPGHome(TSettingsStore::Machine()); }

std::string GetGnuPGHome(const TSettingsStore& machine) {
  std::string configured;
  if (machine.ReadValue("Software\\GNU\\GnuPG", "HomeDir", configured) && !configured.empty())
    return configured;
  if (const char* home = std::getenv("GNUPGHOME"); home && *home) return home;
  const char* user = std::getenv("HOME");
  return std::string(user ? user : "") + "/.gnupg";
}

bool GpgInstalled() {
  const std::string home = GetGnuPGHome();
  const auto exists = [&](const char* name) {
    return std::filesystem::exists(std::filesystem::path(home) / name);
  };
  bool onPath = false;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  while (!onPath && start <= folders.size()) {
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    onPath = !folder.empty() &&
             ::access((std::filesystem::path(folder) / GpgProgram).c_str(), X_OK) == 0;
    start = colon + 1;
  }
  return onPath && (exists("pubring.kbx") || exists("pubring.gpg")) && exists("trustdb.gpg");
}

void GpgCryptFor(const std::string& inFile, const std::string& outFile, const std::string& keyId,
                 const TGpgLimits& limits) {
  if (!std::filesystem::exists(inFile)) return;
  RunHidden({GpgProgram, "--homedir", GetGnuPGHome(), "--batch", "--yes", "-r", keyId, "-o",
             outFile, "-e", "--", inFile},
            limits.EncryptSeconds);
}

bool GpgDecrypt(const std::string& inFile, const std::string& outFile, const std::string& pass,
                const TGpgLimits& limits) {
  if (!std::filesystem::exists(inFile)) return false;
  std::error_code ignored;
  std::filesystem::remove(outFile, ignored);
  // GnuPG 2 reads the pass phrase from a descriptor only in loopback mode;
  // otherwise it would ask through a pinentry window.
  RunHidden({GpgProgram, "--homedir", GetGnuPGHome(), "--batch", "--quiet", "--pinentry-mode",
             "loopback", "--passphrase-fd", "0", "--yes", "-o", outFile, "-d", "--", inFile},
            limits.DecryptSeconds, pass);
  return std::filesystem::exists(outFile);
}

}  // namespace tarq
