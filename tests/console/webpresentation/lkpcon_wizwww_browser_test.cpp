// The generated pages as a browser shows them: a same-origin harness page loads "index.html" in
// an inline frame, reads what the engine made of it and writes that into its own DOM.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/webpresentation/browser_engine.h"
#include "console/webpresentation/lkpcon_wizwww_files.h"
#include "console/webpresentation/lkpcon_wizwww_values.h"
#include "console/webpresentation/ul_fz_du_colors.h"
#include "platform/bitmap.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// Czech text with diacritics and a CRLF inside it; the page must show it in Windows-1250 with the
// break turned into one blank, as the "intro" expectation checks.
constexpr char kIntroText[] = "Příliš žluťoučký kůň\r\núpěl ďábelské ódy";

// The harness polls every 250 ms, and its reads through contentDocument work only because it is
// served from the same host as index.html. Each document the frame shows gets an lkpSeen mark the
// first time it is complete, so a refresh, which brings a new unmarked document, is counted once
// in loads, or in frameLoads for the inner frame page. Measure runs only on the first load, and
// the result goes into the pre element as percent-encoded JSON, so the dumped DOM carries it with
// nothing for HTML to escape.
constexpr char kHarness[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="index.html" width="1000" height="900"></iframe>
<pre id="result"></pre>
<script>
var kFunctions = ["DrawList", "DrawSect", "ShowSect", "DoOnImgLoad", "HighCurrListItem",
  "IsOpera", "IsMsie", "IsMoz", "DrawImg", "NextImg", "PrevImg", "DoSlide", "SetSlideCaption",
  "StopSlide", "StartSlide", "SlideControl", "DrawPageMenu", "DrawSectMenu", "HighSectListItem",
  "CalcPageHeight", "CalcPageWidth"];
var loads = 0, frameLoads = 0, measured = null;

function Style(el, prop) {
  return el ? el.ownerDocument.defaultView.getComputedStyle(el)[prop] : "missing";
}

function Size(el) {
  if (!el) return "missing";
  var rect = el.getBoundingClientRect();
  return rect.width + "x" + rect.height;
}

function Measure(d) {
  var w = d.defaultView, r = {};
  r.mode = d.compatMode;
  r.charset = d.characterSet;
  var intro = d.querySelector('td[style*="font-family"]');
  r.intro = intro ? intro.textContent : "missing";
  r.introColor = Style(intro, "color");
  r.body = Style(d.body, "backgroundColor");
  var outer = d.querySelector("body > div > table");
  r.outerWidth = outer ? outer.offsetWidth : -1;
  r.border = Style(outer, "borderTopColor");
  r.content = Style(d.querySelector('td[bgcolor][valign="top"]'), "backgroundColor");
  r.header = Style(d.querySelector("table[bgcolor]"), "backgroundColor");
  r.headerImage = Style(d.querySelector("table[background]"), "backgroundImage");
  var refresh = d.querySelector('meta[http-equiv="refresh"]');
  r.refresh = refresh ? refresh.content : "";
  var frame = d.querySelector('iframe[src="brelvin-frame.html"]');
  var picture = d.querySelector('img[name="imgsect"]');
  r.picture = Size(frame || picture);
  if (frame) {
    var fd = frame.contentDocument;
    r.frameMode = fd.compatMode;
    r.frameBody = Style(fd.body, "backgroundColor");
    var meta = fd.querySelector('meta[http-equiv="refresh"]');
    r.frameRefresh = meta ? meta.content : "";
    picture = fd.querySelector('img[name="imgsect"]');
  }
  r.natural = picture ? picture.naturalWidth + "x" + picture.naturalHeight : "missing";
  r.visitBook = Size(d.querySelector('iframe[src*="fotarum.php"]'));
  r.slideInterval = w.SlideInterval;
  r.imgMainName = w.ImgMainName;
  r.imgSize = w.ImgWidth + "x" + w.ImgHeight;
  r.declared = [w.SlideTimer, w.StopReq, w.PageWidth, w.PageHeight, w.SectImgnumt].join(",") +
    "," + (w.ImgExif === null) + "," + (w.PreloadImg instanceof w.Image);
  r.missingFunctions = kFunctions.filter(function(n) {
    return typeof w[n] !== "function";
  }).join(",");
  if (typeof w.CalcPageWidth === "function") {
    w.CalcPageWidth(100, 0);
    w.CalcPageHeight(10, 2000);
    r.calculated = w.PageWidth + "x" + w.PageHeight;
    r.scriptTexts = w.DrawImg.toString().indexOf('"Obrázek "') >= 0 &&
      w.StartSlide.toString().indexOf('"Zastavit slide-show"') >= 0;
  }
  return r;
}

setInterval(function() {
  var d = document.getElementById("page").contentDocument;
  if (!d || d.readyState !== "complete") return;
  if (!d.lkpSeen) {
    d.lkpSeen = true;
    loads++;
    if (!measured) measured = Measure(d);
  }
  var frame = d.querySelector('iframe[src="brelvin-frame.html"]');
  var fd = frame && frame.contentDocument;
  if (fd && fd.readyState === "complete" && !fd.lkpSeen) {
    fd.lkpSeen = true;
    frameLoads++;
  }
  measured.loads = loads;
  measured.frameLoads = frameLoads;
  measured.path = d.location.pathname;
  document.getElementById("result").textContent = encodeURIComponent(JSON.stringify(measured));
}, 250);
</script></body></html>
)";

// Ten seconds of refresh fit twice into the page's time.
constexpr int kVirtualTimeMs = 25000;

// One parameter set: a page type value (wptSinglePage or wptInlineFrame) and a colour scheme
// number, combined in the instantiation below.
struct BrowserCase {
  int page_type;
  int scheme;
};

// Formats a packed 0xRRGGBB scheme colour the way getComputedStyle reports it; for example,
// 0xFF5555 gives "rgb(255, 85, 85)".
std::string CssColor(int scheme, TFzSchemeColor color) {
  const uint32_t rgb = FzSchemeRgb(scheme, color);
  return "rgb(" + std::to_string(rgb >> 16) + ", " + std::to_string((rgb >> 8) & 0xFF) + ", " +
         std::to_string(rgb & 0xFF) + ")";
}

// The screenshot of each case goes into the "web_png" picture folder.
std::string PngFolder() {
  return test::PictureFolder("web_png");
}

// Cuts the text of the harness's result element out of the dumped DOM, undoes encodeURIComponent
// and parses the JSON. An empty object means the element was not found or did not yet hold valid
// JSON, and callers assert against that.
QJsonObject HarnessResult(const std::string& dom) {
  const std::string open = "<pre id=\"result\">";
  const size_t start = dom.find(open);
  const size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  const QByteArray encoded =
      QByteArray::fromStdString(dom.substr(start + open.size(), end - start - open.size()));
  return QJsonDocument::fromJson(QUrl::fromPercentEncoding(encoded).toUtf8()).object();
}

// A site served from a fresh presentation folder over loopback, read by the harness page.
class BrowserSite {
 public:
  // The comma expression creates the web folders before WebFolder yields the output folder.
  // Members initialise in declaration order, so dir_ exists first, the server starts on site_, and
  // its port is known when host_ is built.
  BrowserSite()
      : site_((CreateWebFolders(dir_.Path()), WebFolder(dir_.Path(), kWebOutputFolder))),
        server_("static_files_peer.py", {site_}),
        host_("127.0.0.1:" + std::to_string(server_.Port())) {}

  const std::string& Host() const { return host_; }
  std::string Url(const std::string& file) const { return "http://" + host_ + "/" + file; }

  // Generates the presentation as a preview does, with a camera picture.
  void Publish(const TWebPresentation& presentation) {
    // In preview mode, WritePages puts the header picture into the preview folder and
    // WritePreviewPicture puts the camera picture there. MovePreviewFiles then moves both beside
    // the pages, so their relative names resolve on the server.
    TStringList uploads;
    WritePages(dir_.Path(), presentation, true, uploads);
    // A 400x300 gradient: red runs from 0 at x=0 to 254 at x=399 while green and blue stay fixed,
    // so the picture is not one flat colour.
    TBitmap camera(400, 300);
    for (int y = 0; y < camera.Height(); ++y) {
      for (int x = 0; x < camera.Width(); ++x) camera.SetPixel(x, y, RGB(x * 255 / 400, 160, 60));
    }
    WritePreviewPicture(dir_.Path(), camera, presentation);
    WriteLkpJs(dir_.Path(), presentation);
    MovePreviewFiles(dir_.Path());
    // The harness is written last, after WritePages has cleared the output folder's files, and
    // beside index.html so that its iframe's relative src and its same-origin reads work.
    std::ofstream(site_ + "/harness.html", std::ios::binary) << kHarness;
  }

  // Dumps the harness after kVirtualTimeMs of virtual time and hands the DOM back through dom, so
  // failed assertions can print it.
  QJsonObject Measure(std::string& dom) const {
    dom = test::DumpDom(Url("harness.html"), kVirtualTimeMs);
    return HarnessResult(dom);
  }

 private:
  // Must stay the first member, because site_ and server_ are built from its path.
  test::TempDir dir_;
  std::string site_;
  test::PeerProcess server_;
  std::string host_;
};

// Skips the calling test when the browser engine that the helpers drive is not installed.
void SkipWithoutBrowserEngine() {
  if (!test::BrowserEngineInstalled()) {
    GTEST_SKIP() << test::kBrowserEngine
                 << " is not installed (Debian package chromium-headless-shell)";
  }
}

class WebPagesInBrowser : public ::testing::TestWithParam<BrowserCase> {
 protected:
  // A skip in SetUp keeps the test body from running.
  void SetUp() override { SkipWithoutBrowserEngine(); }
};

TEST_P(WebPagesInBrowser, ShowsThePresentationAsDesigned) {
  const BrowserCase c = GetParam();
  // Scheme 1 takes picture size 0, scheme 9 takes size 1 and any other scheme takes size 2, so
  // each page type meets all three sizes once.
  const int size = c.scheme == 1 ? 0 : c.scheme == 9 ? 1 : 2;
  BrowserSite site;
  TWebPresentation presentation;
  presentation.scheme = c.scheme;
  presentation.show_header = true;
  presentation.show_text = true;
  presentation.intro_text = kIntroText;
  // The visit-book script is asked of the loopback server, which has none.
  presentation.visit_book = c.scheme == 9;
  presentation.visit_book_user = "karel";
  presentation.visit_book_password = "tajne";
  presentation.visit_book_frame = true;
  presentation.picture_size = size;
  presentation.page_type = c.page_type;
  // Refresh index 0 is 10 seconds. It yields the 10000 ms slide interval and the "10;URL=..."
  // refresh contents expected below, and 25 s of virtual time hold two such refreshes.
  presentation.refresh = 0;
  presentation.picture_file_name = "camera.jpg";
  presentation.maker_host = site.Host();
  site.Publish(presentation);

  std::string dom;
  const QJsonObject r = site.Measure(dom);
  ASSERT_FALSE(r.isEmpty()) << dom;
  // Reads any value through QVariant, so numbers come back as text and a missing key comes back as
  // an empty string.
  auto text = [&r](const char* name) { return r.value(name).toVariant().toString().toStdString(); };

  const int width = WebPictureWidth(size);
  // Size 0 gives 320x240, size 1 gives 480x360 and size 2 gives 640x480.
  const int height = WebPictureHeight(size);
  const std::string picture = std::to_string(width) + "x" + std::to_string(height);
  // BackCompat means the pages render in quirks mode.
  EXPECT_EQ(text("mode"), "BackCompat");
  EXPECT_EQ(text("charset"), "windows-1250");
  EXPECT_EQ(text("intro"), "Příliš žluťoučký kůň úpěl ďábelské ódy");
  EXPECT_EQ(text("introColor"), CssColor(c.scheme, fzcText));
  EXPECT_EQ(text("body"), CssColor(c.scheme, fzcPage));
  EXPECT_EQ(text("border"), CssColor(c.scheme, fzcBorder));
  EXPECT_EQ(text("content"), CssColor(c.scheme, fzcContent));
  EXPECT_EQ(text("header"), CssColor(c.scheme, fzcHeader));
  // Sizes 0, 1 and 2 give outer table widths of 640, 800 and 960.
  EXPECT_EQ(r.value("outerWidth").toInt(), WebPageWidth(size));
  EXPECT_EQ(text("natural"), picture);
  // The frame keeps its 220x500 box even though the loopback server has no fotarum.php; without
  // the visit book there is no such frame at all.
  EXPECT_EQ(text("visitBook"), c.scheme == 9 ? "220x500" : "missing");
  // In the inline-frame variant the refresh lives in brelvin-frame.html, so index.html loads once
  // while the frame page reloads at least twice.
  if (c.page_type == wptInlineFrame) {
    EXPECT_EQ(text("picture"), picture);
    EXPECT_EQ(text("refresh"), "");
    EXPECT_EQ(text("frameMode"), "BackCompat");
    EXPECT_EQ(text("frameBody"), CssColor(c.scheme, fzcContent));
    EXPECT_EQ(text("frameRefresh"), "10;URL=brelvin-frame.html");
    EXPECT_EQ(r.value("loads").toInt(), 1);
    EXPECT_GE(r.value("frameLoads").toInt(), 2);
  } else {
    // The picture keeps its 1-pixel border.
    EXPECT_EQ(text("picture"), std::to_string(width + 2) + "x" + std::to_string(height + 2));
    // The single page refreshes itself, so within 25 s it loads at least twice and stays on
    // /index.html.
    EXPECT_EQ(text("refresh"), "10;URL=index.html");
    EXPECT_GE(r.value("loads").toInt(), 2);
    EXPECT_EQ(text("path"), "/index.html");
  }
  EXPECT_EQ(r.value("slideInterval").toInt(), 10000);
  EXPECT_EQ(text("imgMainName"), "camera.jpg");
  EXPECT_EQ(text("imgSize"), picture);
  // The template's starting values as read at the first load: five zeros, ImgExif null and
  // PreloadImg an Image.
  EXPECT_EQ(text("declared"), "0,0,0,0,0,true,true");
  EXPECT_EQ(text("missingFunctions"), "");
  // CalcPageWidth(100, 0) is expected to give 100 plus the picture width, e.g. 420 for size 0, and
  // CalcPageHeight(10, 2000) is expected to give the 2000 passed as its minimum.
  EXPECT_EQ(text("calculated"), std::to_string(100 + width) + "x" + std::to_string(2000));
  // The Czech captions inside lkp.js must survive the browser's Windows-1250 decoding of the
  // script.
  EXPECT_TRUE(r.value("scriptTexts").toBool());

  const std::string png = PngFolder() + "/wizwww_type" + std::to_string(c.page_type) + "_scheme" +
                          std::to_string(c.scheme) + ".png";
  // Removed first so that a screenshot left by an earlier run can't satisfy the checks below.
  std::filesystem::remove(png);
  test::Screenshot(site.Url("index.html"), png, 1000, 800);
  const QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull()) << png;
  EXPECT_EQ(shot.size(), QSize(1000, 800));
  const uint32_t page_rgb = FzSchemeRgb(c.scheme, fzcPage);
  // Pixel (2, 2) shows the page background. QImage::pixel carries alpha in its top byte, which is
  // masked off before comparing with the 0xRRGGBB value.
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, page_rgb) << png;
}

// Both page types are run against schemes 1, 9 and 14; the generator names the cases like
// "Type1Scheme9".
INSTANTIATE_TEST_SUITE_P(TypesAndSchemes, WebPagesInBrowser,
                         ::testing::Values(BrowserCase{0, 1}, BrowserCase{0, 9}, BrowserCase{0, 14},
                                           BrowserCase{1, 1}, BrowserCase{1, 9},
                                           BrowserCase{1, 14}),
                         [](const auto& info) {
                           return "Type" + std::to_string(info.param.page_type) + "Scheme" +
                                  std::to_string(info.param.scheme);
                         });

// Header and camera picture names full of HTML, URL and script special characters must still reach
// their files through the pages and the static server.
TEST(WebPagesInBrowserOddNames, FileNamesReachTheirFiles) {
  SkipWithoutBrowserEngine();
  BrowserSite site;
  TWebPresentation presentation;
  presentation.scheme = 2;
  presentation.show_header = true;
  test::TempDir pictures;
  presentation.header_picture = pictures.File("a&b\"c<d #1.png");
  // The header's bytes are not an image; only the URL that the computed style gives is checked.
  std::ofstream(presentation.header_picture, std::ios::binary) << "not shown";
  presentation.picture_size = 0;
  presentation.page_type = wptSinglePage;
  // Refresh index 9 is 3600 s, so no reload happens within the 25 s of virtual time.
  presentation.refresh = 9;
  presentation.picture_file_name = "k\\a\"m&e<r#a?50%.jpg";
  site.Publish(presentation);

  std::string dom;
  const QJsonObject r = site.Measure(dom);
  ASSERT_FALSE(r.isEmpty()) << dom;
  // 320x240 shows that the camera picture, written under its odd name at size 0, was fetched and
  // decoded.
  EXPECT_EQ(r.value("natural").toString().toStdString(), "320x240");
  EXPECT_EQ(r.value("imgMainName").toString().toStdString(), presentation.picture_file_name);
  const QString header = r.value("headerImage").toString();
  ASSERT_TRUE(header.startsWith("url(\"") && header.endsWith("\")")) << header.toStdString();
  // The computed style has the form url("..."): mid(5, size - 7) drops the five leading and two
  // trailing characters, and QUrl's path decodes percent escapes back to the file name.
  EXPECT_EQ(QUrl(header.mid(5, header.size() - 7)).path().toStdString(), "/a&b\"c<d #1.png");
}

}  // namespace
}  // namespace lkp
