/*
 * Decides which files may be handed on to open: the extension must be listed, and
 * IsOpenableDocument also opens the file to check its type, permissions and first bytes.
 */
#include "runtime/documenttypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sysutils.h"

namespace tarq {

namespace {

// The protocol of the checks (HTML), the instance and its packages, and the
// files users attach to a report.
constexpr std::string_view kDocumentExtensions[] = {
    ".pdf", ".htm", ".html", ".xml", ".xbrl", ".txt", ".csv", ".log", ".rtf",
    ".doc", ".docx", ".odt", ".xls", ".xlsx", ".ods", ".ppt", ".pptx", ".odp",
    ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".zip",
};

}  // namespace

bool IsDocumentFileName(std::string_view fileName) {
  const std::string extension = LowerCase(ExtractFileExt(std::string(fileName)));
  for (std::string_view known : kDocumentExtensions)
    if (extension == known) return true;
  return false;
}

bool LooksExecutable(std::string_view head) {
  return head.starts_with("\x7f" "ELF") || head.starts_with("#!") || head.starts_with("MZ");
}

bool IsOpenableDocument(const std::string& fileName) {
  if (!IsDocumentFileName(fileName)) return false;
  // O_NOFOLLOW refuses a symbolic link, so the checks below look at the named file itself.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  char head[4] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Only four bytes are read; a shorter file is judged on what it holds, so an empty file passes.
  const ssize_t read = regular ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  if (!regular || read < 0) return false;
  // Any execute bit rejects the file, whatever its name and content.
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return false;
  return !LooksExecutable(std::string_view(head, static_cast<size_t>(read)));
}

}  // namespace tarq
