#pragma once
// The setup wizard: leads a new user through the basic configuration (what the system is for,
// the picture source with a live test, the e-mail or FTP settings with a live test). Shown
// modally by the options window, which stores what it collected.

#include "base/translated_form.h"
#include "console/lkpcon_setupwizard_result.h"

namespace lkp {

class Tfm_lkpcon_setupwizard : public TTranslatedForm {
  Q_OBJECT

 public:
  explicit Tfm_lkpcon_setupwizard(QWidget* owner = nullptr);
  ~Tfm_lkpcon_setupwizard() override;

  // The values of the pages now; `finished` once Next on the last page closed the wizard.
  TSetupWizardResult Result() const;
};

// Creates the wizard over `owner`, shows it modally and returns what it collected.
TSetupWizardResult RunSetupWizard(QWidget* owner);

}  // namespace lkp
