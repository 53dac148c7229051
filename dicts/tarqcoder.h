// The code dictionary: offers a structured-code description to report cells.
// Registered under CoderId in the process-wide dictionary registry, it checks
// a cell's value against the description and lets the user compose one in
// the code editor window.
//
// Ownership: the component owns its model and its editor; the registry holds
// only a forwarder to it (dicts/dictlink.h).
#pragma once

#include <memory>
#include <string>

#include "dicts/coder.h"
#include "dicts/dictlink.h"
#include "grid/dictionary.h"

namespace tarq {

// The editor window as the dictionary drives it; the Qt window implements
// it, tests give a stand-in. It watches the model as its ICoderView.
class ICodeEditorUi : public ICoderView {
 public:
  virtual void SetCaption(const std::string& caption) = 0;
  // Shows the window modally; true when closed with OK.
  virtual bool Execute() = 0;
};

class TTarqCoder : public IFastDictionary {
 public:
  // editor may be null: nothing can then be selected.
  explicit TTarqCoder(std::unique_ptr<ICodeEditorUi> editor = nullptr);
  ~TTarqCoder() override;
  TTarqCoder(const TTarqCoder&) = delete;
  TTarqCoder& operator=(const TTarqCoder&) = delete;

  // Between BeginInit and EndInit the properties are only stored, as while a
  // form is read; EndInit then loads the file and registers the identifier.
  void BeginInit() {
    loading_ = true;
    link_.BeginLoading();
  }
  void EndInit();

  const std::string& CoderId() const { return link_.Id(); }
  void SetCoderId(const std::string& value);
  const std::string& FileName() const { return fileName_; }
  // Reloads the model; errors of the coder file propagate.
  void SetFileName(const std::string& value);
  const std::string& FilePlace() const { return filePlace_; }
  void SetFilePlace(const std::string& value);

  bool Verify = true;

  // IFastDictionary. The identifier, column and the caller's verify flag
  // are not used: the component's own Verify decides.
  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override;
  bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                   std::string& key) override;
  void FillList(const std::string&, int, TStringList&) override {}
  void Reset() override {}

  TCoder& Coder() { return coder_; }
  ICodeEditorUi* Editor() const { return editor_.get(); }

 private:
  void Reload();

  std::unique_ptr<ICodeEditorUi> editor_;
  TCoder coder_;
  std::string fileName_;
  std::string filePlace_;
  bool loading_ = false;
  TDictionaryLink link_{this};
};

}  // namespace tarq
