// Report parts of the editing window on the registry of report windows,
// against the real XBRL runtime: the registry's environment with the parts
// made by the editing window's model, each shown through a window of the
// test that notes what the part asks of it, and message boxes answered as
// a test says.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editform.h"
#include "grid/inplaceeditor.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "tests/editor/registryenv.h"

namespace tarq::test {

// A window that is shown and closed as the part asks, with a work area of
// 1280 x 1000, that chooses the file a test gives it.
class TTestEditWindow : public IEditFormWindow {
 public:
  bool IsVisible() const override { return Visible; }
  void Show() override {
    Visible = true;
    ++Shown;
  }
  void BringToFront() override { ++Raised; }
  void ShowModal() override { ++Modal; }
  void Close() override {
    if (Part != nullptr && Part->CloseQuery()) {
      Visible = false;
      Part->FormClose();
    }
  }
  void PageAdded(TXBRLRepGridEx& page) override { Tabs.push_back(page.Caption); }
  void StateChanged() override {}
  bool GetBounds(TWindowPlacement& bounds) const override {
    bounds = Bounds;
    return true;
  }
  void SetBounds(const TWindowPlacement& bounds) override { Bounds = bounds; }
  std::vector<TScreenArea> WorkAreas() const override { return Screens; }
  IEditFormTimer& AutosaveTimer() override { return Timer; }
  IUiPump& Pump() override { return pump_; }
  // Chooses ChosenFile, unless it is empty; notes what it was asked.
  bool AskOpenFile(TOpenFileRequest& request) override {
    Asked.push_back(request);
    if (ChosenFile.empty()) return false;
    request.FileName = ChosenFile;
    return true;
  }

  TXBRLEditForm* Part = nullptr;
  std::string ChosenFile;
  std::vector<TScreenArea> Screens{{TScreenRect{0, 0, 1280, 1000}, TScreenRect{0, 0, 1280, 1000}}};
  std::vector<TOpenFileRequest> Asked;
  bool Visible = false;
  int Shown = 0;
  int Raised = 0;
  int Modal = 0;
  std::vector<std::string> Tabs;
  TWindowPlacement Bounds{10, 20, 800, 600, false};
  TManualTimer Timer;

 private:
  TQueuePump pump_;
};

class EditFormEnvironment : public RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    SetReportPartFactory([this] {
      auto window = std::make_unique<TTestEditWindow>();
      TTestEditWindow* shown = window.get();
      auto part = std::make_unique<TXBRLEditForm>(registry_.get(), std::move(window));
      shown->Part = part.get();
      windows_.push_back(shown);
      editParts_.push_back(part.get());
      part->OnStatus = [this](TXBRLRepGrid*, const std::string& text) { statuses_.push_back(text); };
      return part;
    });
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return answer_;
    });
    oldBox_ = SetPlatformMessageBox([this](void*, const std::string& text, const std::string& caption, unsigned) {
      boxes_.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook_);
    SetPlatformMessageBox(oldBox_);
    RegistryEnvironment::TearDown();
  }

  // The part registered for key, opened.
  TXBRLEditForm* Open(const std::string& key) {
    registry_->OpenForm(key, nullptr);
    for (IReportPart* part : registry_->Parts())
      if (part->PartKey() == key) return dynamic_cast<TXBRLEditForm*>(part);
    return nullptr;
  }

  // Types text into the cell at (col, row) of the page as the cell's
  // editor commits it.
  static void Type(TXBRLRepGridEx& page, int col, int row, const std::string& text) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    ASSERT_NE(cell, nullptr);
    cell->SetText(text);
  }

  // Typed at the keyboard into the cell at (col, row): the first character
  // opens the cell's editor and the rest go to it, which stays open.
  static void TypeIntoEditor(TXBRLRepGridEx& page, int col, int row, std::u32string_view keys) {
    page.SetCursorCell(TPoint{col, row});
    page.KeyPress(keys.front());
    auto* editor = dynamic_cast<TFastInplaceEditor*>(page.GetEditor());
    ASSERT_NE(editor, nullptr);
    for (char32_t ch : keys.substr(1)) editor->Control()->TypeChar(ch);
  }

  // The text of the cell at (col, row) once the model's stored facts are
  // loaded into a grid of its own.
  std::string StoredText(const std::string& model, int col, int row) {
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, model, false, false);
    registry_->LoadModelData(grid);
    TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }

  std::vector<TTestEditWindow*> windows_;
  std::vector<TXBRLEditForm*> editParts_;
  std::vector<std::string> statuses_;
  std::vector<std::string> messages_;
  std::vector<std::string> boxes_;
  int answer_ = kIdNo;
  TMessageHook oldHook_;
  TMessageHook oldBox_;
};

}  // namespace tarq::test
