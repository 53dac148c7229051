/*
 * TProxyPackageData forwards the package's data calls to the runtime proxy and its configuration.
 * TPrepareReport does the run. Run checks the destination, asks for confirmation before a partial
 * file, and can validate first. It then either writes the XBRL file straight into the destination
 * or works in a per-prefix work folder. There the XBRL file, a service manifest and copies of the
 * attachments are zipped; in Packet mode the archive is signed, zipped with its signatures into
 * the package and can be encrypted for the chosen recipients.
 */
#include "app/package/preparepackage.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "app/package/packageobjects.h"
#include "app/package/preparemodels.h"
#include "core/appfolders.h"
#include "core/folders.h"
#include "core/hashtree.h"
#include "core/instance.h"
#include "core/instwriter.h"
#include "core/showfile.h"
#include "core/words.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

const char* const kPrepareModelsFile = "prepareModels.lst";

// ---- TProxyPackageData --------------------------------------------------------------------

std::string TProxyPackageData::GetPrefix() { return proxy_.Configuration().GetPrefix(); }
std::string TProxyPackageData::GetOgrn() { return proxy_.Configuration().Ogrn(); }
std::string TProxyPackageData::GetSchema() { return proxy_.Configuration().GetSchema(); }
std::string TProxyPackageData::GetPeriodValue() { return proxy_.Configuration().GetPeriodValue(); }
bool TProxyPackageData::HasTwoSigns() { return proxy_.Configuration().HasTwoSigns(); }
TXmlNode TProxyPackageData::GetMenuSet() { return proxy_.Configuration().GetMenuSet(); }
std::string TProxyPackageData::DataFolder() {
  // The data folder is the folder that holds the configuration's data file.
  return ExtractParentDir(proxy_.Configuration().GetDataFileName());
}
bool TProxyPackageData::Validate(TStringList& lines) { return proxy_.Validate(lines); }
bool TProxyPackageData::GetOutXbrl(TStream& stream) {
  return proxy_.GetOutXbrl(nullptr, false, stream, false);
}
bool TProxyPackageData::FileExists(const std::string& file) { return proxy_.FileExists(file); }
bool TProxyPackageData::GetStrings(const std::string& file, TStringList& lines) {
  return proxy_.GetStrings(file, lines);
}
bool TProxyPackageData::GetStream(const std::string& file, TStream& stream) {
  return proxy_.GetStream(file, stream);
}
bool TProxyPackageData::PutStream(const std::string& file, TStream& stream) {
  return proxy_.PutStream(file, stream);
}
bool TProxyPackageData::GetXbrl(const std::string& modelKey, TInstance& instance,
                                int32_t version) {
  return proxy_.GetXbrl(modelKey, instance, version, nullptr);
}
bool TProxyPackageData::GetFileToTemp(const std::string& file, const std::string& target) {
  std::string result;
  // Only the boolean answer counts; the proxy's result text is not used.
  return proxy_.GetFileToTemp(file, target, result);
}
std::string TProxyPackageData::ServerError() { return proxy_.GetServerError(); }

// ---- TPrepareReport -----------------------------------------------------------------------

namespace {

constexpr char kInformationCaption[] = "Информация";
constexpr char kNoModelData[] = "По выбранным моделям данные отсутствуют";

// Boxes shown mid-run are given the log's owner; those shown before the log is used get none.
int Message(const std::string& text, const std::string& caption, unsigned flags,
            void* owner = nullptr) {
  return MessageHook(owner, text, caption, flags);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  // A missing path, or a path that is a file, answers false.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  return IncludeTrailingPathDelimiter(folder) + name;
}

// Every line break of the text (CR LF, CR or LF) as CR LF.
std::string CrLfLines(const std::string& text) {
  // The order matters: CR LF becomes LF, then a lone CR becomes LF, then every LF becomes CR LF.
  // "a\r\nb\rc\n" turns into "a\r\nb\r\nc\r\n", with no doubled CR.
  return StringReplaceAll(StringReplaceAll(StringReplaceAll(text, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n");
}

// The path with "/" and "\" as one separator and "." and ".." parts
// resolved; "" when ".." climbs above its start.
std::string NormalPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // Backslashes become "/", and a final "/" is added so that the loop also ends the last part.
  // "C:\d\..\x\.\f" gives "C:/x/f", while "..\f" gives "" because ".." has nothing to remove.
  const std::string text = StringReplaceAll(path, "\\", "/") + "/";
  for (char c : text) {
    if (c != '/') {
      part += c;
      continue;
    }
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  // Only a leading separator of the original path is kept: two backslashes as "//", or a single
  // "/". A drive or relative path starts with its first part.
  std::string joined = path.rfind("\\\\", 0) == 0 ? "//" : (path.rfind('/', 0) == 0 ? "/" : "");
  for (size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "/" : "") + parts[i];
  return joined;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string inner = NormalPath(path);
  const std::string outer = NormalPath(folder);
  // The normalised path must be longer than the folder by at least a separator and one character,
  // and must continue with "/" right after it. So "C:/data2/f" is not inside "C:/data", a folder
  // is not inside itself, and "C:/data/../etc/f" is outside. The comparison is case-sensitive.
  return !inner.empty() && !outer.empty() && inner.size() > outer.size() + 1 &&
         inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// The file at path is removed when the guard ends, unless kept.
class TFileGuard {
 public:
  explicit TFileGuard(std::string path) : path_(std::move(path)) {}
  ~TFileGuard() {
    // The result of std::remove is not checked, so a file that was never created raises nothing.
    if (!kept_) std::remove(path_.c_str());
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The signer's certificate, opened; closed when the guard ends.
class TOpenedSigner {
 public:
  TOpenedSigner(TSignerObject& signer, std::string certificate)
      : signer_(signer), certificate_(std::move(certificate)) {}
  ~TOpenedSigner() {
    try {
      // Also runs when SignFile throws, so the certificate that was opened is closed on that path
      // too.
      signer_.CloseSigner(certificate_);
    } catch (const std::exception&) {
      // Closing only lets the key go; a failure there changes no file.
    }
  }

 private:
  TSignerObject& signer_;
  std::string certificate_;
};

std::map<std::string, std::string> AnswerLines(const std::string& answer) {
  std::map<std::string, std::string> values;
  TStringList lines;
  lines.SetText(answer);
  for (int i = 0; i < lines.Count(); ++i) {
    // Lines without a tab are skipped, the value is everything after the first tab, and a repeated
    // name keeps its last value. "serial\t01\tx" gives serial = "01\tx".
    const size_t tab = lines[i].find('\t');
    if (tab != std::string::npos) values[lines[i].substr(0, tab)] = lines[i].substr(tab + 1);
  }
  return values;
}

}  // namespace

TPrepareReport::TPrepareReport(IPackageData& data, IPrepareLog& log) : data_(&data), log_(log) {}

void TPrepareReport::SetPackage(const std::string& xbrlFileName, const std::string& packageName,
                                const THashTree* attachedFiles) {
  xbrlFileName_ = xbrlFileName;
  packageName_ = packageName;
  attachedFiles_ = attachedFiles;
}

std::string TPrepareReport::ServiceFileName(const std::string& xbrlFileName) {
  // Every "XBRL" is replaced: "abc_XBRL.xml" gives "abc_Service.xml". A name without it gets the
  // prefix, so "report.xml" gives "Service_report.xml".
  if (xbrlFileName.find("XBRL") == std::string::npos) return "Service_" + xbrlFileName;
  return StringReplaceAll(xbrlFileName, "XBRL", "Service");
}

std::string TPrepareReport::CertificateCaption(const std::string& answer, bool recipient) {
  // operator[] reads a missing name as "". The number, owner and validity lines are therefore
  // always written, while the optional lines appear only with a non-empty value. The third label
  // reads as recipient or signer, depending on the flag.
  std::map<std::string, std::string> v = AnswerLines(answer);
  std::string text = "Номер: " + v["serial"] + "\r\nВладелец: " + v["commonName"] + "\r\n";
  const std::pair<const char*, const char*> optional[] = {
      {recipient ? "Получатель: " : "Подписант: ", "cn"},
      {"Организация: ", "org"},
      {"Должность: ", "title"},
      {"ОГРН: ", "ogrn"},
      {"ИНН: ", "inn"}};
  for (const auto& [label, name] : optional)
    if (!v[name].empty()) text += label + v[name] + "\r\n";
  text += "Действует с: " + v["notBefore"] + "\r\nДействует до: " + v["notAfter"] + "\r\n";
  return text;
}

void TPrepareReport::ChooseSigner(int k) {
  TSignerObject signer;
  // Without the plug-in, the slot is left untouched.
  if (!signer) return;
  const std::string answer =
      signer.ChooseCertificate("Выбор сертификата", "Выберите сертификат подписанта");
  TPrepareSigner& slot = options_.Signers[k];
  // An empty answer clears the slot, so cancelling the choice removes that signer.
  if (answer.empty()) {
    slot.CertUid.clear();
    slot.CertNo.clear();
    slot.Description.clear();
    return;
  }
  std::map<std::string, std::string> values = AnswerLines(answer);
  slot.CertUid = values["uid"];
  slot.CertNo = values["serial"];
  slot.Description = CertificateCaption(answer, false);
}

void TPrepareReport::ChooseRecipient(int k) {
  TCryptorObject cryptor;
  if (!cryptor) return;
  const std::string answer =
      cryptor.ChooseCertificate("Выбор сертификата", "Выберите сертификат получателя");
  TPrepareRecipient& slot = options_.Recipients[k];
  if (answer.empty()) {
    // Clearing this recipient can leave none with a uid, so encryption is unticked here as well.
    slot = TPrepareRecipient();
    if (!CanEncode()) options_.Encode = false;
    return;
  }
  std::map<std::string, std::string> values = AnswerLines(answer);
  slot.CryptUid = values["uid"];
  slot.CryptNo = values["serial"];
  slot.Description = CertificateCaption(answer, true);
}

bool TPrepareReport::CanEncode() const {
  for (const TPrepareRecipient& recipient : options_.Recipients)
    if (!recipient.CryptUid.empty()) return true;
  return false;
}

void TPrepareReport::AddPrepareLog(const std::string& text) {
  // Every log line is the current date and time, a tab, and the text.
  log_.Add(DateTimeToStr(Now()) + "\t" + text);
}

std::unique_ptr<TInstance> TPrepareReport::CollectSelectedModels() {
  // The models the chooser shows for this place: after a change of period
  // without a list of its own, those it took over from the former period.
  TselectPrepareModelsFrm* chooser = Chooser ? Chooser() : nullptr;
  // Without a chooser, the stored list alone is used.
  const std::vector<std::string> keys =
      chooser != nullptr ? chooser->PackageKeys(*data_) : TselectPrepareModelsFrm::StoredKeys(*data_);
  // Null here reaches WriteXbrlFile, which reports that there is no data.
  if (keys.empty()) return nullptr;
  auto instance = std::make_unique<TInstance>();
  const TXmlNode menuSet = data_->GetMenuSet();
  std::set<std::string> gathered;
  std::string skipped;
  for (const std::string& key : keys) {
    // A list chosen under another period may name a model this period has
    // not: the runtime could only fail on it, so it is left out and said.
    if (menuSet && !FindMenuModelNode(menuSet, key)) {
      AddPrepareLog("Модель \"" + key + "\" отсутствует в отчетности периода и не включена");
      skipped += (skipped.empty() ? "" : ", ") + key;
      continue;
    }
    AddPrepareLog("Отбор показателей модели \"" + key + "\"");
    // A ticked form is listed after its pages; a form made only of pages
    // has no facts of its own but theirs, each gathered once.
    for (const std::string& model : MenuModelKeys(menuSet, key)) {
      // A model is fetched once across all keys: if a page and its form are both ticked, the
      // page's facts are gathered only once.
      if (!gathered.insert(model).second) continue;
      // Commit is called on every way out of this step, and after an error the exception is
      // rethrown.
      TWriteVersion version(*instance);
      try {
        data_->GetXbrl(model, *instance, version.Number());
      } catch (const Exception& e) {
        version.Commit();
        AddPrepareLog("Ошибка: " + e.Message());
        throw;
      } catch (...) {
        version.Commit();
        throw;
      }
      version.Commit();
    }
    AddPrepareLog("Показатели модели \"" + key + "\" отобраны");
  }
  // No contexts means nothing was gathered. The skipped-models box is then left out, since the
  // no-data box follows instead.
  if (instance->Contexts.Count() == 0) return nullptr;
  // The package goes on with the rest; the box says what it lacks (with no
  // facts at all, the box that says so follows instead).
  if (!skipped.empty())
    Message("В отчетности периода нет выбранных моделей: " + skipped +
                ".\r\nОни не включены в XBRL-файл.",
            kInformationCaption, kMbIconWarning, log_.Owner());
  return instance;
}

bool TPrepareReport::WriteXbrlFile(const std::string& folder) {
  const std::string file = Join(folder, xbrlFileName_);
  // All models: the runtime writes the whole output instance straight into the file.
  if (options_.AllModels) {
    // The guard removes a half-written file when GetOutXbrl fails or throws. The inner braces
    // close the stream before Keep is called.
    TFileGuard guard(file);
    {
      TFileStream stream(file, fmCreate);
      if (!data_->GetOutXbrl(stream)) {
        const std::string reason = data_->ServerError();
        throw Exception("Не удалось сформировать XBRL-файл" + (reason.empty() ? "" : ": " + reason));
      }
    }
    guard.Keep();
    return true;
  }
  std::unique_ptr<TInstance> instance = CollectSelectedModels();
  // Answers false instead of throwing, so Run stops after this box without another error.
  if (!instance) {
    AddPrepareLog(std::string(kNoModelData) + ".");
    Message(kNoModelData, kInformationCaption, kMbIconError, log_.Owner());
    return false;
  }
  TFileGuard guard(file);
  {
    TFileStream stream(file, fmCreate);
    TReadVersion version(*instance);
    instance->SaveToStream(version.Number(), stream, nullptr,
                           "Выгружены показатели выбранных моделей", false, false,
                           data_->GetSchema());
  }
  guard.Keep();
  return true;
}

std::string TPrepareReport::ServiceManifest() {
  // Names and descriptions come from users and other computers: escaped,
  // so that the receiver can always read the file; a line break in them
  // still breaks the line, as the file has always had it.
  const auto escaped = [](const std::string& value) {
    // Line breaks are made LF before escaping; CrLfLines later turns every LF of the whole text
    // into CR LF.
    return XmlEscape(StringReplaceAll(StringReplaceAll(value, "\r\n", "\n"), "\r", "\n"));
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<serviceInfo>\n";
  text += "\t<Name>Служебный файл пакета отчетности</Name>\n";
  text += "\t<Type_Message>XBRL</Type_Message>\n";
  // The period value is read as a date and written in ISO form.
  text += "\t<ReportDate>" + DateToIsoText(TextToDate(data_->GetPeriodValue())) + "</ReportDate>\n";
  text += "\t<files>\n";
  text += "\t\t<fileItem>\n\t\t\t<Name>" + escaped(xbrlFileName_) +
          "</Name>\n\t\t\t<Description>XBRL файл пакета отчётности</Description>\n\t\t</fileItem>\n";
  for (int i = 0; attachedFiles_ != nullptr && i < attachedFiles_->Count(); ++i) {
    // Only the bare file name goes into the manifest, as CopyAttachedFiles puts each file under
    // that name in the work folder.
    text += "\t\t<fileItem>\n\t\t\t<Name>" + escaped(ExtractFileName(attachedFiles_->GetNameAt(i))) +
            "</Name>\n";
    const std::string& title = attachedFiles_->GetValueAt(i);
    // An empty title leaves out Description.
    if (!title.empty()) text += "\t\t\t<Description>" + escaped(title) + "</Description>\n";
    text += "\t\t</fileItem>\n";
  }
  text += "\t</files>\n</serviceInfo>\n";
  return CrLfLines(text);
}

std::string TPrepareReport::CopyAttachedFiles(const std::string& work) {
  std::string list;
  for (int i = 0; attachedFiles_ != nullptr && i < attachedFiles_->Count(); ++i) {
    const std::string& file = attachedFiles_->GetNameAt(i);
    const std::string target = Join(work, ExtractFileName(file));
    data_->GetFileToTemp(file, target);
    // Each target is prefixed with ";" so the result can be added straight after the service file
    // in the zip list. Two attachments give ";W\a.pdf;W\b.pdf", and none give "".
    list += ";" + target;
  }
  return list;
}

bool TPrepareReport::Run() {
  // The trailing delimiter is removed, so "D:\out\" and "D:\out" name the same folder.
  const std::string dest = ExcludeTrailingPathDelimiter(options_.DestDir);
  if (dest.empty()) {
    Message("Не указана папка для записи", kInformationCaption, kMbIconError);
    return false;
  }
  if (!IsDirectory(dest)) {
    Message("Не найдена папка для записи\r\n" + dest, kInformationCaption, kMbIconError);
    return false;
  }
  // Only a partial file needs confirmation; any answer but Yes stops the run before the log is
  // cleared.
  if (!options_.AllModels &&
      Message("В XBRL-файл будут включены только выбранные модели.\r\nПолученный файл не "
              "рекомендуется отправлять в Банк России.\r\nПродолжить ?",
              "Подтверждение", kMbYesNo | kMbIconQuestion) != kIdYes)
    return false;
  // Cleared only once the run is certain to start.
  log_.Clear();

  if (options_.Validate) {
    AddPrepareLog("Запуск валидации");
    log_.BringToFront();
    TStringList lines;
    data_->Validate(lines);
    for (int i = 0; i < lines.Count(); ++i) AddPrepareLog(lines[i]);
    // Any line Validate adds counts as an error; its boolean answer is not used.
    if (lines.Count() > 0) {
      AddPrepareLog("Валидация завершена с ошибками");
      Message("Операция прервана. Ошибки валидации", "Ошибки", kMbIconError, log_.Owner());
      return false;
    }
    AddPrepareLog("Валидация завершена без ошибок");
  }

  if (options_.Mode == TPrepareMode::Xbrl) {
    if (!WriteXbrlFile(dest)) return false;
    AddPrepareLog("XBRL файл создан: " + Join(dest, xbrlFileName_));
  } else {
    // Archive mode needs no signer; Packet mode needs the first one.
    if (options_.Mode == TPrepareMode::Packet && options_.Signers[0].CertUid.empty()) {
      Message("Для формирования пакета выберите сертификат подписанта", kInformationCaption,
              kMbIconError);
      return false;
    }
    AddPrepareLog("Начало операции.");
    log_.BringToFront();
    // The work folder's name depends on the product prefix.
    const std::string work = ExcludeTrailingPathDelimiter(GetLocalWorkFolder(data_->GetPrefix() + "_prepare"));
    // The work folder goes with everything in it, however the run ends.
    struct TWorkFolder {
      std::string path;
      // Declared before ForceDirs, so the tree is deleted on every exit from this branch, whether
      // by return or by exception.
      ~TWorkFolder() { DeleteFolderTree(path); }
    } workFolder{work};
    ForceDirs(work);
    if (!RunInWorkFolder(work)) return false;
  }

  AddPrepareLog("Операция выполнена.");
  if (options_.OpenInExplorer)
    ShowFile(dest, "", false);
  else
    Message("Операция выполнена. Результат записан в папку:\r\n" + dest, kInformationCaption,
            kMbIconInformation, log_.Owner());
  return true;
}

bool TPrepareReport::RunInWorkFolder(const std::string& work) {
  const std::string dest = ExcludeTrailingPathDelimiter(options_.DestDir);
  const std::string serviceName = ServiceFileName(xbrlFileName_);
  // Attached files come from the data place's folder and nowhere else.
  const std::string dataFolder = data_->DataFolder();
  // Checked before anything is written. "D:/data/../x.txt" against "D:/data" normalises to
  // "D:/x.txt", which is outside, and throws.
  for (int i = 0; attachedFiles_ != nullptr && i < attachedFiles_->Count(); ++i)
    if (!IsInsideFolder(attachedFiles_->GetNameAt(i), dataFolder))
      throw Exception("Прикрепленный файл " + attachedFiles_->GetNameAt(i) +
                      " находится вне папки данных " + dataFolder);

  AddPrepareLog("Формирование XBRL-файла...");
  if (!WriteXbrlFile(work)) return false;
  AddPrepareLog("XBRL-файл сформирован");

  AddPrepareLog("Формирование служебного файла...");
  {
    const std::string manifest = ServiceManifest();
    TFileStream stream(Join(work, serviceName), fmCreate);
    stream.WriteBuffer(manifest.data(), static_cast<int64_t>(manifest.size()));
  }
  AddPrepareLog("Служебный файл сформирован.");

  AddPrepareLog("Подготовка архива...");
  const std::string files =
      Join(work, xbrlFileName_) + ";" + Join(work, serviceName) + CopyAttachedFiles(work);
  auto zip = std::make_unique<TZipFileObject>();
  // Without the zip plug-in, the run answers false with no box.
  if (!*zip) return false;
  if (options_.Mode == TPrepareMode::Archive) {
    // Archive mode zips straight into the destination; Run then deletes the work folder with its
    // loose files.
    zip->ZipFiles(work, files, Join(dest, "arch_" + packageName_));
    AddPrepareLog("Архив подготовлен.");
    return true;
  }
  const std::string archive = Join(work, "arch_" + packageName_);
  zip->ZipFiles(work, files, archive);
  AddPrepareLog("Внутренний архив подготовлен.");
  // The zip object is released before signing, so only one plug-in object is held at a time.
  zip.reset();
  return SignArchive(work, archive);
}

bool TPrepareReport::SignArchive(const std::string& work, const std::string& archive) {
  const std::string dest = ExcludeTrailingPathDelimiter(options_.DestDir);
  // The second signer signs only when the configuration allows two signatures and a certificate is
  // chosen for it; otherwise that slot is not used.
  const bool twoSigns = data_->HasTwoSigns() && !options_.Signers[1].CertUid.empty();
  if (!options_.Signers[0].CertUid.empty() && !options_.Signers[1].CertUid.empty())
    AddPrepareLog("Подписание внутреннего архива");
  else
    AddPrepareLog("Подписание внутреннего архива (сертификат #" + options_.Signers[0].CertNo +
                  ")...");
  std::string packed = archive;
  {
    TSignerObject signer;
    if (!signer) return false;
    for (int k = 0; k < (twoSigns ? 2 : 1); ++k) {
      const TPrepareSigner& slot = options_.Signers[k];
      if (twoSigns)
        AddPrepareLog(std::string(k == 0 ? "Первым" : "Вторым") + " подписантом (Сертификат: " +
                      slot.CertUid + ")...");
      // The plug-in is given the certificate as "#" followed by its uid.
      const std::string certificate = "#" + slot.CertUid;
      // For archive "W\arch_P", one signer gives "W\arch_P.sig", and two give "W\arch_P.1.sig" and
      // "W\arch_P.2.sig".
      const std::string signature =
          archive + (twoSigns ? "." + std::to_string(k + 1) + ".sig" : ".sig");
      std::string error = signer.OpenSigner(certificate, slot.CheckCrl, slot.SignChain,
                                            slot.TimeStamp ? slot.TimeStampServer : "");
      if (error.empty()) {
        // Only a certificate that opened is closed, and it closes before the next signer opens.
        TOpenedSigner opened(signer, certificate);
        error = signer.SignFile(certificate, archive, signature);
      }
      if (!error.empty()) {
        AddPrepareLog("Ошибка подписания: " + error);
        Message(error + "\r\nСертификат: " + slot.CertNo, "Ошибка", kMbIconError, log_.Owner());
        return false;
      }
      // packed grows to archive;sig1[;sig2], the files of the outer package.
      packed += ";" + signature;
    }
  }
  AddPrepareLog("Внутренний архив подписан.");

  const std::string package = Join(dest, packageName_);
  // Any earlier package of this name in the destination is removed first; the result is not
  // checked, so a missing file is no error.
  std::remove(package.c_str());
  AddPrepareLog("Формирование пакета...");
  {
    TZipFileObject zip;
    if (!zip) return false;
    zip.ZipFiles(work, packed, package);
  }
  AddPrepareLog("Пакет сформирован.");

  if (options_.Encode) {
    AddPrepareLog("Шифрование пакета...");
    TCryptorObject cryptor;
    if (!cryptor) return false;
    std::string recipients;
    for (const TPrepareRecipient& recipient : options_.Recipients)
      if (!recipient.CryptUid.empty())
        recipients += (recipients.empty() ? "#" : ";#") + recipient.CryptUid;
    const std::string error = cryptor.EncryptFile(package, package + ".enc", recipients);
    // On success the plain package is removed, leaving only the ".enc" file. On failure the plain
    // package stays, the error goes only to the log, and the run still answers true.
    if (error.empty()) {
      std::remove(package.c_str());
      AddPrepareLog("Пакет успешно зашифрован.");
    } else {
      AddPrepareLog("Ошибка шифрования: " + error);
    }
  }
  return true;
}

}  // namespace tarq
