#pragma once
// The files of the camera's web presentation, built from the wizard's choices: the main page,
// the history page, the frame page of the inline-frame variant and the slide-show script
// "lkp.js". Texts come back as they are written: Windows-1250, every line ended by CR LF.

#include <string>
#include <vector>

namespace lkp {

inline constexpr char kWebIndexPage[] = "index.html";
inline constexpr char kWebHistoryPage[] = "brelvin-history.html";
inline constexpr char kWebFramePage[] = "brelvin-frame.html";
inline constexpr char kWebScriptFile[] = "lkp.js";

enum TWebPageType { wptSinglePage = 0, wptInlineFrame = 1 };

// The wizard's choices. Texts are UTF-8; each must have a Windows-1250 form.
struct TWebPresentation {
  int scheme = 0;  // colour scheme 1..15
  bool show_header = false;
  std::string header_picture;  // local path; used when it names an existing file
  bool show_text = false;
  // Written as typed (markup allowed); each line break (CR LF, CR or LF) becomes one blank.
  std::string intro_text;
  bool visit_book = false;
  std::string visit_book_user;
  std::string visit_book_password;  // plain; at most 255 Windows-1250 characters
  bool visit_book_frame = false;
  int picture_size = 0;  // size index of WebPictureWidth
  int page_type = wptSinglePage;
  int refresh = -1;  // refresh index of WebRefreshIntervalMs, -1 for none
  std::string picture_file_name;
  // The maker's web server, MakerHost(). Without one the meta lines name no address and the
  // visit-book frame is left out.
  std::string maker_host;
};

struct TWebFile {
  std::string name;   // without folder
  std::string bytes;  // Windows-1250, lines ended by CR LF
};

// True when the header is shown and the header picture path names an existing file.
bool HeaderPictureUsed(const TWebPresentation& presentation);

// The main page, the history page and, for the inline frame, the frame page, in this order.
// Raises EConvertError for a scheme outside 1..15, for text without a Windows-1250 form and for
// a visit-book password that is too long to scramble.
std::vector<TWebFile> BuildWebPages(const TWebPresentation& presentation);

// "lkp.js": the refresh interval and picture name, the slide-show script, the picture size.
TWebFile BuildLkpJs(const TWebPresentation& presentation);

// "?" and the visit-book frame's query: every name and value percent-encoded, the scrambled
// password percent-encoded twice.
std::string VisitBookQuery(const TWebPresentation& presentation);

}  // namespace lkp
