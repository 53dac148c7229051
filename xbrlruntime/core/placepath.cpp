/*
 * Turns the path text of a request into a native path and checks that it stays inside a root,
 * first lexically and then after links are resolved with weakly_canonical. Segments is the shared
 * splitter, used both for confining and for reading the parent folder names. RelativeToRoot
 * rewrites outgoing text so that paths below the root appear relative to it. The remaining
 * functions are small checks on names and places.
 */
#include "xbrlruntime/core/placepath.h"

#include <filesystem>
#include <system_error>

#include "platform/sysutils.h"
#include "xbrlruntime/core/rterrors.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void RefusePlace(std::string_view text, const char* why) {
  throw ERequestError("Недопустимый путь \"" + std::string(text) + "\": " + why);
}

// Segments of the text split at both separators, without empty and "."
// segments.
std::vector<std::string> Segments(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      // Empty segments from repeated separators and "." segments are dropped; ".." is kept so the
      // caller can refuse it.
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

bool Inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  // Compares component by component, not by string prefix: root /a/b and path /a/bc differ at "bc"
  // against "b" and give false.
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // std::filesystem gives a trailing separator as an empty last component.
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

fs::path Resolved(const fs::path& path) {
  std::error_code error;
  // Follows links in the existing part of the path and keeps the remaining part as written.
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) throw ERequestError("Недопустимый путь \"" + path.string() + "\": " + error.message());
  return resolved;
}

}  // namespace

std::string ConfinePlace(std::string_view placeText, const std::string& root) {
  if (placeText.empty()) RefusePlace(placeText, "пустой путь");
  if (placeText.find('\0') != std::string_view::npos) RefusePlace(placeText, "символ NUL");
  // A second character ':' is taken as a drive letter, as in "C:x".
  if (placeText.size() >= 2 && placeText[1] == ':') RefusePlace(placeText, "буква диска");
  // Decided from the raw first character, because splitting into segments drops the leading
  // separator.
  const bool absolute = placeText[0] == '/' || placeText[0] == '\\';
  std::vector<std::string> parts = Segments(placeText);
  for (const std::string& part : parts)
    if (part == "..") RefusePlace(placeText, "переход в родительскую папку");
  if (parts.empty()) RefusePlace(placeText, "нет имени файла");

  std::string joined;
  // For example, "a\\b//./c" joins to "/a/b/c".
  for (const std::string& part : parts) joined += "/" + part;
  if (root.empty()) {
    if (!absolute) RefusePlace(placeText, "путь не абсолютный");
    return joined;
  }

  const fs::path rootPath = fs::path(root).lexically_normal();
  // substr(1) drops the leading "/", because appending an absolute path with / would replace
  // rootPath instead of extending it.
  fs::path path = absolute ? fs::path(joined) : rootPath / joined.substr(1);
  path = path.lexically_normal();
  if (!Inside(path, rootPath)) RefusePlace(placeText, "вне корневой папки");
  // The second check catches a link inside the root that points out of it.
  if (!Inside(Resolved(path), Resolved(rootPath)))
    RefusePlace(placeText, "ссылка ведет из корневой папки");
  return path.string();
}

std::string RelativeToRoot(std::string_view text, const std::string& root) {
  std::string folder = root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder == "/") return std::string(text);
  // What may follow the root's name where the text names the root itself.
  const auto endsName = [](char c) { return c == '"' || c == '\'' || c == ' ' || c == ':'; };
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(folder); at != std::string_view::npos; at = text.find(folder, from)) {
    const size_t end = at + folder.size();
    result.append(text, from, at - from);
    // With root "/srv/data", "open /srv/data/x" becomes "open x".
    if (end < text.size() && text[end] == '/') {
      from = end + 1;
    } else if (end == text.size() || endsName(text[end])) {
      result += '.';
      from = end;
    } else {
      // Another folder whose name begins as the root's.
      result.append(text, at, folder.size());
      from = end;
    }
  }
  result.append(text, from);
  return result;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

bool IsDataFile(std::string_view path) { return ExtractFileName(path) == kDataFileName; }

std::vector<std::string> ParentFolderNames(std::string_view path, size_t count) {
  std::vector<std::string> parts = Segments(path);
  // The last segment is taken to be the file itself.
  if (!parts.empty()) parts.pop_back();  // the file itself
  if (parts.size() > count) parts.erase(parts.begin(), parts.end() - static_cast<long>(count));
  return parts;
}

bool IsScratchPlace(std::string_view dataFile) {
  std::vector<std::string> folders = ParentFolderNames(dataFile, 3);
  // In that example folders[0] is "*s", so the path is a scratch place.
  return folders.size() == 3 && folders[0].starts_with('*');
}

}  // namespace tarq
