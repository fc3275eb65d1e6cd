#pragma once
// `Tfm_main`: the updater's one window - a status line over a gauge - that follows the update.

#include <string>

#include "base/tolvan_dm_version_manager.h"
#include "platform/forms.h"

class QProgressBar;

namespace lkp {

class TPanel;

class Tfm_main : public TForm {
  Q_OBJECT

 public:
  Tfm_main();

  // A negative position empties gauge and status; a text with a positive position starts the
  // gauge over with that maximum; a text alone replaces the status; an empty text advances the
  // gauge by the position. Then the pending messages run.
  void ShowProgress(Tdm_VersionManager& sender, const std::string& text,
                    const Tdm_VersionManager::TAbortMethod& abort, int64_t position);
  Tdm_VersionManager::TProgressEvent ProgressEvent();

  std::string StatusText() const;
  int64_t GaugeProgress() const { return progress_; }
  int64_t GaugeMaximum() const { return maximum_; }

 private:
  void ShowGauge();

  TPanel* Panel1;
  QProgressBar* Gauge1;
  int64_t progress_ = 0;
  int64_t maximum_ = 100;
};

}  // namespace lkp
