#pragma once
// The values a web presentation derives from the wizard's choices: the picture size (also the
// size limit of the console's FTP picture upload), the refresh interval, the page width and the
// fixed layout parameters.

#include <cstdint>
#include <string>

namespace lkp {

// Size index 0 = 320x240, 1 = 480x360, 2 = 640x480; any other index gives 640x480.
int32_t WebPictureWidth(int size_index);
int32_t WebPictureHeight(int size_index);
// The picture width plus the room of the visit book and the margins: 640, 800 or 960.
int32_t WebPageWidth(int size_index);

// Refresh index 0..9 = 10 s, 20 s, 30 s, 1, 2, 5, 10, 15, 30 min, 1 h; -1 (nothing selected)
// and any other index give one minute.
int32_t WebRefreshIntervalMs(int refresh_index);

// The layout value of that name ("page_height" gives "600"); empty for a name it does not know.
std::string StyleParam(const std::string& name);

}  // namespace lkp
