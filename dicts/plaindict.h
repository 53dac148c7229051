// The plain dictionary: a cell dictionary whose entries come from a ".dic"
// text file, one entry per line with fields separated by "=", lines without
// "=" heading groups. It answers lookups by field and lets the user pick an
// entry in the pick list (dicts/dictform.h).
//
// The file is windows-1251 text of which only the first 64000 bytes count;
// Items hold it as UTF-8 lines. A file that cannot be read leaves the items
// as they were.
#pragma once

#include <string>

#include "dicts/dictlink.h"
#include "grid/dictionary.h"
#include "platform/stringlist.h"

namespace tarq {

constexpr int64_t kPlainDictMaxBytes = 64000;

class TPlainDict : public IFastDictionary {
 public:
  TPlainDict() = default;
  TPlainDict(const TPlainDict&) = delete;
  TPlainDict& operator=(const TPlainDict&) = delete;

  // Between BeginInit and EndInit the properties are only stored, as while a
  // form is read; EndInit then loads the items and registers the identifier.
  void BeginInit() { link_.BeginLoading(); }
  void EndInit();

  const std::string& CoderId() const { return link_.Id(); }
  void SetCoderId(const std::string& value) { link_.SetId(value); }
  // A path inside FilePlace (a compiled-help file or a folder), or a storage
  // URL when FilePlace is empty. Setting either reloads the items.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value);
  const std::string& FilePlace() const { return filePlace_; }
  void SetFilePlace(const std::string& value);

  const TStringList& Items() const { return items_; }
  void SetItems(const TStringList& items) { items_.Assign(items); }
  void LoadItems();

  // IFastDictionary. Identifier and verify flag are not used.
  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override;
  // Always true; key changes only when the user chose.
  bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                   std::string& key) override;
  void FillList(const std::string&, int, TStringList&) override {}
  void Reset() override {}

 private:
  TStringList items_;
  std::string fileName_;
  std::string filePlace_;
  TDictionaryLink link_{this};
};

}  // namespace tarq
