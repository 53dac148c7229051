/*
 * Builds and sends a support request from the configuration's topics. Choosing a topic sets the
 * current topic, the page's switches and the proposed file rows. Send then writes files.txt,
 * files.zip, body and topic into the support folder, packs topic, body and files.zip into the
 * ".tsupport" package, and hands it to the topic's storage address and/or the e-mail service.
 * Storage reads, storage writes, the online check and mail go through TSupportServices, while the
 * local working files are written directly. The subject, the topic line and the package address
 * read the current topic, so ChooseTopic must run before Send, or they carry an empty id and
 * address.
 */
#include "app/services/supportrequest.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "browser/emailobject.h"
#include "core/appfolders.h"
#include "core/showfile.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/zipfile.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/mailfile.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {
namespace {

// Every text written into the package (files.txt, body, topic) uses CRLF line breaks.
constexpr char kCrLf[] = "\r\n";

// Row i turns the digit d at position i into Rows[i][d]. Every row is a
// different arrangement, so equal digits at different places differ.
constexpr const char* kClientIdRows[15] = {
    "LENWBCTDMK", "BSGZCPUVHW", "TPBUDHXNZV", "BTEKPXYDWJ", "XFDUWGMZCK",
    "BVGRTPLQSF", "KHFYCUZSRQ", "LQKVCDSPFN", "LERPBCTZSM", "MVRUQCWJXZ",
    "XCBKUQWNMA", "QMFVDRBGKC", "ZHNXRCFQWJ", "JEPTZXMNHC", "CFEHWARYJX",
};

std::string JoinPath(const std::string& folder, const std::string& name) {
  return IncludeTrailingPathDelimiter(folder) + name;
}

// Each "\r" is dropped and each "\n" becomes "\r\n", so "a\r\nb\nc" and "a\nb\nc" both give
// "a\r\nb\r\nc"; a lone "\r" vanishes without leaving a break.
std::string Crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') out += kCrLf;
    else out += text[i];
  }
  return out;
}

// A description in one line of "files.txt": its lines joined, each with the
// line break turned into a blank.
std::string OneLine(const std::string& description) {
  if (description.empty()) return {};
  std::string out;
  for (char c : description) {
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  // A non-empty description always ends in a blank that stands for its last line's break: "a\nb"
  // gives "a b ", and "a\nb\n" also gives "a b " because its final "\n" already became the blank.
  if (description.back() != '\n') out += ' ';
  return out;
}

// The data file travels under the name the support tools open it by.
std::string MemberNameOf(const std::string& path) {
  std::string name = ExtractFileName(path);
  // Only this exact base name is renamed; the folder part is dropped either way, since archive
  // members carry no folders.
  if (name == "data.xbrldb") name = "data.xbrl";
  return name;
}

std::string PercentEncoded(const std::string& value) {
  // The value is first encoded as UTF-8 and then percent-encoded, so Cyrillic letters become "%XX"
  // byte escapes, while letters, digits and "-._~" stay as they are.
  return QString::fromStdString(value).toUtf8().toPercentEncoding().toStdString();
}

void WriteLocalFile(const std::string& fileName, const std::string& bytes) {
  // Binary mode keeps the CRLF and Windows-1251 bytes exactly as built, with no line-break
  // translation.
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) throw Exception("Не удалось создать файл " + fileName);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close is checked as well as the write, because buffered bytes can still fail to reach the
  // disk on close.
  if (std::fclose(file) != 0 || !written) throw Exception("Не удалось записать файл " + fileName);
}

// Any non-empty value counts as set, including "0" or "false"; only a missing or empty attribute
// is unset.
bool IsFlagSet(const TXmlNode& node, const char* name) { return !node.GetAttribute(name).empty(); }

// A file proposed by a topic: its path and description.
struct TProposal {
  std::string Path;
  const char* Description;
};

// The desktop's mail program may refuse the message long after the send has
// returned: the failure is said when it comes.
TProgramEnd SayWhenFailed(const std::string& failure) {
  // The text is captured by value because the callback can run after the sending call has
  // returned.
  return [failure](bool handedOver) {
    if (!handedOver) MessageHook(nullptr, failure, "Ошибка", kMbOk | kMbIconError);
  };
}

}  // namespace

const char* const kSupportPrompt = "Пожалуйста, выберите тему обращения из предложенных выше";

std::vector<TSupportTopic> ReadSupportTopics(const TXmlNode& support) {
  std::vector<TSupportTopic> topics;
  // A null support node yields no topics, and the page then has nothing to choose.
  if (!support) return topics;
  for (const TXmlNode& node : support.SelectNodes("topic")) {
    TSupportTopic topic;
    topic.Caption = node.GetAttribute("caption");
    topic.Id = node.GetAttribute("id");
    topic.Url = node.GetAttribute("url");
    topic.Email = node.GetAttribute("email");
    topic.DataFiles = IsFlagSet(node, "datafiles");
    topic.Protocol = IsFlagSet(node, "protocol");
    topic.ImportFiles = IsFlagSet(node, "importfiles");
    topic.ImportFilesXml = IsFlagSet(node, "importfiles_xml");
    topics.push_back(topic);
  }
  return topics;
}

std::string MakeClientId(const std::string& ogrn) {
  std::string id = ogrn;
  // Only the first 15 characters are mapped, each through the row for its own position; characters
  // from the sixteenth on, and every non-digit, are copied unchanged.
  for (size_t i = 0; i < id.size() && i < 15; ++i) {
    if (id[i] >= '0' && id[i] <= '9') id[i] = kClientIdRows[i][id[i] - '0'];
  }
  return id;
}

TSupportContext SupportContextOf(const TStructure& configuration) {
  TSupportContext context;
  context.Prefix = configuration.GetPrefix();
  context.Ogrn = configuration.Ogrn();
  context.PeriodValue = configuration.GetPeriodValue();
  context.Version = configuration.GetLastVersionId();
  context.StructureFile = JoinPath(configuration.Folder(), "structure.xml");
  context.DataFile = configuration.GetDataFileName();
  context.DataFolder = ExtractFilePath(context.DataFile);
  context.PreferencesFolder = configuration.GetPreferencesFolder();
  context.SupportUrl = configuration.GetSupportUrl();
  context.Topics = ReadSupportTopics(configuration.GetSupportNode());
  // Topic addresses are resolved once, here, so the online check in ChooseTopic and PackageAddress
  // both see the full address.
  for (TSupportTopic& topic : context.Topics)
    topic.Url = SupportTopicAddress(topic.Url, configuration.DataPath());
  return context;
}

std::string SupportTopicAddress(const std::string& url, const std::string& dataRoot) {
  // A scheme or drive ("http://", "its:", "c:"), a root or the home folder
  // make an address of its own.
  if (url.empty() || dataRoot.empty() || url.find(':') != std::string::npos || url[0] == '/' ||
      url[0] == '\\' || url[0] == '~')
    return url;
  std::string relative = url;
  // On a lock server the backslashes stay as written; for a local data root they become "/", so
  // "in\\req\\" under "/data/" gives "/data/in/req/".
  if (!IsLockServerPath(dataRoot)) std::replace(relative.begin(), relative.end(), '\\', '/');
  return IncludeTrailingPathDelimiter(dataRoot) + relative;
}

TSupportServices DefaultSupportServices(TProxy& proxy) {
  TSupportServices services;
  // Every service captures the proxy by reference, so the returned services must not outlive it.
  services.FileExists = [&proxy](const std::string& file) { return proxy.FileExists(file); };
  services.ReadFile = [&proxy](const std::string& file, std::string& data) {
    TMemoryStream stream;
    if (!proxy.GetStream(file, stream)) return false;
    // Bytes are appended to whatever data already holds; callers pass an empty string.
    data.append(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    return true;
  };
  services.PutFile = [&proxy](const std::string& local, const std::string& remote) {
    // A folder of a data place on a lock server is reached through the
    // server, as the data are.
    if (IsLockServerPath(remote)) return proxy.PutFile(remote, local);
    // The two writers take local and remote in opposite argument order.
    return TarqFileSystemObject().putFile(local, remote);
  };
  services.IsOnline = [] { return TtarqEmail().isOnline(); };
  services.SendEmail = SendSupportEmail;
  return services;
}

void SendSupportEmail(bool outlook, const std::string& to, const std::string& subject,
                      const std::string& body, const std::string& attachments) {
  if (outlook) {
    // The address comes from the configuration; one that could pass for an
    // option of xdg-email is no address.
    if (to.empty() || to[0] == '-')
      throw Exception("Неверный адрес электронной почты технической поддержки: \"" + to + "\"");
    // Each value is a separate argument, so a subject or body containing blanks or quotes stays
    // one argument.
    std::vector<std::string> argv = {"xdg-email", "--utf8", "--subject", subject, "--body", body};
    for (const std::string& file : SplitText(attachments, ',')) {
      if (!file.empty()) argv.insert(argv.end(), {"--attach", file});
    }
    // The address goes last, after every option.
    argv.push_back(to);
    const std::string failure =
        "Не удалось передать письмо почтовой программе: программа xdg-email не "
        "найдена или почтовая программа не выбрана в настройках рабочего стола.\r\n"
        "Выберите вариант \"Другой почтовый клиент\" или отправьте файлы\r\n" +
        StringReplaceAll(attachments, ",", "\r\n") + "\r\nпо адресу " + to + " самостоятельно.";
    // A launch that fails at once raises immediately; a later refusal by the mail program is
    // reported through SayWhenFailed instead.
    if (!LaunchProgram(argv, SayWhenFailed(failure))) throw Exception(failure);
    return;
  }
  const std::string file = SendEmailFileName();
  try {
    MakeEmailFile({.ToAddress = to,
                   .FromAddress = {},
                   .Subject = subject,
                   .Body = body,
                   .Attachments = attachments,
                   .Cc = {}},
                  file);
  } catch (const std::exception&) {
    throw Exception("Не удалось подготовить файл письма \"" + file + "\" с вложениями:\r\n" +
                    StringReplaceAll(attachments, ",", "\r\n"));
  }
  const std::string failure =
      "Не удалось открыть письмо в почтовой программе: нет программы, которая открывает файлы "
      "писем (.eml).\r\nПисьмо сохранено в файле " +
      file;
  if (!ShowFile(file, "", false, {}, SayWhenFailed(failure))) throw Exception(failure);
}

TSupportPage::TSupportPage(TSupportContext context, TSupportServices services,
                           std::string supportFolder)
    : context_(std::move(context)),
      services_(std::move(services)),
      supportFolder_(supportFolder.empty() ? GetLocalAppDataFolder("support")
                                           : std::move(supportFolder)) {}

void TSupportPage::ChooseTopic(int index) {
  // An out-of-range index, including -1, leaves the topic, the switches and the file rows
  // unchanged.
  if (index < 0 || index >= static_cast<int>(context_.Topics.size())) return;
  TopicIndex = index;
  // Only the first choice clears the prompt and drops the font from 14 to 8; later choices keep
  // the text the user typed.
  if (MessageReadOnly) {
    MessageReadOnly = false;
    MessageFontSize = 8;
    Message.clear();
  }
  current_ = context_.Topics[index];
  // IsOnline is asked only when the topic has an address; sending stays enabled offline when the
  // topic has an e-mail.
  const bool online = !current_.Url.empty() && services_.IsOnline();
  ServerEnabled = online;
  SendEnabled = !current_.Email.empty() || online;
  EmailEnabled = !current_.Email.empty();
  // Rows the new topic wants are added and rows it does not want are removed; rows added by hand
  // for other paths stay.
  AdjustFiles(current_);
}

std::vector<std::string> TSupportPage::ImportSourcePaths() const {
  std::vector<std::string> paths;
  const std::string list = context_.DataFolder + "dataImport.xml";
  std::string bytes;
  // A missing, unreadable or unparsable import list simply proposes no source files.
  if (!services_.FileExists(list) || !services_.ReadFile(list, bytes)) return paths;
  TXmlDocument document;
  if (!document.TryLoadXML(bytes)) return paths;
  for (const TXmlNode& path : document.SelectNodes("/import/tasks/task/@path")) {
    paths.push_back(path.Text());
  }
  return paths;
}

void TSupportPage::AdjustFiles(const TSupportTopic& topic) {
  auto apply = [this](bool add, const std::vector<TProposal>& proposals) {
    for (const TProposal& proposal : proposals) {
      if (add) AddSupportFile(proposal.Path, proposal.Description);
      else RemoveSupportFile(proposal.Path);
    }
  };
  const std::string preferences = JoinPath(context_.PreferencesFolder, context_.Prefix);
  apply(topic.DataFiles, {{context_.DataFile, "База данных"},
                          {preferences + ".ini", "Настройки форм"},
                          {preferences + ".fdicts", "Настройки справочников форм"}});
  apply(topic.Protocol, {{context_.DataFolder + "protocol.html", "Протокол проверки"}});

  const std::vector<TProposal> importSettings = {
      {preferences + ".dicts", "Настройки справочников импорта"},
      {context_.DataFolder + "dataImport.xml", "Настройки импорта"}};
  std::vector<TProposal> sourceFiles, xmlSourceFiles;
  for (const std::string& path : ImportSourcePaths()) {
    if (!services_.FileExists(path)) continue;
    (LowerCase(ExtractFileExt(path)) == ".xml" ? xmlSourceFiles : sourceFiles)
        .push_back({path, "Файл для импорта"});
  }
  // Both import kinds share these settings, so the order matters: with ImportFiles off and
  // ImportFilesXml on, this call removes them and the next branch adds them back at the end of the
  // list.
  apply(topic.ImportFiles, importSettings);
  apply(topic.ImportFiles, sourceFiles);
  if (topic.ImportFilesXml) {
    apply(true, importSettings);
  } else if (!topic.ImportFiles) {
    apply(false, importSettings);
  }
  apply(topic.ImportFilesXml, {{preferences + ".xmlp", "Настройки XML-импорта"}});
  apply(topic.ImportFilesXml, xmlSourceFiles);
}

bool TSupportPage::AddSupportFile(const std::string& path, const std::string& description) {
  for (const TSupportFile& file : Files) {
    // Paths are compared as exact strings, so the same file spelled differently can appear in two
    // rows.
    if (file.Path == path) return false;
  }
  if (!services_.FileExists(path)) return false;
  Files.push_back({path, description});
  return true;
}

bool TSupportPage::RemoveSupportFile(const std::string& path) {
  for (auto it = Files.begin(); it != Files.end(); ++it) {
    if (it->Path == path) {
      Files.erase(it);
      return true;
    }
  }
  return false;
}

std::string TSupportPage::PackageFile() const { return JoinPath(supportFolder_, "files.tsupport"); }
std::string TSupportPage::FilesZipFile() const { return JoinPath(supportFolder_, "files.zip"); }

std::string TSupportPage::Subject() const {
  // Unlike TopicLine, the subject has neither the notification address, the client id nor a
  // trailing CRLF.
  return "MVRQ " + current_.Id + "," + context_.Prefix + "," + context_.Ogrn + "," +
         context_.PeriodValue + "," + context_.Version;
}

std::string TSupportPage::TopicLine() const {
  return "MVRQ " + current_.Id + "," + context_.Prefix + "," + context_.Ogrn + "," +
         context_.PeriodValue + "," + ReplyTo + "," + MakeClientId(context_.Ogrn) + "," +
         context_.Version + kCrLf;
}

void TSupportPage::MakeFilesList(const std::string& fileName) const {
  // structure.xml is listed first because PackFiles always adds the configuration's structure
  // file.
  std::string text = std::string("structure.xml=Активный файл структуры программы") + kCrLf;
  for (const TSupportFile& file : Files) {
    // Rows whose files have disappeared since they were added are left out of the list.
    if (!services_.FileExists(file.Path)) continue;
    text += MemberNameOf(file.Path) + "=" + OneLine(file.Description) + kCrLf;
  }
  // The list is stored in Windows-1251, like body and topic.
  WriteLocalFile(fileName, Utf8ToCp1251(text));
}

namespace {

// Adds a member by the package's rules: only a file that exists and is not
// empty, named without its folder; a name that is not a plain file name or
// that the archive holds already is left out, so nothing from outside can
// choose where it lands or replace another member.
void AddToZip(TZipFile& zip, const TSupportServices& services, const std::string& path) {
  // Renaming happens before the duplicate check, so the check sees the member's final name.
  const std::string name = MemberNameOf(path);
  if (!IsPlainMemberName(name) || zip.HasMember(name)) return;
  if (!services.FileExists(path)) return;
  std::string data;
  // An empty or unreadable file is skipped, so files.txt can name a member the archive lacks.
  if (!services.ReadFile(path, data) || data.empty()) return;
  zip.AddFile(name, std::move(data), Now());
}

}  // namespace

void TSupportPage::PackFiles(const std::string& fileName) const {
  TZipFile zip;
  AddToZip(zip, services_, JoinPath(supportFolder_, "files.txt"));
  // workDirFiles.txt is packed only when something has already placed it in the support folder;
  // Send does not create it.
  AddToZip(zip, services_, JoinPath(supportFolder_, "workDirFiles.txt"));
  AddToZip(zip, services_, context_.StructureFile);
  // A row whose base name matches an earlier member, such as another structure.xml, is dropped.
  for (const TSupportFile& file : Files) AddToZip(zip, services_, file.Path);
  zip.SaveToFile(fileName);
}

void TSupportPage::PackRequest(const std::string& fileName) const {
  TZipFile zip;
  // Each of these names is a working file written by Send before this call; an empty one is left
  // out.
  for (const char* name : {"topic", "body", "files.zip"}) {
    AddToZip(zip, services_, JoinPath(supportFolder_, name));
  }
  zip.SaveToFile(fileName);
}

bool TSupportPage::Send() {
  // Each channel needs both its checkbox and the state that ChooseTopic enabled.
  const bool toServer = ServerEnabled && Support;
  const bool byEmail = EmailEnabled && Email;
  if (toServer && Trim(ReplyTo).empty()) {
    const std::string question =
        "Вы собираетесь создать запрос на сервере технической поддержки,\r\nно при этом не "
        "указали e-mail для оповещения.\r\nВам придется самостоятельно проверять состояние "
        "запроса\r\nПо ссылке \"Посмотреть запросы на сервере\"";
    if (MessageHook(Owner, question, "Предупреждение", kMbOkCancel | kMbIconQuestion) != kIdOk)
      return false;
  }
  const std::vector<std::string> working = {"body", "topic", "files.txt", "files.tsupport",
                                            "files.zip"};
  // The destructor runs on every return and on exceptions, removing all five working files,
  // including partial ones; a failed removal is ignored. The copies under "mail" are not in this
  // list and stay behind.
  struct Cleanup {
    const TSupportPage& page;
    const std::vector<std::string>& names;
    ~Cleanup() {
      for (const std::string& name : names) std::remove(JoinPath(page.supportFolder_, name).c_str());
    }
  } cleanup{*this, working};

  std::error_code ignored;
  // A folder that cannot be made is not reported here; it surfaces when WriteLocalFile raises.
  std::filesystem::create_directories(supportFolder_, ignored);

  // files.txt must exist before PackFiles packs it, and files.zip, body and topic must exist
  // before PackRequest packs them.
  MakeFilesList(JoinPath(supportFolder_, "files.txt"));
  PackFiles(FilesZipFile());
  WriteLocalFile(JoinPath(supportFolder_, "body"), Utf8ToCp1251(Crlf(Message)));
  WriteLocalFile(JoinPath(supportFolder_, "topic"), Utf8ToCp1251(TopicLine()));
  PackRequest(PackageFile());
  // A server that does not take the package is said; the request may
  // still go by e-mail.
  std::string refused;
  if (toServer) {
    const std::string address = PackageAddress(current_.Url, Now());
    if (!services_.PutFile(PackageFile(), address))
      refused = "Запрос не принят сервером технической поддержки: не удалось записать файл\r\n" + address;
  }
  if (byEmail) {
    std::string attachments = FilesZipFile() + "," + PackageFile();
    // Each send gets its own time-stamped subfolder, because the mail program reads the
    // attachments only when the user sends the message.
    const std::string kept = Outlook ? JoinPath(JoinPath(supportFolder_, "mail"), TimeStamp(Now())) : "";
    if (Outlook) attachments = CopyInto(kept, {FilesZipFile(), PackageFile()});
    try {
      services_.SendEmail(Outlook, current_.Email, Subject(), Message, attachments);
    } catch (...) {
      if (!kept.empty()) {
        // The copies are removed, and the "mail" folder too when nothing else is left in it;
        // removing a non-empty folder fails, and that error is ignored. The error is then raised
        // again, and Cleanup still runs.
        std::filesystem::remove_all(kept, ignored);
        std::filesystem::remove(JoinPath(supportFolder_, "mail"), ignored);  // when empty
      }
      throw;
    }
    // A server refusal is still reported as an error and Send returns false, even when the e-mail
    // went out.
    if (!refused.empty()) refused += "\r\nПисьмо с запросом передано почтовой программе.";
  }
  if (!refused.empty()) {
    MessageHook(Owner, refused, "Ошибка", kMbOk | kMbIconError);
    return false;
  }
  MessageHook(Owner, "Запрос в техподдержку отправлен", "Информация", kMbOk | kMbIconInformation);
  return true;
}

std::string TSupportPage::CopyInto(const std::string& folder, const std::vector<std::string>& files) {
  // The throwing overloads are used here, so a failed copy raises
  // std::filesystem::filesystem_error out of Send.
  std::filesystem::create_directories(folder);
  std::string kept;
  for (const std::string& file : files) {
    const std::string copy = JoinPath(folder, ExtractFileName(file));
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    kept += (kept.empty() ? "" : ",") + copy;
  }
  return kept;
}

std::string TSupportPage::PackageAddress(const std::string& url, TDateTime now) const {
  // An address that does not end in a separator is used as written, so each send to it replaces
  // the previous package.
  if (url.empty() || (url.back() != '/' && url.back() != '\\')) return url;
  // A folder address "/srv/in/" becomes "/srv/in/" + client id + "-" + yyyymmdd-hhnnss +
  // ".tsupport".
  return url + MakeClientId(context_.Ogrn) + "-" + TimeStamp(now) + ".tsupport";
}

std::string TSupportPage::TimeStamp(TDateTime now) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDate(now, year, month, day);
  // Milliseconds are decoded but dropped, so the stamp has one-second resolution.
  DecodeTime(now, hour, minute, second, millisecond);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute,
                second);
  return stamp;
}

std::string TSupportPage::RequestsPageUrl() const {
  // The support address is used as given with the query appended; before a topic is chosen,
  // "atopic" is empty.
  return context_.SupportUrl + "?aprefix=" + PercentEncoded(context_.Prefix) +
         "&client=" + PercentEncoded(MakeClientId(context_.Ogrn)) +
         "&atopic=" + PercentEncoded(current_.Id);
}

}  // namespace tarq
