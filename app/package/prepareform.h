// The package window "Подготовка отчета к отправке" as a model: the run's
// options as the window's controls show them, which controls are enabled,
// the texts of its header and file labels, and the options kept in the
// settings store from one run of the program to the next. The window (its
// Qt view) shows this state and turns clicks into the calls below; the run
// itself is TPrepareReport's.
#pragma once

#include <memory>
#include <string>

#include "app/package/preparepackage.h"
#include "editor/dialogs/logform.h"

namespace tarq {

class THashTree;

// The package's log in the process's shared log window "Протокол", which
// also owns the run's messages about what it shows.
class TSharedPrepareLog : public IPrepareLog {
 public:
  void Clear() override { logForm().Clear(); }
  void Add(const std::string& line) override { logForm().Add(line); }
  void BringToFront() override { logForm().BringToFront(); }
  void* Owner() override { return logForm().Handle(); }
};

constexpr char kPrepareFormCaption[] = "Подготовка отчета к отправке";
// The key of the stored options; a sub-key per product prefix.
constexpr char kPrepareFormKey[] = "software\\morvanel\\xbrlReports\\prepareReport";

// Which controls can be used. Packet covers the group "Подготовка пакета"
// and all it holds apart from the time-stamp servers and encryption.
struct TPrepareEnabled {
  bool Packet = false;
  bool TimeServer[2] = {false, false};
  bool Encode = false;
  bool ChooseModels = false;
};

// Where the two columns of the package group go for a client width: the
// signers' tabs take Half, the recipients' tabs (and the encryption box and
// its note below them) Half too, from DestsLeft.
struct TPacketLayout {
  int Half = 0;
  int DestsLeft = 0;
};

class TprepareForm {
 public:
  TprepareForm(IPackageData& data, IPrepareLog& log);
  TprepareForm(const TprepareForm&) = delete;
  TprepareForm& operator=(const TprepareForm&) = delete;

  // What the main window passes at every opening: the data place, the
  // instance file's name, the package's name and the attached files (full
  // path -> title; the caller's, valid while the window shows). Encryption
  // is unticked; the second signer shows only where the configuration
  // allows two signatures.
  void Open(IPackageData& data, const std::string& xbrlFileName, const std::string& packageName,
            const THashTree* attachedFiles);
  // Before the window shows: the header and the file labels, then the
  // stored options and the rules that follow them.
  void Execute();
  // The window closed: its options are kept.
  void Close() { SaveOptions(); }

  IPackageData& Data() const { return *data_; }
  TPrepareReport& Report() { return report_; }
  TPrepareOptions& Options() { return report_.Options(); }
  const TPrepareOptions& Options() const { return report_.Options(); }
  const TPrepareEnabled& Enabled() const { return enabled_; }
  bool SecondSignerVisible() const { return secondSigner_; }

  // "ОГРН: ..., Отчетный период: ..."
  const std::string& Header() const { return header_; }
  const std::string& XbrlFileLabel() const { return xbrlFileName_; }
  std::string ArchiveLabel() const { return "arch_" + packageName_; }
  // The file the package mode leaves in the destination: encrypted, the
  // package's name with ".enc".
  std::string PacketLabel() const { return packageName_ + (Options().Encode ? ".enc" : ""); }

  // A mode radio chosen.
  void ModeClick(TPrepareMode mode);
  // The time-stamp box of signer k (0, 1).
  void TimeStampClick(int k, bool ticked);
  // A scope radio: all models or the chosen ones.
  void ScopeClick(bool allModels);
  // The certificate links of signer k (0, 1) and recipient k (0..2).
  void ChooseSigner(int k);
  void ChooseRecipient(int k);

  // "Выполнить". A run started while one is going on (the log lets
  // clicks through) does nothing and answers false. Editing windows with
  // unsaved changes are asked first; "Отмена" stops here (false).
  bool Run();
  bool Running() const { return running_; }

  // The stored options, then the rules that follow from them.
  void RestoreOptions();
  void SaveOptions();
  // The settings-store key of the options, for the product prefix.
  static std::string OptionsKey(const std::string& prefix);

  static TPacketLayout PacketLayout(int clientWidth, int signersLeft);

 private:
  void TimeStampRule(int k);
  void AfterRestore();

  IPackageData* data_;
  TPrepareReport report_;
  TPrepareEnabled enabled_;
  std::string xbrlFileName_;
  std::string packageName_;
  std::string header_;
  bool secondSigner_ = false;
  bool running_ = false;
};

}  // namespace tarq
