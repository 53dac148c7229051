#include "dicts/web/htmldictpages.h"

#include "browser/web/browserwindow.h"
#include "dicts/htmldict.h"

namespace tarq {

void InstallHtmlDictPages() {
  SetHtmlDictPageRunner([](const std::string& uri, const std::string& request, int flags) {
    return OpenBrowser(QString::fromStdString(uri), QString::fromStdString(request), flags)
        .toStdString();
  });
}

}  // namespace tarq
