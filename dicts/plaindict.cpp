/*
 * Loads the plain dictionary's entries from a file or a storage stream and answers lookups and
 * picks against them. Both file setters and EndInit end in LoadItems. The setters skip it while
 * loading is under way, so a form that sets name and place reads the file once. CheckValue splits
 * each line on "=" to match a column, and SelectValue hands the whole list to the pick list.
 */
#include "dicts/plaindict.h"

#include <memory>
#include <vector>

#include "core/chmstorage.h"
#include "dicts/dictform.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {

namespace {

// Splits on every "=", keeping empty fields: "a==b" gives "a", "" and "b"; a line without "=" is
// one field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t eq = line.find('=', from);
    fields.push_back(line.substr(from, eq == std::string::npos ? std::string::npos : eq - from));
    if (eq == std::string::npos) return fields;
    from = eq + 1;
  }
}

}  // namespace

void TPlainDict::EndInit() {
  // Both file properties are in place by now, so the items are read once, after the identifier is
  // registered.
  link_.Loaded();
  LoadItems();
}

void TPlainDict::SetFileName(const std::string& value) {
  fileName_ = value;
  if (!link_.Loading()) LoadItems();
}

void TPlainDict::SetFilePlace(const std::string& value) {
  filePlace_ = value;
  if (!link_.Loading()) LoadItems();
}

void TPlainDict::LoadItems() {
  std::string bytes;
  try {
    // An empty FilePlace opens FileName through the file system; otherwise FileName is looked up
    // in FilePlace's storage.
    std::unique_ptr<TStream> stream = filePlace_.empty()
                                          ? FileSystem().OpenReadStream(fileName_)
                                          : GetStorageStream(filePlace_, fileName_);
    // No stream leaves the items as they were.
    if (!stream) return;
    bytes.resize(kPlainDictMaxBytes);
    // Reads at most kPlainDictMaxBytes, then shrinks the buffer to the count actually read.
    bytes.resize(static_cast<size_t>(stream->Read(bytes.data(), kPlainDictMaxBytes)));
  } catch (const Exception&) {
    // A source that fails while read (a server gone, a broken body) is as
    // one that cannot be opened: the cells keep the entries they had.
    return;
  }
  items_.SetText(Cp1251ToUtf8(bytes));
}

bool TPlainDict::CheckValue(const std::string&, int column, bool, TStringList& fields,
                            const std::string& key) {
  if (key.empty()) {
    // An empty key is always found and gets five empty fields.
    for (int i = 0; i < 5; ++i) fields.Add("");
    return true;
  }
  for (int i = 0; i < items_.Count(); ++i) {
    // Fields are numbered from 1; a header line is one field.
    const std::vector<std::string> lineFields = SplitFields(items_[i]);
    // A column outside the line's fields skips the line; the first line whose field matches wins,
    // and all its fields are added.
    if (column < 1 || column > static_cast<int>(lineFields.size()) || lineFields[column - 1] != key)
      continue;
    for (const std::string& field : lineFields) fields.Add(field);
    return true;
  }
  return false;
}

bool TPlainDict::SelectValue(const std::string&, int, const std::string& caption,
                             std::string& key) {
  std::string chosen;
  // key is replaced only when SelectFromList reports a choice.
  if (SelectFromList(items_, key, false, chosen, "", caption)) key = chosen;
  return true;
}

}  // namespace tarq
