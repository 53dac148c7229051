// The register check's windows on Qt Widgets, over the models of
// app/services/registercheck.h: "Проверка по ЕГРЮЛ" (the tree of parts with
// counterparties, the check with its wait panel and progress) and
// "Результаты проверки по ЕГРЮЛ" (the protocol grid, its saving and the
// corrections).
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>

#include "app/services/registercheck.h"
#include "repgrid/repgrid.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace tarq {

class TFastGrid;
class TFastGridWidget;
class TStructure;
class TVXMLTreeListWidget;

class TtestEgrulFrm : public QWidget {
 public:
  explicit TtestEgrulFrm(TStructure& configuration, QWidget* parent = nullptr);
  ~TtestEgrulFrm() override;

  // Shows the window and builds the maps and the tree from the current
  // data; searchUrl is the register service's search address.
  void Execute(const std::string& searchUrl);
  TEgrulCheck* Model() const { return check_.get(); }

  TVXMLTreeListWidget* Tree = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QWidget* WaitPanel = nullptr;
  QLabel* StatusLabel = nullptr;
  QProgressBar* Progress = nullptr;

  void BitBtn1Click();
  void SelectAllClick();

 private:
  void Rebuild();
  void LoadTree();

  TStructure& configuration_;
  std::unique_ptr<TEgrulCheck> check_;
  bool protocolShown_ = false;
};

class TtestEgrulProtocolFrm : public QDialog {
 public:
  TtestEgrulProtocolFrm(TEgrulMaps& maps, TEgrulServices services, QWidget* parent = nullptr);
  ~TtestEgrulProtocolFrm() override;

  TEgrulProtocol& Model() { return *protocol_; }
  TXBRLRepGrid& Grid() { return *grid_; }
  // Fills the grid from the maps and shows the window modally.
  int Execute();
  // The same without showing the window (the grid is filled and laid out).
  void Prepare();

  TFastGridWidget* GridWidget = nullptr;
  QPushButton* BtnExcel = nullptr;
  QPushButton* btnWord = nullptr;
  QPushButton* btnCorrect = nullptr;
  QMenu* CorrectMenu = nullptr;
  QPushButton* btnClose = nullptr;

  void N2Click(int flags);
  void BtnExcelClick();
  void btnWordClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormResize();

  std::unique_ptr<TEgrulProtocol> protocol_;
  std::unique_ptr<TXBRLRepGrid> grid_;
};

// Makes the check window on first use and runs it with the search address
// of the settings; the main window's control menu opens it.
void ShowEgrulCheck(TStructure& configuration, QWidget* owner);
// Installs ShowEgrulCheck as the main window's register-check window.
void InstallEgrulCheckWindow(TStructure& configuration);
// The check window, null before its first use.
TtestEgrulFrm* EgrulCheckWindow();
// A protocol window over the maps, shown modally and freed when closed.
void ShowEgrulProtocol(TEgrulMaps& maps, TEgrulServices services, QWidget* owner);

}  // namespace tarq
