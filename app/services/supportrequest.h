// The support page of the data operations window, as a model: the topics
// of the product configuration, the request's description and the files
// proposed for it, and the send that packs them into a ".tsupport" package
// for the support server's storage address and/or an e-mail. The storage
// layer, the e-mail object and the desktop come in as services, so the page
// runs headless; messages go through the message hook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/xmldom.h"

namespace tarq {

class TProxy;
class TStructure;

struct TSupportTopic {
  std::string Caption;
  std::string Id;
  std::string Url;    // storage address of the packages; empty: no server
  std::string Email;  // empty: no e-mail
  bool DataFiles = false;
  bool Protocol = false;
  bool ImportFiles = false;
  bool ImportFilesXml = false;
};

// The topics of the configuration's support element, in document order.
std::vector<TSupportTopic> ReadSupportTopics(const TXmlNode& support);

// The client's stand-in for the ОГРН: each digit replaced through its row of
// a fixed table; any other character stays. Same length as the ОГРН.
std::string MakeClientId(const std::string& ogrn);

// What the request says about the program and its data.
struct TSupportContext {
  std::string Prefix;
  std::string Ogrn;
  std::string PeriodValue;
  std::string Version;          // the configuration's last version id
  std::string StructureFile;    // the configuration's structure.xml
  std::string DataFile;         // the data place's data file
  std::string DataFolder;       // its folder, with a trailing separator
  std::string PreferencesFolder;
  std::string SupportUrl;       // the page of requests; empty: no link
  std::vector<TSupportTopic> Topics;
};
TSupportContext SupportContextOf(const TStructure& configuration);
// The storage address of a topic's "url": one with neither scheme, drive,
// root nor "~" names a folder of the data place and is taken inside the
// data root; any other stays as written.
std::string SupportTopicAddress(const std::string& url, const std::string& dataRoot);

struct TSupportServices {
  // Through the storage layer.
  std::function<bool(const std::string& file)> FileExists;
  // Appends the file's bytes to data; false when it cannot be read.
  std::function<bool(const std::string& file, std::string& data)> ReadFile;
  // Copies a local file to a storage address.
  std::function<bool(const std::string& local, const std::string& remote)> PutFile;
  // The e-mail object's answers and calls; errors raise.
  std::function<bool()> IsOnline;
  std::function<void(bool outlook, const std::string& to, const std::string& subject,
                     const std::string& body, const std::string& attachments)>
      SendEmail;
};
// The façade, the file-system object and SendSupportEmail.
TSupportServices DefaultSupportServices(TProxy& proxy);

// Hands a request's message to the desktop. "MS Outlook" (outlook) stands
// for the desktop's own mail program, which gets the message through
// xdg-email with the attachments (paths joined by ","); "Другой почтовый
// клиент" writes a message file that the program opening such files shows.
// Every failure raises Exception in Russian.
void SendSupportEmail(bool outlook, const std::string& to, const std::string& subject,
                      const std::string& body, const std::string& attachments);

struct TSupportFile {
  std::string Path;
  std::string Description;
};

extern const char* const kSupportPrompt;  // the description's text until a topic is chosen

class TSupportPage {
 public:
  // supportFolder: where the package is made; empty: "support" of the local
  // application data folder.
  TSupportPage(TSupportContext context, TSupportServices services, std::string supportFolder = {});

  const TSupportContext& Context() const { return context_; }
  const std::string& SupportFolder() const { return supportFolder_; }

  // ---- What the page shows ---------------------------------------------------
  int TopicIndex = -1;
  std::string Message = kSupportPrompt;
  bool MessageReadOnly = true;
  int MessageFontSize = 14;
  std::vector<TSupportFile> Files;
  std::string ReplyTo;
  bool Support = true;   // "Создать запрос  на сервере технической поддержки"
  bool Email = false;    // "Отправить в виде письма"
  bool Outlook = true;   // "MS Outlook", else "Другой почтовый клиент"
  bool ServerEnabled = false;  // the notification address and the server request
  bool EmailEnabled = false;   // the e-mail choices
  bool SendEnabled = false;
  bool SupportLinkVisible() const { return !context_.SupportUrl.empty(); }

  // ---- Commands ----------------------------------------------------------------
  // A topic chosen from the list (-1: nothing happens).
  void ChooseTopic(int index);
  // Adds a row when the file exists and no row has that exact path.
  bool AddSupportFile(const std::string& path, const std::string& description);
  // Removes the first row with that exact path.
  bool RemoveSupportFile(const std::string& path);
  // Packs and sends the request. False when the user stopped at the
  // question or the server did not take the package (said in a message);
  // errors of the storage layer or the e-mail object raise. The working
  // files are gone afterwards either way; what the desktop's mail program
  // attaches is copied to the folder "mail" of the support folder first,
  // since it reads the files only when the user sends the message.
  bool Send();
  // Where the package goes for a topic's address: the address itself, or,
  // for a folder (ending in a separator), a file in it named after the
  // client and the time, so that requests do not replace one another.
  std::string PackageAddress(const std::string& url, TDateTime now) const;
  // The support server's page of this client's requests.
  std::string RequestsPageUrl() const;

  // Names of the package's working files in the support folder.
  std::string PackageFile() const;
  std::string FilesZipFile() const;

  void* Owner = nullptr;  // the window the messages belong to

 private:
  void MakeFilesList(const std::string& fileName) const;
  void PackFiles(const std::string& fileName) const;
  void PackRequest(const std::string& fileName) const;
  std::string TopicLine() const;
  std::string Subject() const;
  void AdjustFiles(const TSupportTopic& topic);
  std::vector<std::string> ImportSourcePaths() const;
  // Copies of the files in folder (made when missing); their paths joined
  // by ",".
  static std::string CopyInto(const std::string& folder, const std::vector<std::string>& files);
  // "yyyymmdd-hhnnss".
  static std::string TimeStamp(TDateTime now);

  TSupportContext context_;
  TSupportServices services_;
  std::string supportFolder_;
  TSupportTopic current_;
};

}  // namespace tarq
