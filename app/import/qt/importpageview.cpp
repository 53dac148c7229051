/*
 * Builds two Qt pages: an import page and a page for group operations. The import page has tool
 * buttons, a checkable XML list view and a row of action buttons. Every source command goes
 * through Run, which does nothing while no page model is open. Run sends the command through
 * RunDataCommand and then sets the save button from the model's SaveEnabled flag. Open must run
 * before source commands do anything; it builds a TImportSourcesPage over the list view's model,
 * and Close or the destructor drop it. The group page only holds two buttons, each of which opens
 * a group operation window.
 */
#include "app/import/qt/importpageview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/import/dataimport.h"
#include "app/mainform.h"
#include "app/import/xmlimporttemplates.h"
#include "app/qt/dataform.h"
#include "editor/groups/groupoperations.h"
#include "editor/groups/valuedicts.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {

TImportPageView::TImportPageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  // Makes a tool button in the top row and returns it, so the three tool fields are filled in
  // their on-screen order.
  const auto tool = [this, tools](const char* text, const char* hint) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(hint));
    button->setMinimumWidth(28);
    tools->addWidget(button);
    return button;
  };
  SpeedButton1 = tool("+", "Добавить источник для импорта");
  SpeedButton2 = tool("-", "Удалить источник");
  SpeedButton3 = tool("=", "Редактировать источник");
  tools->addStretch(1);
  layout->addLayout(tools);

  XMLListView1 = new TXMLListViewWidget(this);
  XMLListView1->SetCheckboxes(true);
  layout->addWidget(XMLListView1, 1);

  auto* buttons = new QHBoxLayout;
  btnSaveImport = new QPushButton(QStringLiteral("Сохранить источники"), this);
  btnRunImport = new QPushButton(QStringLiteral("Запустить импорт"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Настройка справочников"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Настройка импорта XML"), this);
  buttons->addWidget(btnSaveImport);
  buttons->addWidget(btnRunImport);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons);
  // Save starts disabled; ShowSave turns it on after a command only when the page model reports
  // SaveEnabled.
  btnSaveImport->setEnabled(false);

  // Source commands go through Run, so a click before Open or after Close is ignored and the save
  // button tracks the model afterwards.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Run([this] { page_->Add(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { Run([this] { page_->Delete(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { Run([this] { page_->Edit(); }); });
  connect(btnSaveImport, &QPushButton::clicked, this, [this] { Run([this] { page_->Save(); }); });
  connect(btnRunImport, &QPushButton::clicked, this,
          [this] { Run([this] { page_->RunImport(); }); });
  // The two settings buttons do not need the page model, so they call RunDataCommand directly and
  // leave the save button as it is.
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { RunDataCommand(this, [] { EditValueDictionaries(kDictsKind, ""); }); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { RunDataCommand(this, [] { ShowXMLImportSettings(); }); });
}

// Drops the page model first, while the list view whose model it was given still exists.
TImportPageView::~TImportPageView() { page_.reset(); }

void TImportPageView::Open(TStructure& configuration, TProxy& proxy) {
  // RunImport hands the chosen source lines to the import runner; SayEditorNotBuilt reports with
  // this page as the parent.
  TImportSourcesServices services;
  services.RunImport = [](const TStringList& lines) { RunDataImport(lines); };
  services.SayEditorNotBuilt = [this] { SayNotBuilt("Источник для импорта", this); };
  // The old model is destroyed before the new one is made, so two page models never work on the
  // list view's model at the same time.
  page_.reset();
  page_ = std::make_unique<TImportSourcesPage>(configuration, proxy, XMLListView1->Model(),
                                               services);
  page_->Owner = window();
  XMLListView1->Model().OwnerWindow = window();
  XMLListView1->Refresh();
  QHeaderView* header = XMLListView1->header();
  header->setStretchLastSection(false);
  // Column 1 takes the spare width and column 0 keeps a fixed width.
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  // Room for the check box and the row's number beside it.
  header->resizeSection(0, 44);
  // Loading goes through Run so the save button reflects the state right after loading.
  Run([this] { page_->Load(); });
}

void TImportPageView::Close() { page_.reset(); }

void TImportPageView::Run(const std::function<void()>& command) {
  if (page_ == nullptr) return;
  RunDataCommand(this, command);
  ShowSave();
}

// With no page model open, the save button stays disabled.
void TImportPageView::ShowSave() { btnSaveImport->setEnabled(page_ != nullptr && page_->SaveEnabled); }

TGroupPageView::TGroupPageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  btnGroupRecalculate = new QPushButton(QStringLiteral("Пересчет показателей отчета"), this);
  btnGroupClearZeroNumerics =
      new QPushButton(QStringLiteral("Очистить числовые нулевые показатели"), this);
  // Each button sits in its own row ahead of a stretch, so it keeps its natural width and stays at
  // the left.
  for (QPushButton* button : {btnGroupRecalculate, btnGroupClearZeroNumerics}) {
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
  }
  // The trailing stretch keeps the rows at the top of the page.
  layout->addStretch(1);
  connect(btnGroupRecalculate, &QPushButton::clicked, this,
          [this] { RunDataCommand(this, [] { ShowRecalculateAll(); }); });
  connect(btnGroupClearZeroNumerics, &QPushButton::clicked, this,
          [this] { RunDataCommand(this, [] { ShowClearZeroNumerics(); }); });
}

}  // namespace tarq
