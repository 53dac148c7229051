#include "app/unattendedend.h"

#include <cstdio>
#include <thread>

#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/sysutils.h"
#include "platform/systemlog.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

constexpr char kSaveQuestion[] = "\r\nСохранить изменения?";

// The lines of text as the console and the log keep them.
std::string UnixLines(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The save was refused only for now: the store busy, or the lock the
// pages need not granted because of it.
bool RefusedForNow(const TXBRLEditForm& part) {
  return part.StatusText() == kSaveStoreBusy || part.StatusText() == kLockNotGranted;
}

}  // namespace

void TUnattendedEnd::Begin() {
  if (begunSet_) return;
  begunSet_ = true;
  begun_ = std::chrono::steady_clock::now();
}

TXBRLEditForm* TUnattendedEnd::Asking(const std::string& text) {
  TEditorReportForms* forms = EditorReportForms();
  if (forms == nullptr) return nullptr;
  for (IReportPart* part : forms->Parts()) {
    auto* form = dynamic_cast<TXBRLEditForm*>(part);
    if (form != nullptr && form->Caption() + kSaveQuestion == text) return form;
  }
  return nullptr;
}

void TUnattendedEnd::SayGivenUp(TXBRLEditForm& part) {
  const std::string values = part.UnsavedValuesText();
  if (values.empty()) return;
  const std::string said = UnixLines(std::string(kEndValuesLost) + "\r\n" + values);
  std::fprintf(stderr, "tarqReports: %s\n", said.c_str());
  std::fflush(stderr);
  WriteSystemLog(said);
}

int TUnattendedEnd::Answer(const std::string& text, const std::string& caption, unsigned flags) {
  Begin();
  std::fprintf(stderr, "tarqReports: %s: %s\n", caption.c_str(), text.c_str());
  switch (flags & 0x0F) {
    case kMbYesNoCancel: {
      // "Сохранить изменения?": saved once; asked again after a save that
      // failed, the changes are given up, unless the store only could not
      // take them yet and the wait has not run out.
      if (answeredYes_.insert(caption + "|" + text).second) return kIdYes;
      TXBRLEditForm* part = Asking(text);
      if (part != nullptr && RefusedForNow(*part) && std::chrono::steady_clock::now() - begun_ < storeWait_) {
        std::this_thread::sleep_for(kEndRetryPause);
        return kIdYes;
      }
      if (part != nullptr) SayGivenUp(*part);
      return kIdNo;
    }
    case kMbYesNo:
      return kIdNo;
    case kMbOkCancel:
      return kIdCancel;
    default:
      return kIdOk;
  }
}

}  // namespace tarq
