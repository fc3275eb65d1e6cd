// Stands in for the setup wizard's window until it is built: it closes at once, unfinished.
#include "console/lkpcon_fm_setupwizard.h"

namespace lkp {

Tfm_lkpcon_setupwizard::Tfm_lkpcon_setupwizard(QWidget* owner)
    : TTranslatedForm("fm_lkpcon_setupwizard", "lkpcon_fm_setupwizard", "lgd_SetupWizard",
                      nullptr, owner) {}

Tfm_lkpcon_setupwizard::~Tfm_lkpcon_setupwizard() = default;

TSetupWizardResult Tfm_lkpcon_setupwizard::Result() const {
  return {};
}

TSetupWizardResult RunSetupWizard(QWidget*) {
  return {};
}

}  // namespace lkp
