#pragma once
// Whether a program shows its windows on a display, chosen before its application object exists.

namespace lkp {

// True when a display is there and the run is not `headless`. Otherwise the toolkit is told to
// run offscreen, whatever DISPLAY says: a headless run never connects to the desktop, so the end
// of the desktop's session (a logout) cannot end it.
bool UseDisplay(bool headless);

}  // namespace lkp
