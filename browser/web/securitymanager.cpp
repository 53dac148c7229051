#include "browser/web/securitymanager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "core/folders.h"
#include "core/payload.h"
#include "core/programfile.h"
#include "platform/codepage.h"

namespace tarq {

namespace {

constexpr uint32_t kPolicyAllow = 0;
constexpr uint32_t kPolicyDisallow = 3;

uint32_t AllowValue(TAllowDisAllowPolicyOption option) {
  return option == TAllowDisAllowPolicyOption::Allow ? kPolicyAllow : kPolicyDisallow;
}

uint32_t JavaValue(TJavaPolicyOption option) {
  switch (option) {
    case TJavaPolicyOption::Prohibited: return 0;
    case TJavaPolicyOption::High: return 0x10000;
    case TJavaPolicyOption::Medium: return 0x20000;
    case TJavaPolicyOption::Low: return 0x30000;
    case TJavaPolicyOption::Custom: return 0x800000;
  }
  return 0;
}

}  // namespace

uint32_t HostFlag(TUserInterfaceOption option) {
  // The flags run from 0x1 upward, with 0x8000 left out.
  const int index = static_cast<int>(option);
  return index < 15 ? 1u << index : 1u << (index + 1);
}

uint32_t HostFlags(const TUserInterfaceOptions& options) {
  uint32_t flags = 0;
  for (TUserInterfaceOption option : options) flags += HostFlag(option);
  return flags;
}

TUrlActionAnswer TSecurityManager::ProcessUrlAction(uint32_t action, size_t bufferSize,
                                                    uint32_t& policy) const {
  uint32_t value = 0;
  if (action >= 0x1200 && action <= 0x13FF)
    value = AllowValue(UrlPolicy.ActiveX);
  else if (action == 0x1406)
    value = AllowValue(UrlPolicy.CrossDomainData);
  else if (action >= 0x1400 && action <= 0x15FF)
    value = AllowValue(UrlPolicy.Scripts);
  else if (action == 0x1602 || action == 0x1603)
    value = AllowValue(UrlPolicy.SubmitForms);
  else if (action == 0x1605 || (action >= 0x1C00 && action <= 0x1CFF))
    value = JavaValue(UrlPolicy.JavaPermissions);
  else
    return TUrlActionAnswer::DefaultAction;
  if (bufferSize < 4) return TUrlActionAnswer::False;
  policy = value;
  return TUrlActionAnswer::Ok;
}

namespace {

// The path with its links resolved by the system, as bytes; empty when it
// cannot be resolved (it is missing, say) or is no UTF-8 text, which every
// comparison of ours needs.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || path.find('\0') != std::string::npos || realpath(path.c_str(), resolved) == nullptr)
    return {};
  std::string bytes(resolved);
  return Utf8Sanitize(bytes) == bytes ? bytes : std::string();
}

// The file the engine opens for a local file's URL, resolved. The engine
// hands the file system the bytes the path's escapes stand for, so they are
// decoded to bytes and never through a text codec, which would put a
// replacement character in place of bytes that are no UTF-8 and so name
// another file. Dot segments go as the engine takes them, by their text,
// before any link is followed; a segment holding an escaped "/" or NUL
// names no file.
std::string EngineLocalFile(const QUrl& url) {
  if (!url.isLocalFile() || !url.host().isEmpty()) return {};
  std::vector<QByteArray> segments;
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  if (!encoded.startsWith('/')) return {};
  for (const QByteArray& part : encoded.mid(1).split('/')) {
    const QByteArray segment = QByteArray::fromPercentEncoding(part);
    if (segment.contains('/') || segment.contains('\0')) return {};
    if (segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (const QByteArray& segment : segments) path += '/' + segment.toStdString();
  return ResolvedPath(path.empty() ? "/" : path);
}

std::mutex processFoldersMutex;
std::vector<std::string> processFolders;

}  // namespace

void AddProcessTrustedFolder(const std::string& folder) {
  std::lock_guard lock(processFoldersMutex);
  processFolders.push_back(folder);
}

TSecurityManager::TSecurityManager() {
  AddTrustedFolder(ExtractParentDir(ProgramFileName()));
  AddTrustedFolder(PayloadFolder());
  std::lock_guard lock(processFoldersMutex);
  for (const std::string& folder : processFolders) AddTrustedFolder(folder);
}

void TSecurityManager::AddTrustedFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::string path = ResolvedPath(folder);
  if (path.empty()) return;
  if (!path.ends_with('/')) path += '/';
  if (std::find(folders_.begin(), folders_.end(), path) == folders_.end())
    folders_.push_back(path);
}

bool TSecurityManager::IsTrusted(const QUrl& url) const {
  if (url.scheme().compare(kTarqScheme, Qt::CaseInsensitive) == 0) return true;
  const std::string path = EngineLocalFile(url);
  if (path.empty()) return false;
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const std::string& folder) { return path.starts_with(folder); });
}

bool TSecurityManager::IsTrustedCaller(const QUrl& document, const QUrl& origin) const {
  if (!IsTrusted(document)) return false;
  const QString scheme = origin.scheme();
  return scheme.isEmpty() || scheme.compare(document.scheme(), Qt::CaseInsensitive) == 0 ||
         scheme.compare(kTarqScheme, Qt::CaseInsensitive) == 0;
}

bool TSecurityManager::CanScriptTrusted(const QUrl& document, const QUrl& origin) const {
  if (document.scheme().compare("about", Qt::CaseInsensitive) == 0 || IsTrusted(document)) return false;
  return origin.scheme().compare("file", Qt::CaseInsensitive) == 0;
}

}  // namespace tarq
