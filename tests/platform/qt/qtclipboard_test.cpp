// The desktop clipboard behind the program-wide interface: a copy's formats
// read back through Qt as other programs see them.
#include "platform/qt/qtclipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tarq {
namespace {

TEST(QtClipboardTest, FormatsOfOneCopyGoOnTheDesktopClipboard) {
  InstallQtClipboard();
  const std::string native("\xd0\xf3\xe1\0", 4);  // Windows-1251 with its terminating zero
  Clipboard().SetFormats({{"application/x-test-native", native}, {kMimeText, "Рубль\tруб."}, {kMimeHtml, "<b>1</b>"}});

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral(u"Рубль\tруб."));
  EXPECT_EQ(data->data(QStringLiteral("text/html")), QByteArray("<b>1</b>"));

  EXPECT_TRUE(Clipboard().HasFormat("application/x-test-native"));
  EXPECT_FALSE(Clipboard().HasFormat("application/x-other"));
  EXPECT_EQ(Clipboard().GetFormat("application/x-test-native"), native);
  EXPECT_EQ(Clipboard().GetFormat(kMimeText), "Рубль\tруб.");
  EXPECT_EQ(Clipboard().GetFormat("application/x-other"), "");

  // Text another program copies is read as the program's UTF-8.
  QGuiApplication::clipboard()->setText(QStringLiteral(u"Итого"));
  EXPECT_TRUE(Clipboard().HasFormat(kMimeText));
  EXPECT_FALSE(Clipboard().HasFormat("application/x-test-native"));
  EXPECT_EQ(Clipboard().GetFormat(kMimeText), "Итого");
  SetClipboard(nullptr);
}

}  // namespace
}  // namespace tarq
