// The motion alarm after every frame.
#include "console/lkpcon_fm_main.h"

namespace lkp {

void Tfm_lkpcon_main::RunMotionAlarm(const TBitmap&, TDateTime) {}

}  // namespace lkp
