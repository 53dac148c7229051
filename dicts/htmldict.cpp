/*
 * Runs the HTML dictionary's page through one runner held for the whole process and turns the
 * page's answers into a key and fields. The four interface methods build the request text and hand
 * it to Select or Check. These two share the cached value, its fields and the cancelled flag:
 * Select stores what a pick answered, and Check reuses it when that same key is checked next, so
 * no page runs.
 */
#include "dicts/htmldict.h"

#include <algorithm>
#include <utility>

namespace tarq {

namespace {

THtmlDictPageRunner& HtmlDictPageRunner() {
  // A function-local static, created on first use and empty until SetHtmlDictPageRunner installs a
  // runner.
  static THtmlDictPageRunner runner;
  return runner;
}

std::string RunPage(const std::string& uri, const std::string& request, int flags) {
  // With no runner the request itself comes back, which Select and Check both read as a cancel.
  return HtmlDictPageRunner() ? HtmlDictPageRunner()(uri, request, flags) : request;
}

// The answer's fields, one a line: its tabs become line breaks.
void TakeFields(const std::string& answer, TStringList& fields) {
  std::string text = answer;
  std::replace(text.begin(), text.end(), '\t', '\n');
  fields.SetText(text);
}

}  // namespace

THtmlDictPageRunner SetHtmlDictPageRunner(THtmlDictPageRunner runner) {
  // Puts the new runner in place and returns the previous one.
  return std::exchange(HtmlDictPageRunner(), std::move(runner));
}

bool TExtHTMLDict::Select(std::string& key, const std::string& request) {
  const std::string answer = RunPage(URI, request, kHtmlDictPickFlags);
  // An answer equal to the request is a cancel; the flag set here later keeps Check from running
  // the page for other keys.
  if (answer == request) {
    cancelled_ = true;
    return false;
  }
  if (answer.find('\t') != std::string::npos) {
    TakeFields(answer, fields_);
    // The first field is the key: an answer "12\tName" gives key "12" and fields "12" and "Name".
    key = fields_.Count() > 0 ? fields_[0] : std::string();
  } else {
    // A bare value is its own only field; the fields of an earlier answer
    // belong to another value.
    key = answer;
    fields_.Clear();
    fields_.Add(answer);
  }
  cached_ = key;
  return true;
}

bool TExtHTMLDict::Check(bool verify, TStringList& fields, const std::string& key,
                         const std::string& request) {
  // The key of the last answer is served from the stored fields, whether or not verify is set.
  if (key == cached_) {
    fields.Assign(fields_);
    return true;
  }
  // Without verify, or once cancelled, an unknown key is accepted with fields left untouched.
  if (!verify || cancelled_) return true;
  const std::string answer = RunPage(URI, request, kHtmlDictCheckFlags);
  if (answer == request) {
    cancelled_ = true;
    return true;
  }
  // An empty answer is "no such key": the fields kept stay those of the
  // cached value.
  if (answer.empty()) return false;
  TakeFields(answer, fields_);
  fields.Assign(fields_);
  cached_ = key;
  return true;
}

bool TExtHTMLDict::SelectValue(const std::string&, int, const std::string&, std::string& key) {
  return Select(key, "edit," + key);
}

bool TExtHTMLDict::SelectValueEx(const std::string&, int, const std::string&, std::string& key,
                                 const std::string& filter) {
  return Select(key, "edit," + filter + "," + key);
}

bool TExtHTMLDict::CheckValue(const std::string&, int, bool verify, TStringList& fields,
                              const std::string& key) {
  return Check(verify, fields, key, "verify," + key);
}

bool TExtHTMLDict::CheckValueEx(const std::string&, int, bool verify, TStringList& fields,
                                const std::string& key, const std::string& filter) {
  return Check(verify, fields, key, "verify," + filter + "," + key);
}

}  // namespace tarq
