#pragma once
// The property dialog of a capture device, built from what the device describes: its controls
// (the property page), its capabilities (the pin page) or its video inputs (the crossbar page).
// Choices apply when the user presses OK; the device may be streaming meanwhile.

#include "platform/capture_backend.h"

class QWidget;

namespace lkp {

enum class TCaptureDialogPage { kProperties, kPin, kCrossbar };

// Whether the device has anything for that page to show.
bool HasCaptureDialogPage(TCaptureDevice& device, TCaptureDialogPage page);

// Runs the page modally over `owner`; true when the user pressed OK. A format the device
// refuses raises with its error code.
bool ShowCaptureDeviceDialog(TCaptureDevice& device, TCaptureDialogPage page, QWidget* owner);

}  // namespace lkp
