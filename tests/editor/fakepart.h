// A report part without a window for the tests of the registry of report
// windows: it notes, as lines in order, what the registry asks of it.
#pragma once

#include <string>
#include <vector>

#include "editor/reportpart.h"
#include "platform/exceptions.h"

namespace tarq::test {

// What the registry asked of a part, as lines in order.
struct TPartLog {
  // One entry per call, in call order, each starting with the call's word, such as "show K" or
  // "close? K".
  std::vector<std::string> Lines;
  // Made and Freed are raised by the constructor and destructor, so a test can compare them to see
  // whether every part made was also freed.
  int Made = 0;
  int Freed = 0;
};

class TFakePart : public IReportPart {
 public:
  // The log is held by reference and must outlive the part.
  explicit TFakePart(TPartLog& log) : log_(log) { ++log_.Made; }
  ~TFakePart() override { ++log_.Freed; }

  const std::string& PartKey() const override { return key_; }
  void SetPartKey(const std::string& key) override { key_ = key; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  const std::string& Caption() const override { return caption_; }
  void SetRestrictions(const TStringList* list) override {
    // A null list is noted as "restrictions none".
    Note("restrictions " + (list != nullptr ? list->CommaText() : std::string("none")));
  }
  // The list is handed out by reference for the caller to fill; the call itself is not noted.
  TStringList& TransferSources() override { return sources_; }
  void AddPage(const std::string& modelKey, const std::string& caption, const std::string& importXmlmFile,
               const std::string& holder) override {
    Note("page " + modelKey + "|" + caption + "|" + importXmlmFile + "|" + holder);
  }
  void RestorePlacement(const std::string& name) override { Note("restore " + name); }
  void SavePlacement(const std::string& name) override { Note("save " + name); }
  void ShowAndLoad(const std::string& key) override { Note("show " + key); }
  // Copies LoadedModels, which the test sets, into the caller's list.
  void GetLoadedModels(TStringList& list) override { list.Assign(LoadedModels); }
  void SetModelHolder(const std::string& modelKey, const std::string& holder) override {
    Note("holder " + modelKey + "|" + holder);
  }
  bool CloseQuery() override {
    Note("close? " + key_);
    return MayClose;
  }
  // The line is noted before FailClose throws, so a failed close still shows in the log, but
  // OnClosed is then not called.
  void FormClose() override {
    Note("close " + key_);
    if (FailClose) throw Exception("Ошибка закрытия " + key_);
    TCloseAction action = TCloseAction::Hide;
    if (OnClosed) OnClosed(*this, action);
  }
  void RecalculateAll() override { RunGroupStep("recalculate"); }
  void ClearZeroNumerics() override { RunGroupStep("clear zeros"); }

  TStringList LoadedModels;
  bool MayClose = true;
  bool FailClose = false;
  bool FailGroupStep = false;

 private:
  void Note(const std::string& line) { log_.Lines.push_back(line); }
  // The step is noted and reported through OnStatus before FailGroupStep throws, so the log and
  // the status both show a step that failed.
  void RunGroupStep(const std::string& name) {
    Note(name + " " + key_);
    if (OnStatus) OnStatus(nullptr, name + " " + key_);
    if (FailGroupStep) throw Exception("Ошибка пересчета");
  }

  TPartLog& log_;
  std::string key_;
  std::string caption_;
  TStringList sources_;
};

}  // namespace tarq::test
