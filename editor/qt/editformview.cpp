#include "editor/qt/editformview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "dicts/qt/coderform.h"
#include "editor/qt/editcommandsview.h"
#include "grid/qt/findform.h"
#include "platform/qt/appmainform.h"
#include "platform/qt/eventpump.h"
#include "platform/qt/windowplacement.h"
#include "repgrid/qt/repgridwidget.h"
#include "runtime/messagehook.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {

namespace {

// The items that show a check of their own (radio items aside).
const std::set<std::string>& CheckItems() {
  static const std::set<std::string> items = {
      cmd::kIconPanel,        cmd::kFreeze,       cmd::kMarkFormulas,      cmd::kBackground,
      cmd::kPageBoards,       cmd::kUnits,        cmd::kFullExpand,        cmd::kRecalcTaxisOnLoad,
      cmd::kSynonyms,         cmd::kCalcHints,    cmd::kLineColHint,       cmd::kConfirmLineDelete,
      cmd::kConfirmLineClear, cmd::kHideUnfilled, cmd::kPlainView,         cmd::kDontPrintEmpty,
      cmd::kCellDisabled,     cmd::kForceCalc};
  return items;
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// The hold's filter sees every object of the program, QtWebEngine's among
// them, some of whose classes are built without type information. The
// undefined-behaviour sanitizer checks the dynamic type of the object a
// member call or a downcast reaches, finds none in theirs and ends the
// program on a sound call. What the hold asks of an object it does not know
// goes through the functions marked so, which that check leaves out; a
// QPointer<QWidget> would cast it down again, so a kept object is a QObject.
#define TARQ_ANY_OBJECT __attribute__((no_sanitize("vptr")))

// The widget that object is; null for any other object.
TARQ_ANY_OBJECT QWidget* AsWidget(QObject* object) {
  return object != nullptr && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
}

// Where the keyboard of a top-level window is.
TARQ_ANY_OBJECT QWidget* FocusIn(QObject* window) {
  QWidget* top = AsWidget(window);
  return top != nullptr ? top->focusWidget() : nullptr;
}

// The grid window whose viewport widget is; null for any other widget.
TARQ_ANY_OBJECT TXBRLRepGridWidget* GridOfViewport(QWidget* widget) {
  auto* grid = widget != nullptr ? qobject_cast<TXBRLRepGridWidget*>(widget->parentWidget()) : nullptr;
  return grid != nullptr && grid->viewport() == widget ? grid : nullptr;
}

// A key pressed as an editor takes it: its printable text added, Backspace
// taking the last character away; Return, Tab and the like leave no mark.
void TypeInto(QString& typed, const QKeyEvent& key) {
  if (key.key() == Qt::Key_Backspace) {
    typed.chop(1);
    return;
  }
  for (const QChar ch : key.text())
    if (ch.isPrint()) typed += ch;
}

// Where cells stand in their grid's viewport: wherever the grid itself
// takes a click for them, their borders and padding included.
QRect CellsRect(TFastGrid& grid, const TRect& cells) {
  const TPixelRect r = grid.GetCellsWindowRect(cells);
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

TXBRLRepGridEx* PageOf(TXBRLRepGridWidget* grid) {
  return grid != nullptr ? dynamic_cast<TXBRLRepGridEx*>(&grid->RepGrid()) : nullptr;
}

// Whether any of the cells shows in the grid's window, the last row or
// column cut by its edge included.
std::function<bool(const TRect&)> InView(TFastGrid& grid) {
  auto rows = std::make_shared<std::set<int>>();
  auto cols = std::make_shared<std::set<int>>();
  grid.GetView().ForEachCell(nullptr, [&](int col, int row, const TPixelRect&, uint16_t) {
    rows->insert(row);
    cols->insert(col);
  });
  return [rows, cols](const TRect& cells) {
    const auto meets = [](const std::set<int>& shown, int first, int last) {
      const auto at = shown.lower_bound(first);
      return at != shown.end() && *at <= last;
    };
    return meets(*rows, cells.Top, cells.Bottom) && meets(*cols, cells.Left, cells.Right);
  };
}

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

// Holds the user's input while an operation of the editing window runs,
// and hands it on, in its order, once the operation is over: what is typed
// or clicked then is never refused, nor half taken. A save, and a page
// loaded anew under the user, hold the input of every window of the
// program: what the window system brings waits in its queue meanwhile
// (TUserInputHold), and what reaches a window by another road, sent
// straight to a widget, is kept here. While that input waits unread, the
// window's grids on screen go on showing the picture they showed as it
// began to wait, whatever the save or the reload loads or carries into
// them: the input is aimed by that picture once read, and the grids show
// what they hold only after it has been read, so that the user can have
// made it on no other picture. An operation the user
// started (a check, a recalculation, a load) keeps only what is aimed at
// the editing window, so that the program's other windows (the protocol's
// stop button among them) go on. A key kept triggers no shortcut now;
// handed on, it does what it would have done. A dialog the operation itself
// shows takes its input at once.
//
// A click on a cell goes to the cell the user saw there, whatever the
// operation did meanwhile (a load or a carry adds or takes away items of a
// list, a group run switches the pages): what a grid showed is noted as it
// is painted, the cell clicked is known by its place (its fact and list
// item), as the carry knows cells, and the click goes where that cell
// stands once the operation is over. A cell no longer on the page takes
// neither the click nor what was typed after it, and the user is told.
class TInputHold : public QObject {
 public:
  TInputHold(TXBRLEditFormView* window, bool wholeProgram) : window_(window) {
    // What the page on screen shows as the operation begins.
    if (auto* grid = qobject_cast<TXBRLRepGridWidget*>(window->Pages->currentWidget())) NoteShown(grid);
    SetWholeProgram(wholeProgram);
  }
  ~TInputHold() override {
    // The operation is over and the input it left in the window system's
    // queue read (TakePending): the grids show what they hold at once,
    // painted past the hold.
    QCoreApplication::instance()->removeEventFilter(this);
    Thaw();
    if (kept_.empty()) return;
    // After the work that ends the hold, one after the other, as the input
    // of the window system's queue goes on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window = window_, kept = std::make_shared<std::vector<TKept>>(std::move(kept_))] { Deliver(window, *kept); },
        Qt::QueuedConnection);
  }
  // The input the window system still holds as the operation ends was
  // made on the picture on screen, which the operation's new one has not
  // replaced yet: read now, it is kept and aimed by what the grids showed,
  // whatever is painted meanwhile. Read after the hold, it would find its
  // widgets and cells by its place in the new picture.
  void TakePending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  // A save holds the program's other windows too.
  void SetWholeProgram(bool whole) {
    if (whole && hold_ == nullptr) {
      hold_ = std::make_unique<TUserInputHold>();
      Freeze();
    } else if (!whole && hold_ != nullptr) {
      hold_.reset();
      // What waited in the window system's queue is read in the loop's
      // next pass, aimed at what was seen before; the grids show what they
      // hold after it, and what was painted since is seen after that.
      if (paintedUnread_ || !frozen_.empty()) {
        paintedUnread_ = false;
        SeenAfterPasses(2);
      }
    }
  }

  TARQ_ANY_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    QWidget* widget = AsWidget(watched);
    if (widget == nullptr) return false;
    if (type == QEvent::Paint) {
      if (const auto frozen = frozen_.find(widget); frozen != frozen_.end() && frozen->second.Viewport == widget) {
        PaintFrozen(*widget, frozen->second.Picture, *static_cast<const QPaintEvent*>(event));
        return true;
      }
      // Painted anew while the operation runs: what the user sees from the
      // loop's next pass.
      if (TXBRLRepGridWidget* grid = GridOfViewport(widget); grid != nullptr && grid->window() == window_)
        NoteShown(grid, true);
      return false;
    }
    if (type != QEvent::ShortcutOverride && !IsUserInput(type)) return false;
    QWidget* top = widget->window();
    if (top != window_ && (top->isModal() || hold_ == nullptr)) return false;
    if (type == QEvent::ShortcutOverride) {
      // The key itself comes next, and is kept.
      event->accept();
      return true;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      // Handed on as typed anew, so that its shortcut is tried then.
      const auto* key = static_cast<const QKeyEvent*>(event);
      kept_.push_back(TKept{widget, top,
                            std::make_unique<QKeyEvent>(type, key->key(), key->modifiers(), key->nativeScanCode(),
                                                        key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                        key->isAutoRepeat(), key->count()),
                            {}, {}});
    } else {
      TKept kept{widget, top, std::unique_ptr<QEvent>(event->clone()), {}, {}};
      if (IsClick(type)) Aim(kept, GridOfViewport(widget), static_cast<const QMouseEvent*>(event)->position().toPoint());
      kept_.push_back(std::move(kept));
    }
    return true;
  }

 private:
  // The widget the input reached and its top-level window.
  struct TKept {
    QPointer<QObject> Receiver;
    QPointer<QObject> Window;
    std::unique_ptr<QEvent> Event;
    // A click on a value cell of a page: the cell's place and name.
    std::string Place;
    std::string Name;
  };
  // A value cell as a grid showed it: where in its viewport.
  struct TShownCell {
    QRect At;
    std::string Place;
    std::string Name;
  };

  // Notes what grid shows. A picture painted while the user's input
  // waits in the window system's queue is not what that input was aimed
  // at: the loop that paints it reads the input next, in the same pass,
  // and the user could not have seen the picture yet. Painted, a picture
  // is what the user sees from the loop's next pass on.
  void NoteShown(TXBRLRepGridWidget* grid, bool painted = false) {
    TXBRLRepGridEx* page = PageOf(grid);
    if (page == nullptr) return;
    TFastGrid& view = grid->Grid();
    // A grid painted again as it was (a value typed, the cursor moved)
    // shows its cells where they were: noted once.
    const TPoint scroll = view.GetView().GetScrollPos();
    const std::vector<int64_t> look{page->GetMaxRow(), page->GetMaxCol(), scroll.X,          scroll.Y,
                                    page->StoredChange, page->DataLoaded, grid->viewport()->width(),
                                    grid->viewport()->height()};
    TShown& shown = shown_[grid];
    if (shown.Noted && (shown.Next ? shown.Next->Look : shown.Seen.Look) == look) return;
    TPicture picture{look, {}};
    for (TXBRLEditForm::TCellPlace& place : TXBRLEditForm::CellPlaces(*page, InView(view)))
      picture.Cells.push_back(TShownCell{CellsRect(view, place.Cells), std::move(place.Key), std::move(place.Name)});
    // Nothing noted before: the best there is.
    if (!painted || !shown.Noted) {
      shown.Noted = true;
      shown.Seen = std::move(picture);
      shown.Next.reset();
      return;
    }
    shown.Next = std::move(picture);
    SeenAfterPasses(1);
  }

  // The pictures painted are what the user sees once the loop has read the
  // window system's input passes more times. Posted, the step is handled
  // in the loop's next pass, before that pass reads the input.
  void SeenAfterPasses(int passes) {
    passesLeft_ = std::max(passesLeft_, passes);
    if (nextPass_) return;
    nextPass_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          nextPass_ = false;
          // While the whole program is held the loop leaves the input in
          // the window system's queue: it was made on what was seen before.
          if (hold_ != nullptr) {
            paintedUnread_ = true;
            return;
          }
          if (--passesLeft_ > 0) {
            SeenAfterPasses(passesLeft_);
            return;
          }
          for (auto& [grid, shown] : shown_) TakeNextAsSeen(shown);
          // The input that waited unread has been read: what the grids hold
          // now is painted, and seen from the loop's next pass on.
          Thaw();
        },
        Qt::QueuedConnection);
  }

  // The window's grids on screen keep the picture they show while the whole
  // program's input waits unread: it is what the user makes that input on.
  // A picture painted since the input was last read is on screen already,
  // and counts as seen with it.
  void Freeze() {
    auto* view = qobject_cast<TXBRLEditFormView*>(window_.data());
    if (view == nullptr) return;
    for (TXBRLRepGridWidget* grid : view->Grids) {
      QWidget* viewport = grid->viewport();
      if (!viewport->isVisible() || frozen_.count(viewport) != 0) continue;
      TakeNextAsSeen(shown_[grid]);
      NoteShown(grid);
      // Drawn as it stands now, the cell editor on it included.
      frozen_.emplace(viewport, TFrozen{viewport, viewport->grab()});
    }
  }

  // The grids show what they hold again, painted now: a picture left on
  // screen a moment longer would take input it was not aimed at.
  void Thaw() {
    const std::map<QWidget*, TFrozen> frozen = std::move(frozen_);
    frozen_.clear();
    for (const auto& [widget, kept] : frozen)
      if (kept.Viewport != nullptr && kept.Viewport->isVisible()) kept.Viewport->repaint();
  }

  // A grid kept as it was: every part Qt asks to paint (the window exposed
  // or resized, the grid changed) shows the picture kept; beyond it (the
  // grid grew meanwhile) only its background, nothing the user saw.
  static void PaintFrozen(QWidget& viewport, const QPixmap& picture, const QPaintEvent& event) {
    QPainter painter(&viewport);
    painter.fillRect(event.rect(), viewport.palette().color(viewport.backgroundRole()));
    painter.drawPixmap(0, 0, picture);
  }

  // The cell a click at point of a grid's viewport was aimed at, as the
  // grid showed it.
  void Aim(TKept& kept, TXBRLRepGridWidget* clicked, QPoint point) {
    const auto grid = shown_.find(clicked);
    if (grid == shown_.end()) return;
    for (const TShownCell& cell : grid->second.Seen.Cells)
      if (cell.At.contains(point)) {
        kept.Place = cell.Place;
        kept.Name = cell.Name;
        return;
      }
  }

  // A key goes where its window's focus is when it arrives, as one from the
  // keyboard does (the key before it may have opened a cell's editor); a
  // click or a wheel turn goes where it was aimed: a click on a cell to
  // where that cell stands now. The keys after a click whose cell is gone
  // are not typed elsewhere; the shortcuts among them still run.
  static void Deliver(const QPointer<QWidget>& window, std::vector<TKept>& kept) {
    // The click whose cell is gone, while its keys are being taken off.
    struct TLost {
      bool Active = false;
      QPointer<TXBRLRepGridWidget> Grid;
      std::string Name;
      // What the keys after it would have left in a cell's editor.
      QString Typed;
    } lost;
    const auto tell = [&] {
      if (!lost.Active) return;
      auto* view = qobject_cast<TXBRLEditFormView*>(window.data());
      TXBRLRepGridEx* page = PageOf(lost.Grid);
      if (view != nullptr && view->Part() != nullptr && page != nullptr)
        RunShowingErrors(view, [&] { view->Part()->TellInputNotPlaced(*page, lost.Name, lost.Typed.toStdString()); });
      lost = TLost{};
    };
    for (TKept& input : kept) {
      QWidget* receiver = AsWidget(input.Receiver);
      QEvent* event = input.Event.get();
      const QEvent::Type type = event->type();
      if (type == QEvent::MouseButtonPress) tell();
      // A click on a page the window no longer shows (a group run showed
      // it) brings that page back first: the keys after it go to the
      // page, and the cell, clicked.
      if (IsClick(type)) ShowPageOf(window, GridOfViewport(receiver));
      std::unique_ptr<QMouseEvent> aimed;
      if (IsClick(type) && !input.Place.empty() && receiver != nullptr) {
        TXBRLRepGridWidget* grid = GridOfViewport(receiver);
        TXBRLRepGridEx* page = PageOf(grid);
        TRect cells;
        if (page == nullptr || !TXBRLEditForm::FindCellPlace(*page, input.Place, cells)) {
          if (!lost.Active && grid != nullptr) lost = TLost{true, grid, input.Name, {}};
          continue;
        }
        aimed = AimedAt(*grid, cells, *static_cast<QMouseEvent*>(event));
        if (aimed != nullptr) event = aimed.get();
      }
      if (lost.Active) {
        if (IsClick(type)) continue;
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
          const auto* key = static_cast<const QKeyEvent*>(event);
          if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
            if (type == QEvent::KeyPress) TypeInto(lost.Typed, *key);
            continue;
          }
        }
      }
      if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        if (QWidget* focus = FocusIn(input.Window)) receiver = focus;
      if (receiver != nullptr) QCoreApplication::sendEvent(receiver, event);
    }
    tell();
  }

  static void ShowPageOf(const QPointer<QWidget>& window, TXBRLRepGridWidget* grid) {
    auto* view = qobject_cast<TXBRLEditFormView*>(window.data());
    if (view == nullptr || grid == nullptr) return;
    const int index = view->Pages->indexOf(grid);
    if (index >= 0 && index != view->Pages->currentIndex()) view->Pages->setCurrentIndex(index);
  }

  // The click moved onto the cells where they stand now, scrolled into view
  // first; null when they stand where the click already is.
  static std::unique_ptr<QMouseEvent> AimedAt(TXBRLRepGridWidget& grid, const TRect& cells, const QMouseEvent& click) {
    TFastGrid& view = grid.Grid();
    const QPoint at = click.position().toPoint();
    const bool shown = InView(view)(cells);
    if (shown && CellsRect(view, cells).contains(at)) return nullptr;
    if (!shown) view.ScrollIntoView(cells);
    const QPoint moved = CellsRect(view, cells).center();
    return std::make_unique<QMouseEvent>(click.type(), QPointF(moved), QPointF(grid.viewport()->mapToGlobal(moved)),
                                         click.button(), click.buttons(), click.modifiers());
  }

  QPointer<QWidget> window_;
  std::unique_ptr<TUserInputHold> hold_;
  std::vector<TKept> kept_;
  // A grid's value cells as it showed them, and how it looked then.
  struct TPicture {
    std::vector<int64_t> Look;
    std::vector<TShownCell> Cells;
  };
  // What a grid showed the user, and what it painted since, which he sees
  // from the loop's next pass on.
  struct TShown {
    bool Noted = false;
    TPicture Seen;
    std::optional<TPicture> Next;
  };
  // The picture a grid painted is what the user sees.
  static void TakeNextAsSeen(TShown& shown) {
    if (!shown.Next) return;
    shown.Seen = std::move(*shown.Next);
    shown.Next.reset();
  }
  std::map<TXBRLRepGridWidget*, TShown> shown_;
  // The step that takes the pictures painted for seen is posted, and the
  // passes of the loop it still waits for.
  bool nextPass_ = false;
  int passesLeft_ = 0;
  // Painted while the whole program's input waited unread.
  bool paintedUnread_ = false;
  // The grids kept showing what they showed as the whole program's input
  // began to wait, by their viewports.
  struct TFrozen {
    QPointer<QWidget> Viewport;
    QPixmap Picture;
  };
  std::map<QWidget*, TFrozen> frozen_;
};

// Scrolls the notice's text when it is longer than its greatest height,
// and is as high as the text otherwise.
class TNoticeScroll : public QScrollArea {
 public:
  explicit TNoticeScroll(QWidget* parent) : QScrollArea(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const int width = viewport()->width() > 0 ? viewport()->width() : 600;
    const int text = widget() != nullptr ? widget()->heightForWidth(width) : 0;
    return QSize(width, std::min(std::max(text, 0), maximumHeight()));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    // Wider or narrower, the text takes other lines.
    updateGeometry();
  }
};

// The status line: as wide as the bar gives it, never wider. A text longer
// than that loses its middle, so that its beginning (what happened) and its
// end (when) both stay in sight; the whole text is then its tip.
class TStatusLine : public QLabel {
 public:
  explicit TStatusLine(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void SetWholeText(const QString& text) {
    if (text == whole_) return;
    whole_ = text;
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }

 private:
  void Elide() {
    const QString shown = fontMetrics().elidedText(whole_, Qt::ElideMiddle, contentsRect().width());
    setText(shown);
    setToolTip(shown == whole_ ? QString() : whole_);
  }

  QString whole_;
};

// The buttons of the bar, in their order: command, caption and hint.
struct TButton {
  const char* Id;
  const char* Caption;
  const char* Hint;
};
constexpr TButton kButtons[] = {
    {cmd::kSaveBtn, "Сохранить", "Сохранить"},
    {cmd::kExcelBtn, "Excel", "Экспорт в Excel"},
    {cmd::kHtmlBtn, "Word", "Экспорт в MS Word"},
    {cmd::kCopyBtn, "Копировать", "Копировать"},
    {cmd::kPasteBtn, "Вставить", "Вставить"},
    {cmd::kCutBtn, "Вырезать", "Вырезать"},
    {cmd::kCalculateBtn, "Пересчитать", "Пересчитать"},
    {cmd::kTestBtn, "Проверить", "Проверить"},
    {cmd::kStatisticsBtn, "Статистика", "Получить статистику с сервера\nдля протокола логического контроля"},
    {cmd::kTaxisIdsBtn, "Открытые оси", "Настройка открытых осей"},
    {cmd::kImportFormBtn, "Альтернативное представление", "Альтернативное представление"},
};

}  // namespace

// ---- The autosave timer ---------------------------------------------------------------------

TQtEditTimer::TQtEditTimer(std::function<void()> tick) {
  QObject::connect(&timer_, &QTimer::timeout, [tick] {
    if (tick) tick();
  });
}

void TQtEditTimer::Start(int intervalMs) {
  timer_.setInterval(intervalMs);
  timer_.start();
}

// ---- The window -------------------------------------------------------------------------------

TXBRLEditFormView::TXBRLEditFormView()
    : timer_([this] {
        if (part_ != nullptr) RunShowingErrors(this, [this] { part_->AutosaveTimerTimer(); });
      }) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  TopPanel = new QWidget(central);
  TopPanel->setFixedHeight(34);
  layout->addWidget(TopPanel);
  // Nothing in it takes the focus, so that a notice never stops the keys.
  NoticePanel = new QWidget(central);
  NoticePanel->setAutoFillBackground(true);
  QPalette noticeColors = NoticePanel->palette();
  noticeColors.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC8));
  NoticePanel->setPalette(noticeColors);
  auto* noticeLayout = new QHBoxLayout(NoticePanel);
  noticeLayout->setContentsMargins(6, 4, 2, 4);
  // A long list of cells scrolls within a few lines' height, leaving the
  // page its room.
  auto* noticeScroll = new TNoticeScroll(NoticePanel);
  noticeScroll->setFrameShape(QFrame::NoFrame);
  noticeScroll->setWidgetResizable(true);
  noticeScroll->setFocusPolicy(Qt::NoFocus);
  noticeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  noticeScroll->viewport()->setAutoFillBackground(false);
  NoticeText = new QLabel(noticeScroll);
  NoticeText->setWordWrap(true);
  NoticeText->setTextFormat(Qt::PlainText);
  NoticeText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  NoticeText->setFocusPolicy(Qt::NoFocus);
  noticeScroll->setWidget(NoticeText);
  noticeScroll->setMaximumHeight(16 * NoticeText->fontMetrics().lineSpacing());
  noticeLayout->addWidget(noticeScroll, 1);
  NoticeScroll = noticeScroll;
  auto* noticeClose = new QToolButton(NoticePanel);
  noticeClose->setText(QStringLiteral("×"));
  noticeClose->setToolTip(QStringLiteral("Закрыть"));
  noticeClose->setAutoRaise(true);
  noticeClose->setFocusPolicy(Qt::NoFocus);
  noticeLayout->addWidget(noticeClose, 0, Qt::AlignTop);
  // Closed, the notice has told what it had to: the part gives up the
  // values it named that found no place.
  connect(noticeClose, &QToolButton::clicked, this, [this] {
    if (part_ != nullptr)
      part_->DismissNotice();
    else
      NoticePanel->hide();
  });
  NoticePanel->hide();
  Pages = new QTabWidget(central);
  Pages->setTabBarAutoHide(true);
  QFont bold = Pages->tabBar()->font();
  bold.setBold(true);
  Pages->tabBar()->setFont(bold);
  layout->addWidget(Pages, 1);
  // Below the pages: a notice that comes while the user aims at a cell
  // takes its room from the page's bottom, and moves nothing under his
  // pointer.
  layout->addWidget(NoticePanel);
  setCentralWidget(central);
  // The status line takes the bar's whole width: a reload names the page
  // and what wrote it, and is told nowhere else.
  StatusText = new TStatusLine(this);
  StatusText->setMinimumWidth(400);
  statusBar()->addWidget(StatusText, 1);
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (updating_ || part_ == nullptr || index < 0) return;
    RunShowingErrors(this, [this, index] { part_->SetActivePage(index); });
  });
}

TXBRLEditFormView::~TXBRLEditFormView() {
  ShowBusy(false);
  // The find dialog outlives the window; its pages are about to go.
  for (TXBRLRepGridWidget* grid : Grids) ReleaseFindForm(grid->RepGrid());
  // The part is going: nothing the tabs signal while they go reaches it.
  part_ = nullptr;
  Pages->disconnect(this);
  // The grid windows go before the part frees the grids they show.
  for (TXBRLRepGridWidget* grid : Grids) delete grid;
  Grids.clear();
}

void TXBRLEditFormView::SetPart(TXBRLEditForm* part) {
  part_ = part;
  BuildMenus();
  BuildButtons();
}

QAction* TXBRLEditFormView::Action(const std::string& id) const {
  const auto found = actions_.find(id);
  return found != actions_.end() ? found->second : nullptr;
}

QMenu* TXBRLEditFormView::MenuAt(const std::string& path) {
  if (const auto found = menus_.find(path); found != menus_.end()) return found->second;
  const size_t bar = path.rfind('|');
  QMenu* menu = nullptr;
  if (bar == std::string::npos) {
    menu = path.empty() ? WorkMenuBasic : menuBar()->addMenu(QString::fromStdString(path));
  } else {
    menu = MenuAt(path.substr(0, bar))->addMenu(QString::fromStdString(path.substr(bar + 1)));
  }
  menus_[path] = menu;
  return menu;
}

void TXBRLEditFormView::BuildMenus() {
  WorkMenuBasic = new QMenu(this);
  menus_[""] = WorkMenuBasic;
  for (const TEditMenuItem& item : TXBRLEditForm::MenuItems()) {
    QMenu* menu = MenuAt(item.Path);
    QAction* action = menu->addAction(QString::fromStdString(item.Caption));
    if (item.Group != 0) {
      action->setCheckable(true);
    } else if (CheckItems().count(item.Id) != 0) {
      action->setCheckable(true);
    }
    if (!item.ShortCut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(item.ShortCut)));
      // The popup only shows its keys: the main menu's items of the same
      // keys run them, so that no key is claimed twice.
      action->setShortcutContext(item.Path.empty() || item.Path.starts_with("|") ? Qt::WidgetShortcut
                                                                                   : Qt::WindowShortcut);
    }
    const std::string id = item.Id;
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    actions_[id] = action;
    if (id == cmd::kTransfer) {
      // Its items are the part's transfer sources, made at the first show.
      menu->removeAction(action);
      transferMenu_ = menu->addMenu(QString::fromStdString(item.Caption));
      actions_[id] = transferMenu_->menuAction();
    } else if (id == cmd::kRelations) {
      menu->removeAction(action);
      relationsMenu_ = menu->addMenu(QString::fromStdString(item.Caption));
      actions_[id] = relationsMenu_->menuAction();
    }
  }
}

void TXBRLEditFormView::BuildButtons() {
  auto* bar = new QHBoxLayout(TopPanel);
  bar->setContentsMargins(2, 2, 2, 2);
  bar->setSpacing(2);
  // The buttons that do not fit the window's width fold into the bar's
  // extension menu, whole, instead of being squeezed until their captions
  // run into each other; the notice, the model and the buttons at the right
  // edge keep their room.
  Buttons = new QToolBar(TopPanel);
  Buttons->setMovable(false);
  Buttons->setFloatable(false);
  Buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const TButton& button : kButtons) Buttons->addAction(ButtonAction(button.Id, button.Caption, button.Hint));
  bar->addWidget(Buttons);
  // The notice, the only place that names who holds the page, takes what
  // room the buttons leave; as a label it never gets narrower than its text.
  lockedBy = new QLabel(TopPanel);
  lockedBy->setAlignment(Qt::AlignCenter);
  lockedBy->setStyleSheet("color: blue;");
  bar->addWidget(lockedBy, 1);
  eModel = new QLineEdit(TopPanel);
  eModel->setReadOnly(true);
  eModel->setMinimumWidth(150);
  bar->addWidget(eModel);
  for (const TButton& button : {TButton{cmd::kStopBtn, "X", "Остановить"},
                                TButton{cmd::kHomeBtn, "На главную", "На главную форму"}}) {
    auto* tool = new QToolButton(TopPanel);
    tool->setDefaultAction(ButtonAction(button.Id, button.Caption, button.Hint));
    tool->setAutoRaise(true);
    bar->addWidget(tool);
  }
}

QAction* TXBRLEditFormView::ButtonAction(const std::string& id, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromUtf8(caption), TopPanel);
  action->setToolTip(QString::fromUtf8(hint));
  connect(action, &QAction::triggered, this, [this, id] { Run(id); });
  actions_[id] = action;
  return action;
}

void TXBRLEditFormView::Run(const std::string& id) {
  if (part_ == nullptr) return;
  if (id == cmd::kFind) {
    if (TXBRLRepGridEx* page = part_->ActiveGrid()) {
      ShowFindForm(*page, [](const std::string& text, const std::string& caption, unsigned flags) {
        MessageHook(&TFindForm::Instance(), text, caption, flags);
      });
    }
    return;
  }
  if (id == cmd::kHomeBtn) {
    BringApplicationMainFormToFront();
    return;
  }
  RunShowingErrors(this, [this, id] { part_->RunCommand(id); });
  if (part_ != nullptr) StateChanged();
}

void TXBRLEditFormView::FillTransferMenu() {
  if (transferMenu_ == nullptr || transferMenu_->actions().size() == static_cast<int>(part_->TransferItems().size()))
    return;
  transferMenu_->clear();
  const std::vector<TTransferMenuItem>& items = part_->TransferItems();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    QAction* action = transferMenu_->addAction(QString::fromStdString(items[i].SourceCaption));
    connect(action, &QAction::triggered, this, [this, i] {
      if (part_ == nullptr) return;
      RunShowingErrors(this, [this, i] { part_->TransferMenuClick(i); });
      if (part_ != nullptr) StateChanged();
    });
  }
}

bool TXBRLEditFormView::AskOpenFile(TOpenFileRequest& request) {
  QStringList filters;
  const QStringList parts = QString::fromStdString(request.Filter).split('|');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';');
    // "*.*" is every file where names need no dot.
    for (QString& pattern : patterns)
      if (pattern == "*.*") pattern = "*";
    filters << parts[i] + " (" + patterns.join(' ') + ")";
  }
  QFileDialog dialog(this, QString::fromStdString(request.Title));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
  const QString folder = QString::fromStdString(request.InitialDir);
  const QString file = QString::fromStdString(request.FileName);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!file.isEmpty())
    dialog.selectFile(QDir::isAbsolutePath(file) || folder.isEmpty() ? file : QDir(folder).filePath(file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  request.FileName = dialog.selectedFiles().front().toStdString();
  return true;
}

void TXBRLEditFormView::ShowNotice(const std::string& text) {
  NoticeText->setText(QString::fromStdString(text));
  NoticePanel->show();
  NoticeScroll->updateGeometry();
}

void TXBRLEditFormView::HideNotice() { NoticePanel->hide(); }

namespace {

// The items of a related-forms menu under menu; a click on a form goes to
// the part's item through the window.
void AddRelationsItems(QMenu& menu, TTaxisMenuItem& parent, const std::function<void(TTaxisMenuItem&)>& click) {
  for (const auto& item : parent.Items) {
    const QString caption = QString::fromStdString(item->Caption);
    if (!item->Items.empty()) {
      AddRelationsItems(*menu.addMenu(caption), *item, click);
      continue;
    }
    TTaxisMenuItem* form = item.get();
    QObject::connect(menu.addAction(caption), &QAction::triggered, &menu, [click, form] { click(*form); });
  }
}

}  // namespace

void TXBRLEditFormView::FillRelationsMenu() {
  if (relationsMenu_ == nullptr || relationsBuild_ == part_->RelationsMenuBuild()) return;
  relationsBuild_ = part_->RelationsMenuBuild();
  // Submenus are children of the menu, which clearing it leaves behind.
  for (QMenu* sub : relationsMenu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
  relationsMenu_->clear();
  AddRelationsItems(*relationsMenu_, part_->RelationsMenu(), [this](TTaxisMenuItem& form) {
    RunShowingErrors(this, [&form] { form.Click(); });
  });
}

// ---- What the part asks ---------------------------------------------------------------------

void TXBRLEditFormView::PageAdded(TXBRLRepGridEx& page) {
  auto* grid = new TXBRLRepGridWidget(page, Pages);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& at) { WorkMenuBasic->popup(grid->mapToGlobal(at)); });
  Grids.push_back(grid);
  updating_ = true;
  Pages->addTab(grid, QString::fromStdString(page.Caption));
  updating_ = false;
}

void TXBRLEditFormView::StateChanged() {
  if (part_ == nullptr) return;
  updating_ = true;
  setWindowTitle(QString::fromStdString(part_->Caption()));
  for (const auto& [id, action] : actions_) {
    const TCommandState& state = part_->Command(id);
    action->setEnabled(state.Enabled);
    action->setVisible(state.Visible);
    if (action->isCheckable()) action->setChecked(state.Checked);
  }
  for (const auto& [path, menu] : menus_) {
    const std::string id = TXBRLEditForm::SubmenuCommand(path);
    if (id.empty()) continue;
    menu->menuAction()->setEnabled(part_->Command(id).Enabled);
    menu->menuAction()->setVisible(part_->Command(id).Visible);
  }
  FillTransferMenu();
  FillRelationsMenu();
  static_cast<TStatusLine*>(StatusText)->SetWholeText(QString::fromStdString(part_->StatusText()));
  lockedBy->setText(QString::fromStdString(part_->LockedByText()));
  eModel->setText(QString::fromStdString(part_->ModelText()));
  TopPanel->setVisible(part_->TopPanelVisible());
  Pages->tabBar()->setEnabled(part_->TabsEnabled());
  if (part_->ActivePageIndex() < Pages->count()) Pages->setCurrentIndex(part_->ActivePageIndex());
  ShowBusy(part_->InputBlocked(), part_->ChangesPagesUnderUser());
  updating_ = false;
}

void TXBRLEditFormView::ShowBusy(bool busy, bool wholeProgram) {
  if (busy && inputHold_ != nullptr) static_cast<TInputHold*>(inputHold_.get())->SetWholeProgram(wholeProgram);
  if (busy == (inputHold_ != nullptr)) return;
  if (busy) {
    inputHold_ = std::make_unique<TInputHold>(this, wholeProgram);
    QApplication::instance()->installEventFilter(inputHold_.get());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  inputHold_.reset();
  QApplication::restoreOverrideCursor();
}

void TXBRLEditFormView::TakePendingInput() {
  if (inputHold_ != nullptr) static_cast<TInputHold*>(inputHold_.get())->TakePending();
}

void TXBRLEditFormView::Show() {
  show();
  raise();
  activateWindow();
}

void TXBRLEditFormView::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TXBRLEditFormView::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec();
  modalLoop_ = nullptr;
}

bool TXBRLEditFormView::GetBounds(TWindowPlacement& bounds) const {
  const QRect normal = isMaximized() ? normalGeometry() : geometry();
  bounds = TWindowPlacement{normal.left(), normal.top(), normal.width(), normal.height(), isMaximized()};
  return true;
}

void TXBRLEditFormView::SetBounds(const TWindowPlacement& bounds) {
  PlaceRestoredWindow(this, TScreenRect{bounds.Left, bounds.Top, bounds.Width, bounds.Height}, TStoredCorner::Client);
  if (bounds.Maximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  else
    setWindowState(windowState() & ~Qt::WindowMaximized);
}

std::vector<TScreenArea> TXBRLEditFormView::WorkAreas() const { return ScreenAreas(); }

void TXBRLEditFormView::closeEvent(QCloseEvent* event) {
  if (part_ == nullptr) {
    event->accept();
    return;
  }
  bool may = false;
  RunShowingErrors(this, [&] { may = part_->CloseQuery(); });
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
  RunShowingErrors(this, [this] { part_->FormClose(); });
  if (modalLoop_ != nullptr) modalLoop_->quit();
}

// ---- The factory --------------------------------------------------------------------------------

std::unique_ptr<TXBRLEditForm> NewEditFormWithView(TEditorReportForms* registry) {
  auto* view = new TXBRLEditFormView;
  auto part = std::make_unique<TXBRLEditForm>(registry, std::unique_ptr<IEditFormWindow>(view));
  view->SetPart(part.get());
  return part;
}

TReportPartFactory InstallEditFormViews() {
  SetCoderEditorMaker([] { return std::make_unique<TCoderForm>(); });
  InstallEditCommandViews();
  return SetReportPartFactory([]() -> std::unique_ptr<IReportPart> { return NewEditFormWithView(nullptr); });
}

}  // namespace tarq
