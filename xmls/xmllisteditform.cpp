/*
 * Runs the base edit dialog's cycle: load the element into the dialog, show it modally, and save
 * on OK.
 */
#include "xmls/xmllisteditform.h"

namespace tarq {

namespace {

template <typename Visit>
void VisitBoundObjects(QObject* form, const Visit& visit) {
  // Only direct children are visited, and widgets are skipped here; the controls are reached
  // through LoadControlsXML and SaveControlsXML instead.
  for (QObject* child : form->children()) {
    if (child->isWidgetType()) continue;
    if (IXMLBoundControl* bound = AsBoundControl(child)) visit(*bound);
  }
}

}  // namespace

TXMLListEditForm::TXMLListEditForm(QWidget* parent) : QDialog(parent) {
  // Removes the title bar's context help button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TXMLListEditForm::LoadXML(const TXmlNode& node, const std::string&) {
  VisitBoundObjects(this, [&](IXMLBoundControl& bound) { bound.LoadXML(node); });
  LoadControlsXML(node, this);
}

void TXMLListEditForm::SaveXML(const TXmlNode& node, const std::string&) {
  SaveControlsXML(node, this);
  VisitBoundObjects(this, [&](IXMLBoundControl& bound) { bound.SaveXML(node); });
}

bool TXMLListEditForm::EditItem(TXMLListItem& item, const std::string&) {
  LoadXML(item.Element(), "");
  // On Cancel nothing is saved, so the element and the row's texts stay as they were.
  if (exec() != QDialog::Accepted) return false;
  SaveXML(item.Element(), "");
  // The row's texts are recomputed so the list shows the values just saved.
  item.ListView().UpdateItemTexts(item);
  return true;
}

bool TXMLListEditForm::EditNode(const TXmlNode& node, const std::string& data) {
  LoadXML(node, data);
  if (exec() != QDialog::Accepted) return false;
  SaveXML(node, data);
  return true;
}

}  // namespace tarq
