// The dictionaries the pages of an editing window ask for, chosen by the
// extension of their identifiers.
#include <filesystem>
#include <mutex>

#include "dicts/htmldict.h"
#include "dicts/plaindict.h"
#include "dicts/tarqcoder.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/sysutils.h"
#include "repgrid/taxismembers.h"
#include "runtime/facade.h"
#include "runtime/runtimelog.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Guards coderEditorMaker, which SetCoderEditorMaker may swap while NewCoderEditor is reading it.
std::mutex coderEditorMutex;
// Empty until SetCoderEditorMaker installs a maker; while it is empty, every coder gets a null
// editor.
TCoderEditorMaker coderEditorMaker;

// The lock is held through the maker's call, so a swap cannot happen while an editor is being
// made.
std::unique_ptr<ICodeEditorUi> NewCoderEditor() {
  std::lock_guard lock(coderEditorMutex);
  return coderEditorMaker ? coderEditorMaker() : nullptr;
}

// Each call makes a fresh coder. verify is true for ".xml" ids and ids with no extension, and
// false for ".code" and ".cod".
std::shared_ptr<IFastDictionary> NewCoder(const std::string& id, const std::string& file, bool verify) {
  auto coder = std::make_shared<TTarqCoder>(NewCoderEditor());
  coder->Verify = verify;
  coder->SetCoderId(id);
  coder->SetFileName(file);
  return coder;
}

}  // namespace

// Returns the maker that was installed before, so a caller can restore it later.
TCoderEditorMaker SetCoderEditorMaker(TCoderEditorMaker maker) {
  std::lock_guard lock(coderEditorMutex);
  std::swap(coderEditorMaker, maker);
  return maker;
}

void TXBRLEditForm::LoadPageDictionary(TXBRLRepGrid&, const std::string& id, const std::string& options,
                                       std::shared_ptr<IFastDictionary>& dictionary) {
  // Cleared first, so an unmatched extension, a missing HTML file or a thrown error all leave the
  // page with no dictionary.
  dictionary.reset();
  try {
    const TStructure& configuration = Facade().Configuration();
    // The last dot splits the id. "debtors.taxis" gives extension ".taxis" and stem "debtors", and
    // "a.b.dic" gives ".dic". An id with no dot is looked up as id + ".xml".
    const size_t dot = id.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : id.substr(dot);
    const std::string stem = dot == std::string::npos ? id : id.substr(0, dot);
    if (extension.empty()) {
      dictionary = NewCoder(id, configuration.ConfigFileName(id + ".xml"), true);
    } else if (extension == ".xml") {
      dictionary = NewCoder(id, configuration.ConfigFileName(id), true);
    } else if (SameText(extension, ".code") || SameText(extension, ".cod")) {
      dictionary = NewCoder(id, configuration.ConfigFileName(id), false);
    } else if (SameText(extension, ".dic")) {
      auto plain = std::make_shared<TPlainDict>();
      plain->SetCoderId(id);
      plain->SetFileName(configuration.ConfigFileName(id));
      dictionary = std::move(plain);
    } else if (SameText(extension, ".taxis")) {
      auto members = std::make_shared<TXBRLTaxisDict>();
      members->SetOptions(options);
      members->SetTaxis(stem);
      dictionary = std::move(members);
    } else if (SameText(extension, ".htm") || SameText(extension, ".html")) {
      const std::string file = configuration.ConfigFileName(id);
      std::error_code error;
      // A failed existence check sets error instead of throwing. A missing file returns with no
      // dictionary and no log entry.
      if (!std::filesystem::exists(file, error)) return;
      auto page = std::make_shared<TExtHTMLDict>();
      page->URI = id.find("://") != std::string::npos ? id : "file://" + file;
      page->SetCoderId(id);
      dictionary = std::move(page);
    }
  } catch (const std::exception& error) {
    // A dictionary that cannot be made leaves its cells without one; the
    // reason goes to the log, where a missing pick list can be traced.
    dictionary.reset();
    LogRuntimeEvent("Справочник " + id + " не создан: " + error.what());
  }
}

}  // namespace tarq
