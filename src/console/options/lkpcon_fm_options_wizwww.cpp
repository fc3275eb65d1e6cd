// The options window's link to the web presentation wizard, which uploads with the FTP fields
// as they stand in this window, saved or not.
#include <QCheckBox>
#include <QLineEdit>

#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/webpresentation/lkpcon_fm_wizwww.h"
#include "platform/dialogs.h"

namespace lkp {

void Tfm_lkpcon_options::SpeedButton4Click() {
  // The wizard's upload and a set-up test would share the FTP fields and the window.
  if (test_running_) return;
  TWizwwwLinks links;
  links.store = &store_;
  links.presentation_folder = GetDataFolder();
  links.ftp_fields = [this] {
    TWizwwwFtp ftp;
    ftp.host.host = FromQString(Edit7->text());
    ftp.host.port = Edit8->text().toInt();  // not a number: 0
    ftp.host.passive = CheckBox6->isChecked();
    ftp.host.user = FromQString(Edit10->text());
    ftp.host.password = FromQString(Edit11->text());
    ftp.directory = ServerPath(*Edit9);
    return ftp;
  };
  if (links_.current_picture) {
    TBitmap picture = links_.current_picture();
    if (!picture.Empty()) links.picture = std::move(picture);
  }
  test_running_ = true;
  try {
    ShowWebWizard(std::move(links));
  } catch (const std::exception& error) {
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  test_running_ = false;
}

}  // namespace lkp
