/*
 * Builds the main window's widgets around a TmainForm model and keeps them in step with it: the
 * model calls OnChanged, and ShowModel copies the model's texts, colours, visibility and timer
 * state onto the widgets. Clicks on the links, the tree and its menu go through Run, which calls
 * the installed action and turns any std::exception into an error box. Two timers drive the model:
 * StartTimer fires once, half a second after construction, and Timer ticks each second while the
 * model enables it. Progress reports may come from other threads, so they are queued onto the GUI
 * thread before they touch the bar. Closing asks the model first, then stops both timers, closes
 * the model and emits Closed.
 */
#include "app/qt/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/qt/linklabel.h"
#include "platform/exceptions.h"
#include "platform/qt/appmainform.h"
#include "platform/qt/qtext.h"
#include "platform/qt/windowplacement.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// The model's line breaks are "\r\n"; a label breaks at "\n".
QString Lines(const std::string& text) { return Qs(text).remove(QLatin1Char('\r')); }

// Makes a link label and calls Loaded on it at once, so the link is ready before it goes into a
// layout.
TLinkLabel* NewLink(const char* text, QWidget* parent) {
  auto* link = new TLinkLabel(QString::fromUtf8(text), parent);
  link->Loaded();
  return link;
}

}  // namespace

int TmainFormWindow::FirstWidth() const {
  // Wide enough for every column of the tree, and never wider than the
  // screen: a window that runs off a narrow screen hides what stands at its
  // right edge.
  const QMargins margins = layout()->contentsMargins();
  // The header length covers every column's width; the frame on both sides, one vertical scroll
  // bar and the layout margins are added, so no column is cut off when the scroll bar appears.
  const int tree = Tree->header()->length() + 2 * Tree->frameWidth() +
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right();
  const int wanted = std::max(kFirstWidth, tree);
  const QScreen* shown = screen();
  return shown != nullptr ? std::min(wanted, shown->availableGeometry().width()) : wanted;
}

TmainFormWindow::TmainFormWindow(TStructure& configuration, TMainFormEnvironment environment,
                                 TMainWindowActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  SetApplicationMainForm(this);
  Tree = new TVXMLTreeListWidget(this);
  // The placement callbacks must be set before the model is built, because the model receives the
  // environment by move and may place the window at once.
  environment.GetPlacement = [this] { return Placement(); };
  environment.SetPlacement = [this](const TWindowPlacement& placement) { Place(placement); };
  // The model shares the tree widget's own model, so the tree shows the same nodes the model works
  // on.
  model_ = std::make_unique<TmainForm>(configuration, Tree->Model(), std::move(environment));
  Tree->Loaded();
  Tree->FitColumnsToCaptions();
  Tree->header()->setMinimumHeight(18);
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree, the picture and the error mark report through eventFilter, which handles Enter,
  // Ctrl+A and clicks that these widgets have no signals for.
  Tree->installEventFilter(this);

  // Top panel: picture, name, status line, version line.
  Picture = new QLabel(this);
  // Without an icon file a standard style icon fills the picture, but only a real icon file
  // becomes the window icon further down.
  const QIcon icon = model_->IconFile().empty() ? style()->standardIcon(QStyle::SP_FileDialogDetailedView)
                                                : QIcon(Qs(model_->IconFile()));
  Picture->setPixmap(icon.pixmap(48, 48));
  Picture->setCursor(Qt::PointingHandCursor);
  Picture->installEventFilter(this);
  NameLabel = new QLabel(Qs(model_->Caption()), this);
  QFont bold = NameLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() + 2);
  NameLabel->setFont(bold);
  SettingsLabel = new QLabel(this);
  VersionLabel = new QLabel(this);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(13);
  VersionLabel->setFont(tahoma);
  auto* texts = new QVBoxLayout;
  texts->addWidget(NameLabel);
  texts->addWidget(SettingsLabel);
  texts->addWidget(VersionLabel);
  auto* top = new QHBoxLayout;
  top->addWidget(Picture, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  // The tree with the wait text over it.
  WaitLabel = new TLinkLabel(QString::fromUtf8(TmainForm::kDesignedWaitText), this);
  QFont waitFont(QStringLiteral("Tahoma"));
  waitFont.setPixelSize(19);
  waitFont.setUnderline(true);
  WaitLabel->setFont(waitFont);
  WaitLabel->setAlignment(Qt::AlignCenter);
  WaitLabel->setWordWrap(true);
  auto* middle = new QGridLayout;
  middle->addWidget(Tree, 0, 0);
  // The wait label shares the tree's grid cell, so it lies over the tree; ShowModel decides which
  // of the two is visible.
  middle->addWidget(WaitLabel, 0, 0);

  // Links and the error mark.
  LinkSettings = NewLink(TmainForm::kLinkSettings, this);
  LinkVersions = NewLink(TmainForm::kLinkVersions, this);
  LinkTest = NewLink(TmainForm::kLinkTest, this);
  LinkData = NewLink(TmainForm::kLinkData, this);
  LinkExport = NewLink(TmainForm::kLinkExport, this);
  LinkPrint = NewLink(TmainForm::kLinkPrint, this);
  LinkPrepare = NewLink(TmainForm::kLinkPrepare, this);
  ErrorMark = new QLabel(QStringLiteral("[!]"), this);
  QFont markFont(QStringLiteral("Tahoma"));
  markFont.setPixelSize(21);
  ErrorMark->setFont(markFont);
  ErrorMark->setToolTip(QString::fromUtf8("Журнал ошибок"));
  ErrorMark->setCursor(Qt::PointingHandCursor);
  ErrorMark->installEventFilter(this);
  auto* links = new QHBoxLayout;
  for (TLinkLabel* link :
       {LinkSettings, LinkVersions, LinkTest, LinkData, LinkExport, LinkPrint, LinkPrepare}) {
    // Every link is followed by a 12-pixel gap, and the stretch after the loop pushes the error
    // mark to the right edge.
    links->addWidget(link);
    links->addSpacing(12);
  }
  links->addStretch(1);
  links->addWidget(ErrorMark);

  // The progress of long operations.
  ProgressText = new QLabel(this);
  Progress = new QProgressBar(this);
  // The bar stays hidden until ShowProgress gets a report with a maximum and some text.
  Progress->setVisible(false);
  Progress->setMaximumWidth(260);
  auto* status = new QHBoxLayout;
  status->addWidget(ProgressText, 1);
  status->addWidget(Progress);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addLayout(links);
  layout->addLayout(status);

  TestMenu = new QMenu(this);
  QAction* logical = TestMenu->addAction(QString::fromUtf8("Логический контроль"));
  // The default action is only shown in bold; the menu still opens on a click on "Проверить".
  TestMenu->setDefaultAction(logical);
  QAction* egrul = TestMenu->addAction(QString::fromUtf8("Проверка по ЕГРЮЛ"));
  connect(logical, &QAction::triggered, this,
          [this] { Run(actions_.LogicalControl, "Логический контроль"); });
  connect(egrul, &QAction::triggered, this,
          [this] { Run(actions_.EgrulCheck, "Проверка по ЕГРЮЛ"); });

  TreeMenu = new QMenu(this);
  connect(Tree, &QWidget::customContextMenuRequested, this, &TmainFormWindow::PopupTreeMenu);
  connect(Tree, &QAbstractItemView::doubleClicked, this, [this] { OpenFocused(); });

  // The wait text is a link too, and a click on it opens the settings, like the settings link
  // does.
  connect(WaitLabel, &TLinkLabel::clicked, this, [this] { Run(actions_.Settings, "Настройка"); });
  connect(LinkSettings, &TLinkLabel::clicked, this,
          [this] { Run(actions_.Settings, "Настройка"); });
  connect(LinkVersions, &TLinkLabel::clicked, this,
          [this] { Run(actions_.Versions, "Проверка обновлений"); });
  connect(LinkTest, &TLinkLabel::clicked, this,
          [this] { TestMenu->popup(LinkTest->mapToGlobal(QPoint(0, LinkTest->height()))); });
  connect(LinkData, &TLinkLabel::clicked, this,
          [this] { Run(actions_.DataOperations, "Операции с данными"); });
  connect(LinkExport, &TLinkLabel::clicked, this, [this] { Run(actions_.Export, "Экспорт"); });
  connect(LinkPrint, &TLinkLabel::clicked, this, [this] { Run(actions_.Print, "Печать"); });
  connect(LinkPrepare, &TLinkLabel::clicked, this,
          [this] { Run(actions_.Prepare, "Подготовка к отправке"); });

  StartTimer = new QTimer(this);
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(500);
  connect(StartTimer, &QTimer::timeout, this, [this] {
    // The window is shown before the first tick, so any message the tick raises has a visible
    // window behind it.
    show();
    try {
      model_->StartTimerTick();
    } catch (const std::exception& e) {
      MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
    }
  });
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] {
    try {
      model_->TimerTick();
    } catch (const EAbort&) {
      // A silent abort (the store's data file busy): the next round asks
      // again, and nothing comes up in front of a user at work.
    } catch (const std::exception& e) {
      // The rounds go on after a failed one, but not under its message:
      // a cause that lasts would pile message upon message.
      Timer->stop();
      MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
      // Restarting only while the model still enables the timer keeps a timer switched off during
      // the message off.
      if (model_->TimerEnabled()) Timer->start();
    }
  });

  // Reports come from any thread; the bar follows on this one.
  QPointer<TmainFormWindow> self(this);
  // The QPointer goes into the queued call, so a report already queued when the window is
  // destroyed does nothing.
  progressId_ = AddProgressHandler([self](const std::string& text, int position, int max) {
    const QString line = Qs(text);
    QMetaObject::invokeMethod(
        qApp,
        [self, line, position, max] {
          if (self) self->ShowProgress(line, position, max);
        },
        Qt::QueuedConnection);
  });

  // From here on every change of the model refreshes the widgets; the destructor clears this
  // callback before the model goes.
  model_->OnChanged = [this] { ShowModel(); };
  setWindowTitle(Qs(model_->Caption()));
  if (!model_->IconFile().empty()) setWindowIcon(icon);
  // The height of 640 and the computed width serve until a stored placement, if any, is applied
  // through Place.
  resize(FirstWidth(), 640);
  ShowModel();
  if (model_->StartTimerArmed()) StartTimer->start();
  // Runs one second after construction, and only when the versions settings ask for a check at
  // every start.
  QTimer::singleShot(1000, this, [this] {
    if (model_->Versions().Active && model_->Versions().TestEachTime && actions_.VersionsAtStart)
      Run(actions_.VersionsAtStart, TmainForm::kLinkVersions);
  });
}

TmainFormWindow::~TmainFormWindow() {
  // The handler is removed first, so no new report is queued for a window being destroyed.
  RemoveProgressHandler(progressId_);
  model_->OnChanged = nullptr;
}

void TmainFormWindow::ShowModel() {
  const TmainForm& model = *model_;
  SettingsLabel->setText(Qs(model.StatusLine()));
  VersionLabel->setText(Qs(model.VersionLine()));
  QPalette versionColors = VersionLabel->palette();
  // The alert colour is red; otherwise the window's own text colour is copied, which undoes an
  // earlier alert.
  versionColors.setColor(QPalette::WindowText,
                         model.VersionAlert() ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  VersionLabel->setPalette(versionColors);
  QFont versionFont = VersionLabel->font();
  versionFont.setBold(model.VersionAlert());
  VersionLabel->setFont(versionFont);
  WaitLabel->setText(Lines(model.WaitText()));
  WaitLabel->setVisible(model.WaitVisible());
  Tree->setVisible(model.TreeVisible());
  Tree->setEnabled(model.TreeEnabled());
  // The settings and versions links are left out, so they stay usable while the model disables the
  // others.
  for (TLinkLabel* link : {LinkTest, LinkData, LinkExport, LinkPrint, LinkPrepare})
    link->setEnabled(model.LinksEnabled());
  QPalette markColors = ErrorMark->palette();
  const TErrorMarkColor mark = model.ErrorMarkColor();
  markColors.setColor(QPalette::WindowText, mark == TErrorMarkColor::Red    ? QColor(Qt::red)
                                            : mark == TErrorMarkColor::Lime ? QColor(0x00, 0xFF, 0x00)
                                                                            : QColor(Qt::black));
  ErrorMark->setPalette(markColors);
  // The timer follows the model's flag both ways, and the isActive checks keep a running timer
  // from being restarted on every refresh.
  if (model.TimerEnabled() && !Timer->isActive()) Timer->start();
  if (!model.TimerEnabled() && Timer->isActive()) Timer->stop();
  Tree->viewport()->update();
}

TWindowPlacement TmainFormWindow::Placement() const {
  // While maximized, normalGeometry keeps the restored size, so the stored placement restores to
  // that size rather than to the full screen.
  const QRect normal = isMaximized() ? normalGeometry() : geometry();
  TWindowPlacement placement;
  placement.Left = normal.x();
  placement.Top = normal.y();
  placement.Width = normal.width();
  placement.Height = normal.height();
  placement.Maximized = isMaximized();
  return placement;
}

void TmainFormWindow::Place(const TWindowPlacement& placement) {
  PlaceRestoredWindow(this, TScreenRect{placement.Left, placement.Top, placement.Width, placement.Height},
                      TStoredCorner::Client);
  // The restored rectangle is placed first, so leaving the maximized state later returns to it.
  if (placement.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TmainFormWindow::ShowProgress(const QString& text, int position, int max) {
  ProgressText->setText(text);
  // A report with max 0 or with empty text hides the bar but still shows its text.
  Progress->setVisible(max > 0 && !text.isEmpty());
  if (max > 0) {
    Progress->setMaximum(max);
    // Clamped, so a report of position 120 with max 100 shows a full bar at 100.
    Progress->setValue(std::min(position, max));
  }
}

void TmainFormWindow::Run(const std::function<void()>& action, const char* what) {
  try {
    if (action) {
      action();
    } else {
      // An empty action means that part is not built yet; "what" names it in the message.
      SayNotBuilt(what, this);
    }
  } catch (const std::exception& e) {
    MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
  }
}

void TmainFormWindow::OpenFocused() {
  TVXMLTreeNode* node = model_->Tree().GetFocusedNode();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    model_->OpenNode(node);
  } catch (const std::exception& e) {
    // The wait cursor is restored before the message box, so the box is not shown under a busy
    // cursor.
    QApplication::restoreOverrideCursor();
    MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
    return;
  }
  QApplication::restoreOverrideCursor();
  // Item and file nodes may change their expanded state while they open, so the view takes the
  // node's state afterwards.
  if (node != nullptr && (node->TagName == "item" || node->TagName == "files"))
    Tree->setExpanded(Tree->ItemModel().IndexOf(node), node->Expanded());
}

void TmainFormWindow::PopupTreeMenu(const QPoint& at) {
  // The menu is rebuilt on every popup, because the entries and their enabled states depend on the
  // focused node.
  TreeMenu->clear();
  TVXMLTreeNode* node = model_->Tree().GetFocusedNode();
  const TMainMenuState state = model_->MenuState(node);
  // Each command goes through Run, so an exception in it shows as an error box instead of leaving
  // the event loop.
  const auto item = [&](const char* caption, bool enabled, std::function<void()> command) {
    QAction* action = TreeMenu->addAction(QString::fromUtf8(caption), this,
                                          [this, command] { Run(command, ""); });
    action->setEnabled(enabled);
    return action;
  };
  item("Открыть", state.Open, [this] { OpenFocused(); });
  // The shortcut is only displayed here; the Ctrl+A key itself is handled in eventFilter.
  item("Комментарий", state.Comments, [this, node] { model_->EditComments(node); })
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  // Adding and replacing share one command; the menu state decides which of the two entries is
  // enabled.
  const auto add = [this, node] { model_->AddFile(node, ChooseFile(model_->FileFilter(node))); };
  item("Добавить файл", state.AddFile, add);
  item("Заменить файл", state.ReplaceFile, add);
  item("Убрать файл", state.RemoveFile, [this, node] { model_->RemoveFile(node); });
  item("Редактировать описание", state.FileDescription,
       [this, node] { model_->EditDescription(node); });
  TreeMenu->popup(Tree->viewport()->mapToGlobal(at));
}

std::string TmainFormWindow::ChooseFile(const std::string& filter) {
  // "caption|*.ext|caption|*.ext" as the dialog's filter list.
  const QStringList parts = Qs(filter).split(QLatin1Char('|'));
  QStringList filters;
  // A filter with no "|" becomes one entry as it stands; with an odd count of parts, the last
  // caption without a pattern is dropped.
  if (parts.size() < 2) filters << parts.value(0);
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(';', ' ') +
                   QStringLiteral(")");
  return QFileDialog::getOpenFileName(this, QString::fromUtf8("Добавить файл"), QString(),
                                      filters.join(QStringLiteral(";;")))
      .toStdString();
}

bool TmainFormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Tree && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      OpenFocused();
      // Returning true stops the tree from handling Enter as well.
      return true;
    }
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
      TVXMLTreeNode* node = model_->Tree().GetFocusedNode();
      // Ctrl+A is taken from the tree even when comments are not allowed, so the tree never reads
      // it as select-all.
      if (model_->MenuState(node).Comments) Run([this, node] { model_->EditComments(node); }, "");
      return true;
    }
  }
  if (watched == Picture && event->type() == QEvent::MouseButtonRelease) {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(TmainForm::kMakerSite)));
    return true;
  }
  if (watched == ErrorMark && event->type() == QEvent::MouseButtonRelease) {
    // The model first learns of the click, so the mark's colour can change, and then the event log
    // opens.
    model_->ErrorMarkClicked();
    Run(actions_.StorageLog, "Журнал событий");
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TmainFormWindow::closeEvent(QCloseEvent* event) {
  // Once the model has agreed and closed, a later close is accepted with no second question.
  if (closing_) {
    event->accept();
    return;
  }
  bool agreed = true;
  try {
    // If CloseQuery throws, its message is shown and, with agreed still true, the close goes on.
    agreed = model_->CloseQuery();
  } catch (const std::exception& e) {
    MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
  }
  if (!agreed) {
    event->ignore();
    return;
  }
  // The flag is set before the model closes, so a close request made while Close runs is accepted
  // at once.
  closing_ = true;
  StartTimer->stop();
  Timer->stop();
  try {
    model_->Close();
  } catch (const std::exception& e) {
    MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
  }
  event->accept();
  // Closed comes only after the model's Close, so whoever listens for it finds the model already
  // closed.
  emit Closed();
}

}  // namespace tarq
