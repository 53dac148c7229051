// The HTML dictionary: a cell dictionary implemented by a page. The page is
// run in the system's browser window with a short request as its data text
// ("edit,<value>" to let the user pick, shown; "verify,<key>" to check,
// hidden; with a filter, such as a cell's period, before the value) and
// answers by leaving a text there: a value, or a value and further fields
// separated by tabs. A page that leaves the request as it was cancelled.
//
// The dictionary remembers the fields of its last answer for the value they
// belong to, so that checking the value just picked costs no page. Once the
// user cancelled a pick, or a page left a check unanswered, checks of other
// keys no longer run the page.
#pragma once

#include <functional>
#include <string>

#include "dicts/dictlink.h"
#include "grid/dictionary.h"
#include "platform/stringlist.h"

namespace tarq {

// The browser window's ways of running a page (its OpenBrowser flags).
constexpr int kHtmlDictPickFlags = 11;  // wait, visible, placement kept per address
constexpr int kHtmlDictCheckFlags = 1;  // wait, hidden

// Runs the page at uri with request as its data text and returns the data
// text as the page left it.
using THtmlDictPageRunner =
    std::function<std::string(const std::string& uri, const std::string& request, int flags)>;
// The program installs the browser window's runner at start (dicts/web/).
// Without one every page answers as one that cannot be loaded: the request
// comes back. Returns the runner before.
THtmlDictPageRunner SetHtmlDictPageRunner(THtmlDictPageRunner runner);

class TExtHTMLDict : public IFastDictionary, public IFastDictionaryEx {
 public:
  TExtHTMLDict() = default;
  TExtHTMLDict(const TExtHTMLDict&) = delete;
  TExtHTMLDict& operator=(const TExtHTMLDict&) = delete;

  // Between BeginInit and EndInit the identifier is only stored, as while a
  // form is read; EndInit registers it.
  void BeginInit() { link_.BeginLoading(); }
  void EndInit() { link_.Loaded(); }

  std::string URI;
  const std::string& CoderId() const { return link_.Id(); }
  void SetCoderId(const std::string& value) { link_.SetId(value); }

  // IFastDictionary. Identifier, column and caption are not used: the page
  // alone decides.
  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override;
  bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                   std::string& key) override;
  void FillList(const std::string&, int, TStringList&) override {}
  void Reset() override {}

  // IFastDictionaryEx: the same with the filter handed to the page.
  bool CheckValueEx(const std::string& dictId, int column, bool verify, TStringList& fields,
                    const std::string& key, const std::string& filter) override;
  bool SelectValueEx(const std::string& dictId, int column, const std::string& caption,
                     std::string& key, const std::string& filter) override;
  void FillListEx(const std::string&, int, TStringList&, const std::string&) override {}

  const TStringList& Fields() const { return fields_; }
  const std::string& CachedValue() const { return cached_; }
  bool Cancelled() const { return cancelled_; }

 private:
  bool Check(bool verify, TStringList& fields, const std::string& key, const std::string& request);
  bool Select(std::string& key, const std::string& request);

  TStringList fields_;
  std::string cached_;
  bool cancelled_ = false;
  TDictionaryLink link_{this, this};
};

}  // namespace tarq
