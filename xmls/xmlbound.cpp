/*
 * Loads and saves a dialog's bound controls by walking its widget tree, and tells whether a
 * control is switched on by its own settings.
 */
#include "xmls/xmlbound.h"

#include <QWidget>

namespace tarq {

IXMLBoundControl* AsBoundControl(QObject* object) {
  return dynamic_cast<IXMLBoundControl*>(object);
}

namespace {

template <typename Visit>
void WalkControls(QWidget* container, const Visit& visit) {
  for (QObject* child : container->children()) {
    QWidget* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr) continue;
    // The walk stops at a bound control: its own children are reached only if its LoadXML or
    // SaveXML walks them.
    if (IXMLBoundControl* bound = AsBoundControl(widget)) {
      visit(*bound);
    } else {
      WalkControls(widget, visit);
    }
  }
}

}  // namespace

void LoadControlsXML(const TXmlNode& node, QWidget* container) {
  WalkControls(container, [&](IXMLBoundControl& bound) { bound.LoadXML(node); });
}

void SaveControlsXML(const TXmlNode& node, QWidget* container) {
  WalkControls(container, [&](IXMLBoundControl& bound) { bound.SaveXML(node); });
}

bool IsControlActive(const QWidget* control) {
  // Qt's isEnabled() and isHidden() also answer for the parents; the flags
  // below are the widget's own setEnabled and setVisible.
  const bool ownDisabled = control->testAttribute(Qt::WA_ForceDisabled);
  // Widgets never shown yet also carry WA_WState_Hidden, so also requiring ExplicitShowHide counts
  // only an explicit hide.
  const bool ownHidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                         control->testAttribute(Qt::WA_WState_Hidden);
  return !ownDisabled && !ownHidden;
}

}  // namespace tarq
