/*
 * Implements the model of the package window. StoredOptions pairs each persisted option with a
 * settings-store name, and RestoreOptions and SaveOptions walk that table under one key per
 * product prefix. AfterRestore and the click handlers keep enabled_ in step with the options. The
 * options themselves live in report_, so what the window edits is what TPrepareReport::Run reads.
 * Open repoints data_ and report_ at every opening, and Execute then reads the header and the
 * stored options.
 */
#include "app/package/prepareform.h"

#include <utility>
#include <vector>

#include "editor/reportforms.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"

namespace tarq {
namespace {

// Flags are stored as these two texts. On reading, any text other than exactly "True" counts as
// false.
constexpr char kTrue[] = "True";
constexpr char kFalse[] = "False";

// The stored options, each under the name of its control and property.
struct TStoredPrepareOptions {
  std::vector<std::pair<std::string, bool*>> Flags;
  std::vector<std::pair<std::string, std::string*>> Texts;
};

// The pointers aim into o, so the table is only valid while o lives; it is rebuilt for each
// restore and save. Signer names end in 1 or 2 and recipient names in 1 to 3; for example, signer
// k = 0 gives "cbSignChain1.Checked".
TStoredPrepareOptions StoredOptions(TPrepareOptions& o) {
  TStoredPrepareOptions stored;
  stored.Flags = {{"cbOpenInExplorer.Checked", &o.OpenInExplorer},
                  {"cbEncode.Checked", &o.Encode},
                  {"cbValidate.Checked", &o.Validate},
                  {"rbAllModels.Checked", &o.AllModels}};
  stored.Texts = {{"eDestDir.Text", &o.DestDir}};
  for (int k = 0; k < 2; ++k) {
    const std::string n = std::to_string(k + 1);
    TPrepareSigner& signer = o.Signers[k];
    stored.Flags.push_back({"cbSignChain" + n + ".Checked", &signer.SignChain});
    stored.Flags.push_back({"cbSignCRL" + n + ".Checked", &signer.CheckCrl});
    stored.Flags.push_back({"cbTimeStamp" + n + ".Checked", &signer.TimeStamp});
    stored.Texts.push_back({"eTimeStampServer" + n + ".Text", &signer.TimeStampServer});
    stored.Texts.push_back({"lCertNo" + n + ".Caption", &signer.CertNo});
    stored.Texts.push_back({"lCertUid" + n + ".Caption", &signer.CertUid});
    stored.Texts.push_back({"lSigner" + n + ".Caption", &signer.Description});
  }
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k + 1);
    TPrepareRecipient& recipient = o.Recipients[k];
    stored.Texts.push_back({"lCryptNo" + n + ".Caption", &recipient.CryptNo});
    stored.Texts.push_back({"lCryptor" + n + ".Caption", &recipient.Description});
    stored.Texts.push_back({"lCryptUid" + n + ".Caption", &recipient.CryptUid});
  }
  return stored;
}

// The mode radios, each stored as its own property.
constexpr std::pair<const char*, TPrepareMode> kModeRadios[] = {
    {"rbXBRL.Checked", TPrepareMode::Xbrl},
    {"rbArchive.Checked", TPrepareMode::Archive},
    {"rbPacket.Checked", TPrepareMode::Packet}};

}  // namespace

// report_ is built from the same data and log that the window was given.
TprepareForm::TprepareForm(IPackageData& data, IPrepareLog& log)
    : data_(&data), report_(data, log) {
  // As the window is designed, before any options are stored.
  Options().Encode = true;
}

void TprepareForm::Open(IPackageData& data, const std::string& xbrlFileName,
                        const std::string& packageName, const THashTree* attachedFiles) {
  data_ = &data;
  report_.SetData(data);
  report_.SetPackage(xbrlFileName, packageName, attachedFiles);
  xbrlFileName_ = xbrlFileName;
  packageName_ = packageName;
  // Unticked at each opening. RestoreOptions in Execute may tick it again from the store, and
  // AfterRestore keeps the tick only in Packet mode with a recipient chosen.
  Options().Encode = false;
  secondSigner_ = data.HasTwoSigns();
}

void TprepareForm::Execute() {
  // Read at each showing, so the header uses the period value in force when the window opens.
  header_ = "ОГРН: " + data_->GetOgrn() + ", Отчетный период: " + data_->GetPeriodValue();
  RestoreOptions();
}

std::string TprepareForm::OptionsKey(const std::string& prefix) {
  // An empty prefix uses the base key itself. Prefix "ab" gives the base key followed by "\ab".
  return prefix.empty() ? std::string(kPrepareFormKey)
                        : std::string(kPrepareFormKey) + "\\" + prefix;
}

void TprepareForm::RestoreOptions() {
  try {
    const TSettingsStore store = TSettingsStore::User();
    const std::string key = OptionsKey(data_->GetPrefix());
    TStoredPrepareOptions stored = StoredOptions(Options());
    std::string value;
    // A name missing from the store leaves its option as it was, so options that were never saved
    // keep their current state.
    for (auto& [name, flag] : stored.Flags)
      if (store.ReadValue(key, name, value)) *flag = value == kTrue;
    for (auto& [name, text] : stored.Texts)
      if (store.ReadValue(key, name, value)) *text = value;
    // Only a radio stored as "True" sets the mode. If none is, Mode keeps its prior value; if
    // several are, the last in kModeRadios wins, so Packet beats Archive, which beats Xbrl.
    for (const auto& [name, mode] : kModeRadios)
      if (store.ReadValue(key, name, value) && value == kTrue) Options().Mode = mode;
  } catch (const Exception&) {
    // No configuration folder: the window opens as designed.
  }
  // Runs even after a read threw, so enabled_ always follows the options in force.
  AfterRestore();
}

void TprepareForm::SaveOptions() {
  try {
    TSettingsStore store = TSettingsStore::User();
    const std::string key = OptionsKey(data_->GetPrefix());
    TStoredPrepareOptions stored = StoredOptions(Options());
    for (const auto& [name, flag] : stored.Flags) store.WriteValue(key, name, *flag ? kTrue : kFalse);
    for (const auto& [name, text] : stored.Texts) store.WriteValue(key, name, *text);
    // Every radio is written, the current mode as "True" and the others as "False", so a later
    // restore finds exactly one set.
    for (const auto& [name, mode] : kModeRadios)
      store.WriteValue(key, name, Options().Mode == mode ? kTrue : kFalse);
  } catch (const Exception&) {
    // Options that cannot be kept are no reason to lose the package.
  }
}

void TprepareForm::AfterRestore() {
  enabled_.Packet = Options().Mode == TPrepareMode::Packet;
  TimeStampRule(0);
  TimeStampRule(1);
  // Encryption needs both Packet mode and at least one recipient with a uid. Without both, the box
  // is greyed out and unticked.
  enabled_.Encode = report_.CanEncode() && enabled_.Packet;
  if (!enabled_.Encode) Options().Encode = false;
  enabled_.ChooseModels = !Options().AllModels;
}

void TprepareForm::TimeStampRule(int k) {
  enabled_.TimeServer[k] = Options().Signers[k].TimeStamp && enabled_.Packet;
}

void TprepareForm::ModeClick(TPrepareMode mode) {
  Options().Mode = mode;
  enabled_.Packet = mode == TPrepareMode::Packet;
  TimeStampRule(0);
  TimeStampRule(1);
  // A mode change greys the encryption box here but leaves the tick of Encode as it is.
  enabled_.Encode = enabled_.Packet && report_.CanEncode();
}

void TprepareForm::TimeStampClick(int k, bool ticked) {
  Options().Signers[k].TimeStamp = ticked;
  TimeStampRule(k);
}

void TprepareForm::ScopeClick(bool allModels) {
  Options().AllModels = allModels;
  enabled_.ChooseModels = !allModels;
}

void TprepareForm::ChooseSigner(int k) { report_.ChooseSigner(k); }

void TprepareForm::ChooseRecipient(int k) {
  report_.ChooseRecipient(k);
  // A chosen recipient enables encryption; the last one cleared disables
  // and unticks it.
  enabled_.Encode = report_.CanEncode();
  if (!enabled_.Encode) Options().Encode = false;
}

bool TprepareForm::Run() {
  // A second Run while one is going on answers false at once and changes nothing.
  if (running_) return false;
  running_ = true;
  struct TDone {
    bool& running;
    // The flag is cleared however Run ends, including through an exception from OutputQueryAll or
    // from report_.Run.
    ~TDone() { running = false; }
  } done{running_};
  // The package is made of what is stored: what editing windows hold
  // unsaved is saved first, or left out, as their user says.
  if (TEditorReportForms* windows = EditorReportForms(); windows != nullptr && !windows->OutputQueryAll())
    return false;
  return report_.Run();
}

TPacketLayout TprepareForm::PacketLayout(int clientWidth, int signersLeft) {
  TPacketLayout layout;
  // Width 424 with signersLeft 8 gives Half (424 - 24) / 2 = 200, and DestsLeft 8 + 200 + 10 =
  // 218. Integer division drops an odd pixel.
  layout.Half = (clientWidth - 24) / 2;
  layout.DestsLeft = signersLeft + layout.Half + 10;
  return layout;
}

}  // namespace tarq
