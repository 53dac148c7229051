// The registry of report windows on the demo configuration against the real
// XBRL runtime: the runtime library loaded as the program loads it, a façade
// started for "2024 год" whose every command is noted on its way (with the
// token and last-block flag of PUT_MODEL_FACTS and the key of LOCK and
// UNLOCK), and report parts of a fake that notes what the registry asks of
// them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/tarqrecords.h"
#include "platform/xmlpush.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "runtime/cmdclient.h"
#include "runtime/modelsettings.h"
#include "runtime/runtimelib.h"
#include "tests/runtime/facadefixture.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/runtime/realruntime.h"

namespace tarq::test {

using namespace std::chrono_literals;

// The commands of one client, each as its name and what tells it apart:
// "LOCK $BAL", "PUT_MODEL_FACTS RCV last=0", "SET_INSTANCE_INFO FIN user".
class TNotingClient : public TCmdClient {
 public:
  explicit TNotingClient(TtarqXBRLServer& server) : TCmdClient("tarqXBRLRuntime_32", &server) {}

  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                           bool keepReader) override {
    std::string line = writer->Name;
    TMemoryStream& body = writer->FinishBody();
    TtarqReader reader(body);
    reader.ReadString();  // the place
    if (writer->Name == "LOCK" || writer->Name == "UNLOCK" || writer->Name == "DELETE_MODEL_FACTS") {
      line += " " + reader.ReadString();
    } else if (writer->Name == "SET_INSTANCE_INFO") {
      line += " " + reader.ReadString();
      line += " " + reader.ReadString();
    } else if (writer->Name == "PUT_MODEL_FACTS") {
      line += " " + reader.ReadString();
      TMemoryStream block;
      reader.ReadStream(block);
      reader.ReadInteger();
      line += reader.ReadBoolean() ? " last=1" : " last=0";
    }
    body.SetPosition(0);
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    return TCmdClient::SendCommand(std::move(writer), keepReader);
  }

  // The commands noted since the last call whose names start with one of
  // the prefixes (all when none are given).
  std::vector<std::string> Take(const std::vector<std::string>& prefixes = {}) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    for (const std::string& line : lines_) {
      bool wanted = prefixes.empty();
      for (const std::string& prefix : prefixes) wanted = wanted || line.rfind(prefix, 0) == 0;
      if (wanted) taken.push_back(line);
    }
    lines_.clear();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// What the registry asked of a part, as lines in order.
struct TPartLog {
  std::vector<std::string> Lines;
  int Made = 0;
  int Freed = 0;
};

class TFakePart : public IReportPart {
 public:
  explicit TFakePart(TPartLog& log) : log_(log) { ++log_.Made; }
  ~TFakePart() override { ++log_.Freed; }

  const std::string& PartKey() const override { return key_; }
  void SetPartKey(const std::string& key) override { key_ = key; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  const std::string& Caption() const override { return caption_; }
  void SetRestrictions(const TStringList* list) override {
    Note("restrictions " + (list != nullptr ? list->CommaText() : std::string("none")));
  }
  TStringList& TransferSources() override { return sources_; }
  void AddPage(const std::string& modelKey, const std::string& caption, const std::string& importXmlmFile,
               const std::string& holder) override {
    Note("page " + modelKey + "|" + caption + "|" + importXmlmFile + "|" + holder);
  }
  void RestorePlacement(const std::string& name) override { Note("restore " + name); }
  void SavePlacement(const std::string& name) override { Note("save " + name); }
  void ShowAndLoad(const std::string& key) override { Note("show " + key); }
  void GetLoadedModels(TStringList& list) override { list.Assign(LoadedModels); }
  bool CloseQuery() override {
    Note("close? " + key_);
    return MayClose;
  }
  void RecalculateAll() override { RunGroupStep("recalculate"); }
  void ClearZeroNumerics() override { RunGroupStep("clear zeros"); }

  TStringList LoadedModels;
  bool MayClose = true;
  bool FailGroupStep = false;

 private:
  void Note(const std::string& line) { log_.Lines.push_back(line); }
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

class RegistryEnvironment : public testing::FacadeFixture {
 protected:
  static void SetUpTestSuite() { InitXml(); }

  void SetUp() override {
    FacadeFixture::SetUp();
    // Grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    ASSERT_EQ(testing::LoadRealRuntimeFrom(folders_ / "runtime"), "");
    LoadConfiguration(testing::DemoFolder(), "2024 год", folders_ / "data");

    TFacadeOptions options = Options();
    options.OpenModelSettings = OpenModelSettingsFile;
    options.Timings.ReleasePause = 1ms;
    options.Timings.FileOpen.SettleMs = 1;
    options.Timings.FileOpen.BusyMaxMs = 1;
    options.Server.MakeLocalClient = [this](TtarqXBRLServer& server) {
      auto client = std::make_unique<TNotingClient>(server);
      client_ = client.get();
      return client;
    };
    facade_ = std::make_unique<TProxy>(*configuration_, true, options);
    ASSERT_EQ(facade_->WaitForStartup(30s), TStartupState::Ready) << configuration_->StatusText();
    registry_ = std::make_unique<TEditorReportForms>([this] { return facade_.get(); });
    oldFactory_ = SetReportPartFactory([this] {
      auto part = std::make_unique<TFakePart>(parts_);
      made_.push_back(part.get());
      return part;
    });
  }
  void TearDown() override {
    registry_.reset();
    SetReportPartFactory(oldFactory_);
    SetRelatedFormsSource({});
    facade_.reset();
    UnloadRuntime();
    SetScreenCanvasMaker(nullptr);
    FacadeFixture::TearDown();
  }

  std::vector<std::string> Commands(const std::vector<std::string>& prefixes = {}) {
    return client_ != nullptr ? client_->Take(prefixes) : std::vector<std::string>{};
  }

  std::unique_ptr<TProxy> facade_;
  TNotingClient* client_ = nullptr;
  std::unique_ptr<TEditorReportForms> registry_;
  TPartLog parts_;
  // Every part the factory made, in order (freed ones included).
  std::vector<TFakePart*> made_;
  TReportPartFactory oldFactory_;
};

}  // namespace tarq::test
