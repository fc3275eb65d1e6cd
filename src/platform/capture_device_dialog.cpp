/*
 * Builds a modal dialog for one page of a capture device. BuildPage fills a form from the device's
 * controls, formats or inputs and returns a closure that applies the edited values; the closure
 * runs only after OK, so Cancel changes nothing. The closures hold the device by reference and the
 * editors by pointer; both stay valid because apply runs inside ShowCaptureDeviceDialog while the
 * dialog still exists.
 */
#include "platform/capture_device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/exceptions.h"
#include "platform/forms.h"
#include "platform/qt_text.h"

namespace lkp {

namespace {

const char* PageCaption(TCaptureDialogPage page) {
  switch (page) {
    case TCaptureDialogPage::kProperties:
      return "Properties";
    case TCaptureDialogPage::kPin:
      return "Stream format";
    case TCaptureDialogPage::kCrossbar:
      return "Video input";
  }
  return "";
}

// The editors are parented to the dialog and are deleted with it. A menu's index is value minus
// minimum: minimum 1 and value 3 select item 2.
QWidget* ControlEditor(const TCaptureControl& control, QWidget* parent) {
  switch (control.kind) {
    case TCaptureControlKind::kBoolean: {
      auto* box = new QCheckBox(parent);
      box->setChecked(control.value != 0);
      return box;
    }
    case TCaptureControlKind::kMenu: {
      auto* box = new QComboBox(parent);
      for (const std::string& item : control.menu_items) box->addItem(ToQString(item));
      box->setCurrentIndex(control.value - control.minimum);
      return box;
    }
    case TCaptureControlKind::kInteger:
      break;
  }
  auto* box = new QSpinBox(parent);
  box->setRange(control.minimum, control.maximum);
  box->setSingleStep(control.step);
  box->setValue(control.value);
  return box;
}

// Reverses ControlEditor by widget type: a check box gives 1 or 0 and a menu gives minimum plus
// index.
int32_t EditorValue(const TCaptureControl& control, QWidget* editor) {
  if (auto* box = qobject_cast<QCheckBox*>(editor)) return box->isChecked() ? 1 : 0;
  if (auto* box = qobject_cast<QComboBox*>(editor)) return control.minimum + box->currentIndex();
  return qobject_cast<QSpinBox*>(editor)->value();
}

// Fills `form` with the page's editors; the returned action applies them.
std::function<void()> BuildPage(TCaptureDevice& device, TCaptureDialogPage page, QWidget* dialog,
                                QFormLayout* form) {
  if (page == TCaptureDialogPage::kProperties) {
    // Controls are read once here; the values kept with each editor are compared when OK applies
    // them.
    std::vector<std::pair<TCaptureControl, QWidget*>> editors;
    for (const TCaptureControl& control : device.Controls()) {
      QWidget* editor = ControlEditor(control, dialog);
      editor->setObjectName(ToQString(control.name));
      form->addRow(ToQString(control.name), editor);
      editors.emplace_back(control, editor);
    }
    return [&device, editors] {
      for (const auto& [control, editor] : editors) {
        const int32_t value = EditorValue(control, editor);
        // Only controls whose editor differs from the value read when the page was built are sent
        // to the device.
        if (value != control.value) device.SetControl(control.id, value);
      }
    };
  }
  auto* choice = new QComboBox(dialog);
  // The object name also serves as the row's label.
  choice->setObjectName(page == TCaptureDialogPage::kPin ? "Format" : "Input");
  form->addRow(choice->objectName(), choice);
  if (page == TCaptureDialogPage::kPin) {
    const TCaptureCapability current = device.CurrentFormat();
    int current_index = -1;
    for (int i = 0; i < device.CapabilityCount(); ++i) {
      const TCaptureCapability capability = device.Capability(i);
      choice->addItem(ToQString(CaptureFormatText(capability)));
      // The first capability equal to the current format is selected; with none, -1 leaves no item
      // selected.
      if (capability == current && current_index < 0) current_index = i;
    }
    choice->setCurrentIndex(current_index);
    return [&device, choice] {
      const int32_t result = device.SetFormat(choice->currentIndex());
      if (result == 0) return;
      char code[16];
      // The code as eight hex digits: -1 reads "FFFFFFFF".
      std::snprintf(code, sizeof code, "%.8X", static_cast<uint32_t>(result));
      throw Exception(std::string("The device refused the format: error ") + code);
    };
  }
  const std::vector<TVideoInput> inputs = device.VideoInputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string name =
        inputs[i].name.empty() ? "Input " + std::to_string(i + 1) : inputs[i].name;
    choice->addItem(ToQString(name));
  }
  choice->setCurrentIndex(device.CurrentInput());
  return [&device, choice] { device.SetInput(choice->currentIndex()); };
}

}  // namespace

// Each call asks the device again, as the dialog itself does when it builds the page.
bool HasCaptureDialogPage(TCaptureDevice& device, TCaptureDialogPage page) {
  switch (page) {
    case TCaptureDialogPage::kProperties:
      return !device.Controls().empty();
    case TCaptureDialogPage::kPin:
      return device.CapabilityCount() > 0;
    case TCaptureDialogPage::kCrossbar:
      return !device.VideoInputs().empty();
  }
  return false;
}

bool ShowCaptureDeviceDialog(TCaptureDevice& device, TCaptureDialogPage page, QWidget* owner) {
  QDialog dialog(QuestionOwner(owner));
  dialog.setObjectName("CaptureDeviceDialog");
  dialog.setWindowTitle(PageCaption(page));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const std::function<void()> apply = BuildPage(device, page, &dialog, form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Cancel or closing the window returns false without applying; an exception from apply leaves
  // here to the caller.
  if (dialog.exec() != QDialog::Accepted) return false;
  apply();
  return true;
}

}  // namespace lkp
