/*
 * Puts questions to the user through modal Qt dialogs parented to the active window: choosing one
 * item of a list, typing a passphrase, or just reading a message. Each question first passes
 * CanAsk; when no dialog can be shown, it returns unanswered at once. ChooseStoredCertificate
 * joins these to the certificate store: it turns each listed certificate into a one-line title for
 * ChooseFromList and maps the chosen index back to that certificate's full description.
 */
#include "plugins/certchooser.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

#include "plugins/certstore.h"

namespace tarq {
namespace {

// A widget dialog needs a QApplication, not a bare core application, and may only be shown from
// the thread that owns the application object.
bool CanAsk() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

int ChooseFromList(const std::string& caption, const std::string& prompt,
                   const std::vector<std::string>& items) {
  if (!CanAsk() || items.empty()) return -1;
  QStringList texts;
  for (const std::string& item : items) texts << QString::fromStdString(item);
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setComboBoxItems(texts);
  dialog.setComboBoxEditable(false);
  // Preselects the first title, so accepting without a change chooses index 0.
  dialog.setTextValue(texts.front());
  if (dialog.exec() != QDialog::Accepted) return -1;
  // The index is found again by text, so with two equal titles the first one's index comes back,
  // and a text not in the list gives -1.
  return static_cast<int>(texts.indexOf(dialog.textValue()));
}

void Inform(const std::string& caption, const std::string& text) {
  if (!CanAsk()) return;
  QMessageBox::information(QApplication::activeWindow(), QString::fromStdString(caption),
                           QString::fromStdString(text));
}

bool AskPassphrase(const std::string& caption, const std::string& prompt,
                   std::string& passphrase) {
  if (!CanAsk()) return false;
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextEchoMode(QLineEdit::Password);
  const bool answered = dialog.exec() == QDialog::Accepted;
  if (answered) passphrase = dialog.textValue().toStdString();
  // Clears the dialog's own copy of the typed passphrase before the dialog is destroyed.
  dialog.setTextValue(QString());
  return answered;
}

}  // namespace tarq

namespace tarq {

std::string ChooseStoredCertificate(bool withKeyOnly, const std::string& caption,
                                    const std::string& prompt) noexcept {
  // Every std::exception, from reading the store or building titles, ends as "", which callers
  // take as no choice.
  try {
    const TCertificateStore store = TCertificateStore::FromSettings();
    const std::vector<TStoredCertificate> list = store.List(withKeyOnly);
    if (list.empty()) {
      Inform(caption, EmptyStoreText(store.Folder(), withKeyOnly));
      return {};
    }
    std::vector<std::string> titles;
    for (const TStoredCertificate& entry : list)
      titles.push_back(CertificateTitle(entry.Certificate.get()));
    const int chosen = ChooseFromList(caption, prompt, titles);
    // Rejects -1 from a cancelled or unanswerable dialog, as well as any index outside the list.
    if (chosen < 0 || chosen >= static_cast<int>(list.size())) return {};
    return DescribeCertificate(list[static_cast<size_t>(chosen)].Certificate.get());
  } catch (const std::exception&) {
    return {};
  }
}

std::string EmptyStoreText(const std::string& folder, bool withKeyOnly) {
  std::string text = withKeyOnly ? "Нет сертификатов подписанта с закрытым ключом.\n"
                                 : "Нет сертификатов для выбора.\n";
  text += "Сертификаты (файлы .pem, .crt или .cer) помещаются в папку\n" + folder + "\n";
  if (withKeyOnly)
    text += "Закрытый ключ подписанта лежит рядом с его сертификатом под тем же именем с "
            "расширением .key.\n";
  text += "Сертификаты удостоверяющих центров и списки отзыва (.crl) помещаются в ее подпапку ca.";
  return text;
}

}  // namespace tarq
