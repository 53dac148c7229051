/*
 * Builds a tool window with a read-only HTML browser and an OK button. ShowText loads new HTML
 * into the same window and brings it forward, so one instance serves every topic.
 */
#include "editor/dialogs/qt/helpview.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "editor/dialogs/helpform.h"
#include "editor/qt/dialogparts.h"

namespace tarq {

ThelpFrmView::ThelpFrmView(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(kHelpCaption);
  resize(748, 514);
  Text = new QTextBrowser(this);
  Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The browser does not follow clicked links itself.
  Text->setOpenLinks(false);
  BtnOk = new QPushButton("OK", this);
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(Text, 1);
  layout->addLayout(ButtonRow({BtnOk}));
}

void ThelpFrmView::ShowText(const QString& html) {
  Text->setHtml(html);
  show();
  raise();
  activateWindow();
}

}  // namespace tarq
