#pragma once
// `Tfm_update_progress`: the window the update check reports to - one status line and, while a
// download runs, the button that cancels it. It has no text table of its own: the language
// manager's default driver (the console's main window table, keys fm_update_progress.*)
// translates it.

#include <string>

#include "base/tolvan_dm_version_manager.h"
#include "platform/forms.h"

class QLabel;
class QPushButton;

namespace lkp {

class Tfm_update_progress : public TForm {
  Q_OBJECT

 public:
  Tfm_update_progress();

  // The version manager's progress callback: the button shows only with an abort method; with a
  // position of 0 or more a non-empty text replaces the status; a negative position empties it.
  // Then the pending messages run, so the button can be pressed.
  void ShowProgress(Tdm_VersionManager& sender, const std::string& text,
                    const Tdm_VersionManager::TAbortMethod& abort, int64_t position);
  Tdm_VersionManager::TProgressEvent ProgressEvent();
  void Button1Click();

  std::string StatusText() const;
  bool AbortOffered() const;

 private:
  void FormCreate();

  QLabel* Label1;
  QPushButton* Button1;
  Tdm_VersionManager::TAbortMethod abort_;
};

}  // namespace lkp
