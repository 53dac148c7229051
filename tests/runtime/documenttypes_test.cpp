// Which fetched files the desktop may open: documents by name, by their
// first bytes and by their permissions.
#include "runtime/documenttypes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

TEST(DocumentTypes, OnlyDocumentsThatCannotRunAreOpened) {
  ScratchFolder scratch;
  const struct {
    const char* name;
    std::string content;
    mode_t mode;
    bool openable;
  } cases[] = {
      {"protocol.html", "<html></html>", 0600, true},
      {"Отчёт.PDF", "%PDF-1.7", 0600, true},
      {"scan.jpeg", "\xff\xd8\xff", 0600, true},
      {"empty.txt", "", 0600, true},
      {"archive.zip", "PK\3\4", 0600, true},
      {"data.xlsx", "PK\3\4", 0644, true},
      // Names of programs, or none.
      {"run.sh", "echo", 0600, false},
      {"setup.exe", "text", 0600, false},
      {"app.desktop", "[Desktop Entry]", 0600, false},
      {"README", "text", 0600, false},
      {"lib.so", "text", 0600, false},
      {"page.html.sh", "<html>", 0600, false},
      // A document's name on a program.
      {"elf.pdf", std::string("\x7f" "ELF\2\1\1\0", 8), 0600, false},
      {"script.txt", "#!/bin/sh\n", 0600, false},
      {"windows.doc", std::string("MZ\x90\0", 4), 0600, false},
      {"short.txt", "M", 0600, true},
      // Anything the system would let run.
      {"marked.pdf", "%PDF-1.7", 0700, false},
      {"group.txt", "text", 0610, false},
  };
  for (const auto& c : cases) {
    const std::string file = scratch / c.name;
    WriteFile(file, c.content);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(IsOpenableDocument(file), c.openable) << c.name;
  }
  // A folder or a missing file is never a document; nor is a link to one.
  EXPECT_FALSE(IsOpenableDocument(scratch / "missing.pdf"));
  ::mkdir((scratch / "folder.pdf").c_str(), 0700);
  EXPECT_FALSE(IsOpenableDocument(scratch / "folder.pdf"));
  ASSERT_EQ(::symlink((scratch / "protocol.html").c_str(), (scratch / "link.html").c_str()), 0);
  EXPECT_FALSE(IsOpenableDocument(scratch / "link.html"));
}

}  // namespace
}  // namespace tarq
