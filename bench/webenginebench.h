// What a benchmark of pages does before its application object is made:
// QtWebEngine on the offscreen platform without a GPU (and, as root,
// without Chromium's sandbox), unless the environment says otherwise.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "browser/web/webbrowserex.h"

namespace tarq::bench {

inline void PrepareOffscreenWebEngine() {
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  PrepareWebEngine();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace tarq::bench
