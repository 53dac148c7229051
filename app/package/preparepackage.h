// The submission package of the current data place, the model behind the
// package window: the window's options, the choice of certificates and the
// run that writes a single XBRL instance file; or an archive of it with the
// service manifest and the attached files; or that archive signed by one or
// two signers, packed with its signatures and, when asked, encrypted for up
// to three recipients. Validation of the data may come first. Every step is
// a timed line of the log; messages go through the message hook.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/datetime.h"
#include "platform/xmldom.h"

namespace tarq {

class THashTree;
class TInstance;
class TselectPrepareModelsFrm;
class TProxy;
class TStream;
class TStringList;

// What the package takes from the data place: in the program, the runtime
// façade and its configuration (TProxyPackageData).
class IPackageData {
 public:
  virtual ~IPackageData() = default;
  virtual std::string GetPrefix() = 0;
  virtual std::string GetOgrn() = 0;
  virtual std::string GetSchema() = 0;
  // The current period's value, a date ("31.12.2024").
  virtual std::string GetPeriodValue() = 0;
  virtual bool HasTwoSigns() = 0;
  // The menu set of the current period; null when there is none.
  virtual TXmlNode GetMenuSet() = 0;
  // The folder of the data place's data file, with its trailing separator.
  virtual std::string DataFolder() = 0;
  virtual bool Validate(TStringList& lines) = 0;
  // The instance of all models, with the configuration's schema.
  virtual bool GetOutXbrl(TStream& stream) = 0;
  virtual bool FileExists(const std::string& file) = 0;
  virtual bool GetStrings(const std::string& file, TStringList& lines) = 0;
  // A file of the data place appended to stream, and stream as the whole of one.
  virtual bool GetStream(const std::string& file, TStream& stream) = 0;
  virtual bool PutStream(const std::string& file, TStream& stream) = 0;
  // The place's facts of the model into the instance under version.
  virtual bool GetXbrl(const std::string& modelKey, TInstance& instance, int32_t version) = 0;
  // Copies a file of the data place to the local file target.
  virtual bool GetFileToTemp(const std::string& file, const std::string& target) = 0;
  // Why the last command was refused; empty when it was not.
  virtual std::string ServerError() = 0;
};

// The façade's commands for the package.
class TProxyPackageData : public IPackageData {
 public:
  explicit TProxyPackageData(TProxy& proxy) : proxy_(proxy) {}
  std::string GetPrefix() override;
  std::string GetOgrn() override;
  std::string GetSchema() override;
  std::string GetPeriodValue() override;
  bool HasTwoSigns() override;
  TXmlNode GetMenuSet() override;
  std::string DataFolder() override;
  bool Validate(TStringList& lines) override;
  bool GetOutXbrl(TStream& stream) override;
  bool FileExists(const std::string& file) override;
  bool GetStrings(const std::string& file, TStringList& lines) override;
  bool GetStream(const std::string& file, TStream& stream) override;
  bool PutStream(const std::string& file, TStream& stream) override;
  bool GetXbrl(const std::string& modelKey, TInstance& instance, int32_t version) override;
  bool GetFileToTemp(const std::string& file, const std::string& target) override;
  std::string ServerError() override;

 private:
  TProxy& proxy_;
};

// The shared log window as the package sees it.
class IPrepareLog {
 public:
  virtual ~IPrepareLog() = default;
  virtual void Clear() = 0;
  // Shows the log when hidden, appends the line and lets it be painted.
  virtual void Add(const std::string& line) = 0;
  virtual void BringToFront() = 0;
  // The window that owns the run's messages about what the log shows; null
  // for none.
  virtual void* Owner() { return nullptr; }
};

enum class TPrepareMode { Xbrl, Archive, Packet };

struct TPrepareSigner {
  // Empty: none chosen.
  std::string CertUid;
  std::string CertNo;
  std::string Description;
  bool CheckCrl = true;
  bool SignChain = false;
  bool TimeStamp = false;
  std::string TimeStampServer;
};

struct TPrepareRecipient {
  std::string CryptUid;
  std::string CryptNo;
  std::string Description;
};

struct TPrepareOptions {
  TPrepareMode Mode = TPrepareMode::Xbrl;
  bool Validate = true;
  bool AllModels = true;
  std::string DestDir;
  bool OpenInExplorer = false;
  TPrepareSigner Signers[2];
  TPrepareRecipient Recipients[3];
  bool Encode = false;
};

// The name of the list of chosen models in the data folder.
extern const char* const kPrepareModelsFile;

class TPrepareReport {
 public:
  TPrepareReport(IPackageData& data, IPrepareLog& log);

  // What the caller passes: the instance file's name (no folder), the
  // package's name and the attached files (full path -> title), which stay
  // the caller's and must outlive the run.
  void SetPackage(const std::string& xbrlFileName, const std::string& packageName,
                  const THashTree* attachedFiles);
  // The data place the next run works on.
  void SetData(IPackageData& data) { data_ = &data; }
  TPrepareOptions& Options() { return options_; }
  const TPrepareOptions& Options() const { return options_; }

  // Lets the user choose the certificate of signer k (0, 1) or recipient k
  // (0..2) through the plug-in; nothing happens when it cannot be made.
  void ChooseSigner(int k);
  void ChooseRecipient(int k);
  // Whether encryption can be asked for: a recipient is chosen.
  bool CanEncode() const;

  // The run. False when it stopped (a message said why, or a plug-in could
  // not be made); raises for an error of a command or a plug-in call. The
  // work folder is gone afterwards whichever way it ended.
  bool Run();

  bool WriteXbrlFile(const std::string& folder);
  void AddPrepareLog(const std::string& text);
  // The facts of the chosen models, or nothing: those the chooser shows
  // for the data place, or without a chooser those of its stored list.
  std::unique_ptr<TInstance> CollectSelectedModels();
  // The process's model chooser, once made; empty or null: none.
  std::function<TselectPrepareModelsFrm*()> Chooser;
  // The text of the service manifest, lines ending in CR LF.
  std::string ServiceManifest();

  // The service file's name: every "XBRL" of the instance file's name
  // replaced by "Service" (case-sensitive). A name without "XBRL" gets
  // "Service_" before it, so that the manifest never lands on the
  // instance file's path.
  static std::string ServiceFileName(const std::string& xbrlFileName);
  // The description shown for a certificate from a choose answer's
  // name/value lines; recipient chooses the wording of the person.
  static std::string CertificateCaption(const std::string& answer, bool recipient);

 private:
  bool RunInWorkFolder(const std::string& work);
  bool SignArchive(const std::string& work, const std::string& archive);
  // The attached files as copied into the work folder, joined by ";" with a
  // leading ";" each.
  std::string CopyAttachedFiles(const std::string& work);

  IPackageData* data_;
  IPrepareLog& log_;
  TPrepareOptions options_;
  std::string xbrlFileName_;
  std::string packageName_;
  const THashTree* attachedFiles_ = nullptr;
};

}  // namespace tarq
