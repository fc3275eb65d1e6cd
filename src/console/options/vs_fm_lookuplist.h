#pragma once
// The list of local capture devices with the chosen device's formats. Choosing a device opens
// and prepares it in the capture manager at once (unless it is open already); OK applies the
// format the list shows, whether or not the user changed it. The options' local format follows
// both.

#include <string>

#include "base/translated_form.h"

class QComboBox;
class QListWidget;

namespace lkp {

class TVideoDeviceManager;

class Tfm_vs_lookuplist : public TTranslatedForm {
  Q_OBJECT

 public:
  // Lists the manager's devices; `local_format` is the options' field, updated in place.
  Tfm_vs_lookuplist(TVideoDeviceManager& manager, std::string& local_format);

  // Selects the entry of that name (ignoring case) and runs the selection; none selects nothing.
  void SelectDevice(const std::string& name);
  // Empty when no entry is selected.
  std::string SelectedDevice() const;
  bool Confirmed() const { return ok_ != 0; }
  QComboBox& Formats() { return *ComboBox1; }

  void ListBox1Click();
  void ToolButton1Click();
  void ToolButton2Click();

 private:
  void Guarded(void (Tfm_vs_lookuplist::*action)());
  TVideoDeviceManager& manager_;
  std::string& local_format_;
  QListWidget* ListBox1;
  QComboBox* ComboBox1;
  uint8_t ok_ = 0;
};

}  // namespace lkp
