// Which files of a data place this program hands to the desktop to open:
// documents (texts, tables, pages, pictures, archives) and never anything the
// desktop might run. Files on a data place come from other users, so a file
// is judged by its name and by its first bytes.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The extension (".pdf", any case) names a document type.
bool IsDocumentFileName(std::string_view fileName);

// The first bytes of a file mark a program: an ELF or Windows executable or
// a script with "#!".
bool LooksExecutable(std::string_view head);

// Whether the file on this computer is a document by name and content and
// has no execute permission.
bool IsOpenableDocument(const std::string& fileName);

}  // namespace tarq
