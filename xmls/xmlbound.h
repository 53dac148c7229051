// The binding contract of the dialogs' data-entry controls: a bound control
// fills itself from an XML element and writes its value back into one. A
// dialog is loaded and saved by walking its widgets with LoadControlsXML and
// SaveControlsXML.
#pragma once

#include "platform/xmldom.h"

class QObject;
class QWidget;

namespace tarq {

class IXMLBoundControl {
 public:
  virtual ~IXMLBoundControl() = default;
  // Fills the control from the element node.
  virtual void LoadXML(const TXmlNode& node) = 0;
  // Writes the control's value into node.
  virtual void SaveXML(const TXmlNode& node) = 0;
};

// The bound control object is, or null.
IXMLBoundControl* AsBoundControl(QObject* object);

// For every child widget of container, in the order of its children: a bound
// control gets LoadXML (SaveXML) with node; any other widget is walked in
// turn. A bound container (panel, group box, list) handles its own children.
// Layouts and other objects that are not widgets are passed over.
void LoadControlsXML(const TXmlNode& node, QWidget* container);
void SaveControlsXML(const TXmlNode& node, QWidget* container);

// The control is enabled and not hidden by its own setting; whether its
// parents are enabled or shown is not asked.
bool IsControlActive(const QWidget* control);

}  // namespace tarq
