/*
 * Builds the value-dictionary dialog over a TimportDictsFrm held by reference: a splitter with the
 * tree on the left and the model's grid on the right. On the first show, FormShow decides whether
 * a build is needed. If it is, Build runs 200 ms later behind a centred wait panel and the
 * progress bar, which the model's OnProgress callback moves. Every resize, splitter move and
 * finished build passes the grid's free width to the model's SpreadColumns. The destructor
 * detaches the callback and the tree, so the model never reaches a destroyed window.
 */
#include "editor/groups/qt/valuedictsview.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "editor/qt/gridmenu.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

TimportDictsFrmView::TimportDictsFrmView(TimportDictsFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Qs(model.Caption()));
  resize(900, 560);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  VXMLTreeList1 = new TVXMLTreeListWidget(Splitter1);
  VXMLTreeList1->setHeaderHidden(true);
  GridWidget = new TXBRLRepGridWidget(model.Grid(), Splitter1);
  GridWidget->setFocusPolicy(Qt::StrongFocus);
  PopupMenu1 = AddGridClipboardMenu(GridWidget, false);
  Splitter1->setStretchFactor(0, 2);
  Splitter1->setStretchFactor(1, 3);
  // A 2:3 stretch shares later growth between the panes; 330 + 550 is the starting split within
  // the 900-pixel window.
  Splitter1->setSizes({330, 550});
  model_.SetTree(&VXMLTreeList1->Model());
  VXMLTreeList1->Loaded();
  VXMLTreeList1->header()->setStretchLastSection(true);

  WaitPanel = new QLabel(kDictsWaitText, this);
  WaitPanel->setAlignment(Qt::AlignCenter);
  WaitPanel->setAutoFillBackground(true);
  WaitPanel->setFrameShape(QFrame::Panel);
  WaitPanel->hide();
  Progress = new QProgressBar(this);
  Progress->hide();
  // All events are processed on each step, so the dialog repaints while the build runs.
  model_.OnProgress = [this](int position, int maximum) {
    Progress->setMaximum(std::max(maximum, 1));
    Progress->setValue(position);
    QApplication::processEvents();
  };

  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { SpreadColumns(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter1, 1);
  layout->addWidget(Progress);
}

TimportDictsFrmView::~TimportDictsFrmView() {
  model_.OnProgress = nullptr;
  // The tree goes with this window; the model keeps the menu for the next.
  model_.SetTree(nullptr);
}

void TimportDictsFrmView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (built_) return;
  bool build = false;
  RunShowingErrors(this, [&] { build = model_.FormShow(); });
  if (build) {
    // The build is deferred by 200 ms so that the shown dialog can paint before the build holds
    // the thread.
    QTimer::singleShot(200, this, [this] { Build(); });
    return;
  }
  built_ = true;
  SpreadColumns();
}

void TimportDictsFrmView::Build() {
  // The panel is inset 40 pixels at the sides and is about 60 pixels high around the middle. For
  // height 560 the offsets are 250 from top and bottom.
  WaitPanel->setGeometry(rect().adjusted(40, height() / 2 - 30, -40, -(height() / 2 - 30)));
  WaitPanel->show();
  WaitPanel->raise();
  Progress->show();
  QApplication::processEvents();
  RunShowingErrors(this, [this] { model_.Timer1Timer(); });
  Progress->hide();
  WaitPanel->hide();
  built_ = true;
  SpreadColumns();
}

void TimportDictsFrmView::SpreadColumns() {
  TXBRLRepGrid& grid = model_.Grid();
  // The width left for columns is the viewport width less the grid's header width and 4 pixels.
  model_.SpreadColumns(GridWidget->viewport()->width() - grid.GetHeaderSize().X - 4);
}

void TimportDictsFrmView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SpreadColumns();
}

}  // namespace tarq
