// The options' picture source: the nine source kinds, their usual parameters and the dialogs of
// "Advanced...".
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>

#include "base/lkpcon_fm_login.h"
#include "console/options/lkpcon_fm_ipadvopts.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/options/vs_fm_lookuplist.h"

namespace lkp {
namespace {

// Text-table ids for the server password dialog's form caption and prompt.
enum : int { stGetPasswFormCapt = 64, stGetPasswCapt = 65 };

// Indexed by source number; the combo box shows them sorted by name.
constexpr const char* kSourceNames[Tfm_lkpcon_options::kSourceCount] = {
    "Larkos Pro Server",         "IP Camera Edimax IC-1000", "IP Camera DLink DSC-900",
    "IP MJPEG Camera",           "Local camera (USB, V4L2)", "IP Camera Edimax IC-1500",
    "IP Camera Gembrid CAM77IP", "IP Camera Edimax IC-7000", "IP JPG Camera",
};

// Source 1 has no Advanced dialog: BitBtn4 is off for it and BitBtn4Click returns at once.
constexpr int kRawTcpSource = 1;

struct TSourcePresets {
  int port;
  const char* ip_command;
  const char* ip_user;
  const char* ip_password;
};

// Per source, in source-number order: the port and IP texts ComboBox2Change loads when the user
// picks that source.
constexpr TSourcePresets kPresets[Tfm_lkpcon_options::kSourceCount] = {
    {5431, "", "", ""},
    {4321, "", "", ""},
    {80, "", "", ""},
    {80, "", "admin", ""},
    {0, "", "", ""},
    {80, "/snapshot.cgi", "admin", "8362"},
    {80, "", "admin", "vexqolud"},
    {80, "", "admin", "8362"},
    {80, "", "admin", ""},
};

}  // namespace

void Tfm_lkpcon_options::FillVideoSources() {
  std::vector<int> order(kSourceCount);
  for (int i = 0; i < kSourceCount; ++i) order[i] = i;
  // Sorting indexes, not names, keeps each item's source number as its data, so an item's position
  // says nothing of its source; findData and currentData map between them.
  std::sort(order.begin(), order.end(), [](int a, int b) {
    return QString(kSourceNames[a]).compare(kSourceNames[b], Qt::CaseInsensitive) < 0;
  });
  ComboBox2->clear();
  for (int index : order) ComboBox2->addItem(kSourceNames[index], index);
  ComboBox2->setCurrentIndex(0);
}

int Tfm_lkpcon_options::GetVideoSource() const {
  // A server set by SetServerForThisRun overrides whatever the combo box shows.
  return run_server_ ? kServerSource : ShownVideoSource();
}

int Tfm_lkpcon_options::ShownVideoSource() const {
  return ComboBox2->currentData().toInt();
}

void Tfm_lkpcon_options::SetVideoSource(int index) {
  const int entry = ComboBox2->findData(index);
  // A number with no item leaves the selection as it is.
  if (entry >= 0) ComboBox2->setCurrentIndex(entry);
}

void Tfm_lkpcon_options::ComboBox2Change(bool by_user) {
  const int source = ShownVideoSource();
  BitBtn4->setEnabled(source != kRawTcpSource);
  if (!by_user) return;
  const TSourcePresets& presets = kPresets[source];
  Edit1->clear();
  SpinEdit1->setValue(presets.port);
  ip_command_ = presets.ip_command;
  ip_user_ = presets.ip_user;
  ip_password_ = presets.ip_password;
}

void Tfm_lkpcon_options::BitBtn4Click() {
  const int source = ShownVideoSource();
  if (source == kRawTcpSource) return;
  if (source == kServerSource) {
    EnterPassword(LangText(stGetPasswFormCapt), LangText(stGetPasswCapt), server_password_);
  } else if (source == kLocalSource) {
    Tfm_vs_lookuplist list(links_.capture_manager(), local_format_);
    list.SelectDevice(local_device_);
    list.ShowModal();
    // The device changes only when the list is confirmed; local_format_ is handed in as well.
    if (list.Confirmed()) local_device_ = list.SelectedDevice();
  } else {
    Tfm_lkpcon_ipadvopts dialog;
    dialog.SetValues(ip_command_, ip_user_, ip_password_);
    dialog.ShowModal();
    // Cancelling leaves the IP texts as they were.
    if (dialog.Confirmed()) dialog.GetValues(ip_command_, ip_user_, ip_password_);
  }
}

void Tfm_lkpcon_options::SetServerForThisRun(const std::string& host, int port) {
  run_server_ = TRunServer{host, port};
}

std::string Tfm_lkpcon_options::GetSourceText() const {
  // A local source is named by its device; any other reads as host:port, such as cam.local:80.
  if (GetVideoSource() == kLocalSource) return local_device_;
  return GetHost() + ":" + std::to_string(GetPort());
}

}  // namespace lkp
