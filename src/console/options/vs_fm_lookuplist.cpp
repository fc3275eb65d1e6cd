/*
 * Shows the capture devices that the TVideoDeviceManager names, sorted, with a combo of the
 * selected device's media formats. Clicking an entry runs ListBox1Click, which opens and prepares
 * the device in the manager unless it is open already, and then refills the formats. OK pushes the
 * shown format to the manager and to the caller's string. local_format_ refers to that string, so
 * the string must outlive the dialog. The list and button handlers run through Guarded.
 */
#include "console/options/vs_fm_lookuplist.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "camserver/vs_directx_bmp_grabber.h"
#include "console/lang/fm_vs_lookuplist_lgd.h"
#include "platform/controls.h"
#include "platform/message_loop.h"
#include "platform/string_list.h"

namespace lkp {

Tfm_vs_lookuplist::Tfm_vs_lookuplist(TVideoDeviceManager& manager, std::string& local_format)
    : TTranslatedForm("fm_vs_lookuplist", "vs_fm_lookuplist", "lgd_lookuplist",
                      &lang_tables::fm_vs_lookuplist),
      manager_(manager),
      local_format_(local_format) {
  SetPosition(TPosition::poScreenCenter);
  SetCloseBox(false);
  SetStayOnTop(true);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSortingEnabled(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  connect(ListBox1, &QListWidget::itemClicked, this,
          [this] { Guarded(&Tfm_vs_lookuplist::ListBox1Click); });
  // A double click acts as OK.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this] { Guarded(&Tfm_vs_lookuplist::ToolButton1Click); });

  auto* tool_bar = new QToolBar(this);
  tool_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_vs_lookuplist::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(button, &QToolButton::clicked, this, [this, click] { Guarded(click); });
  };
  tool("ToolButton1", QStyle::SP_DialogOkButton, &Tfm_vs_lookuplist::ToolButton1Click);
  tool("ToolButton2", QStyle::SP_DialogCancelButton, &Tfm_vs_lookuplist::ToolButton2Click);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(ComboBox1, 1);
  bottom->addWidget(tool_bar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox1, 1);
  layout->addLayout(bottom);
  resize(440, 300);
  Loaded();

  TStringList names;
  manager_.GetDeviceNames(names);
  // Filled after Loaded. With sorting on, the list is alphabetical whatever order the manager
  // gives.
  for (int i = 0; i < names.Count(); ++i) ListBox1->addItem(ToQString(names[i]));
}

void Tfm_vs_lookuplist::Guarded(void (Tfm_vs_lookuplist::*action)()) {
  // A device that cannot be opened or prepared goes to the application's handler, and the
  // dialog stays open; nothing may escape into the toolkit's loop.
  try {
    (this->*action)();
  } catch (...) {
    HandleDispatchError(std::current_exception());
  }
}

void Tfm_vs_lookuplist::SelectDevice(const std::string& name) {
  // MatchFixedString compares the whole text, ignoring case.
  const auto matches = ListBox1->findItems(ToQString(name), Qt::MatchFixedString);
  ListBox1->setCurrentItem(name.empty() || matches.isEmpty() ? nullptr : matches.front());
  // Called directly rather than through Guarded, so an open failure here raises to the caller of
  // SelectDevice. With nothing selected it returns without touching the manager.
  ListBox1Click();
}

std::string Tfm_vs_lookuplist::SelectedDevice() const {
  const QListWidgetItem* item = ListBox1->currentItem();
  // The entry must be current and also selected.
  return item && item->isSelected() ? FromQString(item->text()) : std::string();
}

void Tfm_vs_lookuplist::ListBox1Click() {
  const std::string device = SelectedDevice();
  if (device.empty()) return;
  // Only a device that is not yet open gets opened. All other devices are closed first, and
  // local_format_ is overwritten by the new device's current format. Selecting an already open
  // device again keeps local_format_.
  if (manager_.IndexOfOpenDevice(device) < 0) {
    manager_.CloseDevices();
    manager_.OpenDevice(device);
    manager_.ActivateDevice(device);
    manager_.PrepareCurrentDevice();
    local_format_ = manager_.GetCurrentFormat();
  }
  TIndexedTexts formats;
  manager_.GetMediaFormats(device, formats);
  ComboBox1->clear();
  for (const TIndexedText& format : formats)
    ComboBox1->addItem(ToQString(format.text), format.value);
  int entry = ComboBox1->findText(ToQString(local_format_));
  if (entry < 0) entry = ComboBox1->findText(ToQString(manager_.GetCurrentFormat()));
  // Example: if local_format_ is absent from the list and the current format is at entry 2, entry
  // 2 is selected. If neither is found, -1 leaves the combo empty.
  ComboBox1->setCurrentIndex(entry);
}

void Tfm_vs_lookuplist::ToolButton1Click() {
  // The modal result is mrOk even when no device is selected, so callers must check Confirmed.
  ok_ = SelectedDevice().empty() ? 0 : 1;
  // What is kept is what the list shows, chosen or shown in place of a format the options lost.
  if (ok_ && ComboBox1->currentIndex() >= 0) {
    const std::string shown = FromQString(ComboBox1->currentText());
    // The manager is told only when the shown text differs, using the format's value stored as the
    // item data.
    if (shown != manager_.GetCurrentFormat())
      manager_.SetCurrentFormat(ComboBox1->currentData().toInt());
    local_format_ = shown;
  }
  SetModalResult(mrOk);
}

void Tfm_vs_lookuplist::ToolButton2Click() {
  SetModalResult(mrCancel);
}

}  // namespace lkp
