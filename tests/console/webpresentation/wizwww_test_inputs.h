#pragma once
// The two presentations the golden files were written for.

#include <string>

#include "console/webpresentation/lkpcon_wizwww_pages.h"

namespace lkp::test {

inline constexpr char kTestMakerHost[] = "maker.example";

// The wizard's defaults with the first scheme: inline frame, 320x240, one minute.
inline TWebPresentation DefaultPresentation() {
  TWebPresentation presentation;
  presentation.scheme = 1;
  presentation.picture_size = 0;
  presentation.page_type = wptInlineFrame;
  presentation.refresh = 3;
  presentation.picture_file_name = "camera.jpg";
  presentation.maker_host = kTestMakerHost;
  return presentation;
}

// Single page, 10 s, 640x480, black, header picture, intro text, visit book with a frame.
inline TWebPresentation FullPresentation(const std::string& header_picture) {
  TWebPresentation presentation = DefaultPresentation();
  presentation.scheme = 14;
  presentation.show_header = true;
  presentation.header_picture = header_picture;
  presentation.show_text = true;
  presentation.intro_text = "a\r\nb";
  presentation.visit_book = true;
  presentation.visit_book_user = "karel";
  presentation.visit_book_password = "tajne";
  presentation.visit_book_frame = true;
  presentation.picture_size = 2;
  presentation.page_type = wptSinglePage;
  presentation.refresh = 0;
  return presentation;
}

}  // namespace lkp::test
