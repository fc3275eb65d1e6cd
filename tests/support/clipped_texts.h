#pragma once
// Texts a window cuts off: labels, buttons, check boxes, tabs, list entries and panel captions
// wider (or, wrapped, taller) than the room their control gives them, measured with the
// control's own font.

#include <string>
#include <vector>

class QWidget;

namespace lkp::test {

// One line per cut text: "<control name>: <text>"; empty when everything fits.
std::vector<std::string> ClippedTexts(QWidget& window);

}  // namespace lkp::test
