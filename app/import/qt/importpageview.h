// The pages "Импорт данных" and "Групповые операции" of the data operations
// window on Qt Widgets. The first shows the import sources of the data place
// over the page's model (app/import/importsources.h); the second only opens the
// windows of the group operations.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/import/importsources.h"

class QPushButton;
class QToolButton;

namespace tarq {

class TProxy;
class TStructure;
class TXMLListViewWidget;

class TImportPageView : public QWidget {
 public:
  explicit TImportPageView(QWidget* parent = nullptr);
  ~TImportPageView() override;

  // Makes the page of this opening and loads the sources of the place.
  void Open(TStructure& configuration, TProxy& proxy);
  void Close();
  TImportSourcesPage* Page() const { return page_.get(); }

  TXMLListViewWidget* XMLListView1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // "+"
  QToolButton* SpeedButton2 = nullptr;  // "-"
  QToolButton* SpeedButton3 = nullptr;  // "="
  QPushButton* btnSaveImport = nullptr;
  QPushButton* btnRunImport = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Настройка справочников"
  QPushButton* BitBtn2 = nullptr;  // "Настройка импорта XML"

 private:
  void Run(const std::function<void()>& command);
  void ShowSave();

  std::unique_ptr<TImportSourcesPage> page_;
};

class TGroupPageView : public QWidget {
 public:
  explicit TGroupPageView(QWidget* parent = nullptr);

  QPushButton* btnGroupRecalculate = nullptr;
  QPushButton* btnGroupClearZeroNumerics = nullptr;
};

}  // namespace tarq
