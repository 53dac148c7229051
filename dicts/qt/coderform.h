// The code editor window "Редактирование кода": one section per block of a
// structured code, each with the block's caption, the strip of the code's
// characters and a panel with a drop-down list per parameter. A choice
// rebuilds the code at once and every section follows. The window watches
// the model (dicts/coder.h) and holds no rules of its own.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "dicts/tarqcoder.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace tarq {

class TPosPanel;
class TQelPanel;

class TCoderForm : public QDialog, public ICodeEditorUi {
 public:
  TCoderForm();
  ~TCoderForm() override;

  // ICoderView.
  void BlockEnded(TBlock& block) override;
  void BlockRefreshed(TBlock& block, const std::u32string& code) override;
  void BlocksCleared() override;
  // ICodeEditorUi.
  void SetCaption(const std::string& caption) override;
  bool Execute() override;

  // The parameter's panel, null when its block has no section.
  TQelPanel* PanelOf(const TParam& param) const;
  TPosPanel* StripOf(const TBlock& block) const;
  QWidget* SectionOf(const TBlock& block) const;

  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  struct TSection {
    QWidget* Top = nullptr;  // caption and strip
    QLabel* Caption = nullptr;
    TPosPanel* Strip = nullptr;
    QWidget* Box = nullptr;  // the parameter panels
    std::vector<std::pair<TParam*, TQelPanel*>> Panels;
  };
  void Chosen(TParam& param, int index);
  void StackPanels(TSection& section);

  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  std::map<const TBlock*, TSection> blocks_;
  bool refreshing_ = false;
};

}  // namespace tarq
