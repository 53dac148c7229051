// TxbrlHTMLProtocolForm: the model of the validation protocol window. It holds
// the protocol document, the run state and the renderer's state, turns each
// progress record of a validation job into the document as it arrives, and
// answers the window's buttons: stop, print, find, open the stored protocol,
// and the refusal to close during a run. Its window (editor/validation/qt) shows the
// document in the browser control and the buttons and progress bar below.
//
// Everything runs on the user-interface thread; waits process messages
// through the pump.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/validation/protocolblocks.h"
#include "editor/validation/protocoltexts.h"
#include "editor/validation/statistics.h"

namespace tarq {

class IUiPump;

// What the model asks of its window; a headless model has none.
class IProtocolWindow {
 public:
  virtual ~IProtocolWindow() = default;
  // The buttons' or the progress bar's state changed.
  virtual void ControlsChanged() = 0;
  // The browser's print preview and find dialog of the protocol document.
  virtual void PrintPreview() = 0;
  virtual void ShowFindDialog() = 0;
};

struct TProtocolButton {
  bool Enabled = false;
  int Tag = 0;
};

struct TProtocolProgress {
  int Max = 100;
  int Position = 0;
};

constexpr char kProtocolCaption[] = "Протокол логического контроля";

class TxbrlHTMLProtocolForm {
 public:
  explicit TxbrlHTMLProtocolForm(IUiPump& pump);
  TxbrlHTMLProtocolForm(const TxbrlHTMLProtocolForm&) = delete;
  TxbrlHTMLProtocolForm& operator=(const TxbrlHTMLProtocolForm&) = delete;
  ~TxbrlHTMLProtocolForm();

  IProtocolWindow* Window = nullptr;

  // ---- Controls ----------------------------------------------------------------
  TProtocolButton BtnStop, btnPrint, btnBrowser;
  TProtocolProgress Progress;
  void ControlsChanged();

  // ---- The browser's document -----------------------------------------------------
  // The current document; DocumentNumber counts the documents the browser
  // was given, so that the window sees a new one.
  TProtocolDocument& Document() { return *document_; }
  const TProtocolDocument& Document() const { return *document_; }
  int DocumentNumber() const { return documentNumber_; }
  // Navigates to an empty document.
  void NewDocument();
  // Empties the document's body and adds the protocol's title, which becomes
  // MainBlock and CurrentBlock; the stack starts empty.
  void StartProtocol();

  // ---- Run state ------------------------------------------------------------
  std::string Selection;
  std::string DataFile;
  std::string ProtocolPath;
  int ViolationsLimit = 0;
  int TimeLimit = 0;
  std::string Exclusions;
  std::vector<std::string> UnsavedWindows;
  bool CheckUserFormulas = false;
  int StructureState = 0;
  int PassedTotal = 0;
  int ViolationsTotal = 0;
  THtmlElement* MainBlock = nullptr;
  THtmlElement* CurrentBlock = nullptr;
  THtmlElement* LoadingBlock = nullptr;
  std::shared_ptr<TStatisticsDocument> StatisticsDocument;
  std::string StatisticsUrl;
  std::function<void(TxbrlHTMLProtocolForm& sender)> OnDone;
  std::unique_ptr<TMiniStack> Stack;
  bool Idle = true;
  // The runtime's file operations on the stored protocol: whether it exists,
  // and opening a copy of it in the desktop's program.
  std::function<bool(const std::string& file)> ProtocolFileExists;
  std::function<void(const std::string& file)> OpenProtocolFile;

  // ---- Renderer state ----------------------------------------------------------
  std::string PendingFormula;
  std::string LastFiringId;
  int FiringNumber = 0;
  THtmlElement* FormulaCell = nullptr;
  std::vector<std::string> VariableNames, VariableValues, VariableInfos;
  int RowShade = 0;

  // ---- Rendering ---------------------------------------------------------------
  void RenderProgressRecord(bool& Stop, int Kind, int Number, int Count, const std::string& Id,
                            const std::string& Text, const std::string& Data);
  void RenderProgressRecord(bool& Stop, const TestProgressRecord& record);
  void ResetFormulaValues();
  void RenderFormulaValues(const std::string& Formula, const std::vector<std::string>& Names,
                           const std::vector<std::string>& Values,
                           const std::vector<std::string>& Infos, THtmlElement* Cell);
  int IndexOfVariable(const std::string& Name) const;

  // ---- Window handlers -----------------------------------------------------------
  void btnPrintClick();
  void SpeedButton1Click();
  void BtnStopClick();
  // True when the window may close; during a run shows the refusal.
  bool FormCloseQuery();
  void btnBrowserClick();

  void ProcessMessages();

 private:
  void RenderResult(int number, int count, const std::string& id, const std::string& result);
  void RenderFiring(const std::string& key, const std::string& title);
  void RenderFormula(const std::string& formula);
  void RenderVariable(const std::string& name, const std::string& json);
  // False when the record needs no message pass afterwards.
  bool RenderFilterDetail(const std::string& kind, const std::string& text);
  void RenderNote(const std::string& text);
  void RenderRoleBegin(const std::string& title);
  void RenderRoleEnd(int passed, int violations);
  void RenderValidationError(const std::string& text);
  // CurrentBlock := the stack's entry of that name, when there is one.
  void UnwindTo(const char* name);
  void WaitForStatistics();
  THtmlElement* AddText(THtmlElement* parent, const std::string& text, int size,
                        const char* weight, const char* colour);

  IUiPump& pump_;
  std::unique_ptr<TProtocolDocument> document_;
  int documentNumber_ = 0;
};

}  // namespace tarq
