/*
 * Checks the bytes that BuildWebPages and BuildLkpJs produce against golden files and the script
 * template, both read from the source tree. The tree's root comes from LKP_SOURCE_DIR, or else
 * from the working directory. The scrambled visit-book password varies from run to run, so
 * MaskPassword swaps it for a placeholder before the comparison and returns it unscrambled for a
 * check of its own. Further tests cover the size, refresh and colour tables, the visit-book query,
 * the intro text's Windows-1250 conversion, the header fallback and the escaping of file names.
 */
#include "console/webpresentation/lkpcon_wizwww_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/tools.h"
#include "console/webpresentation/lkpcon_wizwww_values.h"
#include "console/webpresentation/ul_fz_du_colors.h"
#include "console/webpresentation/wizwww_test_inputs.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "platform/windows1250.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// Resolves the path relative to LKP_SOURCE_DIR, or to the working directory when that variable is
// unset.
std::string SourceFile(const std::string& path) {
  const char* source_dir = std::getenv("LKP_SOURCE_DIR");
  return test::ReadFileBytes(std::string(source_dir ? source_dir : ".") + "/" + path);
}

// An empty read, such as a missing golden file, is reported here rather than only as a mismatch.
std::string Golden(const std::string& name) {
  const std::string bytes = SourceFile("tests/console/webpresentation/golden/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// Turns each "%XX" into its byte, so "a%25b" becomes "a%b"; a '%' without two characters after it
// is kept as it is.
std::string PercentDecode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The scrambled password differs from run to run: the page with it replaced by "FZPASS", and
// the password it carries.
std::pair<std::string, std::string> MaskPassword(const std::string& page) {
  // "Fzpass=" is 7 characters long, so the value starts at start + 7 and runs up to the next '&'.
  const size_t start = page.find("Fzpass=");
  if (start == std::string::npos) return {page, ""};
  const size_t value = start + 7;
  const size_t end = page.find('&', value);
  const std::string encoded = page.substr(value, end - value);
  // The value is percent-encoded twice, so it is decoded twice before unscrambling.
  return {page.substr(0, value) + "FZPASS" + page.substr(end),
          UnscrambleText(PercentDecode(PercentDecode(encoded)))};
}

// Writes a one-byte file, which is enough to count as an existing header picture, and returns its
// path.
std::string WriteEmptyFile(const test::TempDir& dir, const std::string& name) {
  std::ofstream(dir.File(name)).put('x');
  return dir.File(name);
}

// Throws when no file has that name, which fails the calling test.
const TWebFile& FileNamed(const std::vector<TWebFile>& files, const std::string& name) {
  for (const auto& file : files) {
    if (file.name == name) return file;
  }
  throw std::runtime_error("no file " + name);
}

// The defaults choose the inline frame, which adds brelvin-frame.html as a third file.
TEST(WebPages, DefaultsGiveTheInlineFrameVariant) {
  const auto files = BuildWebPages(test::DefaultPresentation());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "index.html");
  EXPECT_EQ(files[1].name, "brelvin-history.html");
  EXPECT_EQ(files[2].name, "brelvin-frame.html");
  for (const auto& file : files) EXPECT_EQ(file.bytes, Golden("default_" + file.name)) << file.name;
}

TEST(WebPages, SinglePageWithHeaderPictureTextAndVisitBook) {
  test::TempDir dir;
  const auto files = BuildWebPages(test::FullPresentation(WriteEmptyFile(dir, "header.jpg")));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "index.html");
  EXPECT_EQ(files[1].name, "brelvin-history.html");
  for (const auto& file : files) {
    // The password is masked in every page but checked only in index.html.
    const auto [page, password] = MaskPassword(file.bytes);
    EXPECT_EQ(page, Golden("full_" + file.name)) << file.name;
    if (file.name == "index.html") {
      EXPECT_EQ(password, "tajne");
    }
  }
}

// lkp.js consists of two value lines, every template line, then two more value lines, each line
// ending in CRLF.
TEST(WebPages, LkpJsWrapsTheTemplateInTheChosenValues) {
  struct Case {
    TWebPresentation presentation;
    std::vector<std::string> first_lines;
    std::vector<std::string> last_lines;
  };
  // The defaults give a 60 s slide interval and 320x240; the full presentation gives 10 s and
  // 640x480.
  const Case cases[] = {
      {test::DefaultPresentation(),
       {"var SlideInterval = 60000;", "var ImgMainName = \"camera.jpg\";"},
       {"var ImgHeight = 240;", "var ImgWidth = 320;"}},
      {test::FullPresentation(""),
       {"var SlideInterval = 10000;", "var ImgMainName = \"camera.jpg\";"},
       {"var ImgHeight = 480;", "var ImgWidth = 640;"}},
  };
  TStringList template_lines;
  template_lines.SetText(SourceFile("src/console/webpresentation/lkp_js_template.js"));
  // Guards against a missing template, which would read as no lines at all.
  ASSERT_GT(template_lines.Count(), 100);
  for (const auto& c : cases) {
    const TWebFile script = BuildLkpJs(c.presentation);
    EXPECT_EQ(script.name, "lkp.js");
    std::string expected;
    for (const auto& line : c.first_lines) expected += line + "\r\n";
    for (const auto& line : template_lines) expected += line + "\r\n";
    for (const auto& line : c.last_lines) expected += line + "\r\n";
    // The template is UTF-8 in the source tree and Windows-1250 in the file.
    EXPECT_EQ(script.bytes, Utf8ToWindows1250(expected));
  }
}

TEST(WebPages, LkpJsTemplateHasItsDeclarationsAndFunctions) {
  const std::string script = BuildLkpJs(test::DefaultPresentation()).bytes;
  const std::string declarations =
      "var SlideTimer = 0;\r\nvar StopReq = 0;\r\nvar PreloadImg = new Image();\r\n"
      "var ImgExif = null;\r\nvar PageWidth = 0;\r\nvar PageHeight = 0;\r\n"
      "var SectImgnumt = 0;\r\n";
  // The fixed declarations must come directly after the closing quote and CRLF of the ImgMainName
  // line.
  EXPECT_NE(script.find("\";\r\n" + declarations), std::string::npos);
  for (const char* function : {"DrawList()",
                               "DrawSect(aSectIx)",
                               "ShowSect(aSectIx)",
                               "DoOnImgLoad()",
                               "HighCurrListItem()",
                               "IsOpera()",
                               "IsMsie()",
                               "IsMoz()",
                               "DrawImg(aImgIx, aSlide)",
                               "NextImg()",
                               "PrevImg()",
                               "DoSlide()",
                               "SetSlideCaption()",
                               "StopSlide()",
                               "StartSlide()",
                               "SlideControl()",
                               "DrawPageMenu()",
                               "DrawSectMenu()",
                               "HighSectListItem()",
                               "CalcPageHeight(aPageSpace, aMin)",
                               "CalcPageWidth(aPageSpace, aMin)"}) {
    // Each function must be preceded by an empty line and open its body on the same line as its
    // name.
    EXPECT_NE(script.find("\r\n\r\nfunction " + std::string(function) + " {\r\n"),
              std::string::npos)
        << function;
  }
  // The captions are searched for as Windows-1250 bytes, not UTF-8.
  for (const char* text :
       {"\"Obr\xE1zek \"", "\" z \"", "\"Spustit slide-show\"", "\"Zastavit slide-show\""}) {
    EXPECT_NE(script.find(text), std::string::npos) << text;
  }
}

TEST(WebPages, SizeAndRefreshTables) {
  struct SizeCase {
    int index, width, height, page_width;
  };
  // Indexes 7 and -1 fall back to the values of size 2.
  for (const auto& c :
       {SizeCase{0, 320, 240, 640}, SizeCase{1, 480, 360, 800}, SizeCase{2, 640, 480, 960},
        SizeCase{7, 640, 480, 960}, SizeCase{-1, 640, 480, 960}}) {
    EXPECT_EQ(WebPictureWidth(c.index), c.width) << c.index;
    EXPECT_EQ(WebPictureHeight(c.index), c.height) << c.index;
    EXPECT_EQ(WebPageWidth(c.index), c.page_width) << c.index;
  }
  const int seconds[] = {10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600};
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(WebRefreshIntervalMs(index), seconds[index] * 1000) << index;
  }
  // Refresh indexes outside 0..9 give 60 s.
  EXPECT_EQ(WebRefreshIntervalMs(-1), 60000);
  EXPECT_EQ(WebRefreshIntervalMs(10), 60000);
  EXPECT_EQ(StyleParam("page_height"), "600");
  EXPECT_EQ(StyleParam("logo_params"), "Bez obrázku");
  EXPECT_EQ(StyleParam("header_text"), "");
}

TEST(WebPages, SchemeColours) {
  struct Case {
    int scheme;
    TFzSchemeColor color;
    const char* text;
  };
  for (const auto& c :
       {Case{1, fzcHeader, "2B4F80"}, Case{1, fzcBorder, "4E73A5"}, Case{7, fzcContent, "DEE7E1"},
        Case{9, fzcVisitBookHighlight, "C81135"}, Case{10, fzcVisitBookHighlight, "000000"},
        Case{10, fzcText, "02170F"}, Case{12, fzcVisitBook, "212B83"}, Case{14, fzcPage, "000000"},
        Case{15, fzcText, "FF2F97"}}) {
    // SchemeColor gives the colour as hex text, while FzSchemeRgb gives the same colour as a
    // number.
    EXPECT_EQ(SchemeColor(c.scheme, c.color), c.text) << c.scheme << " " << c.color;
  }
  EXPECT_EQ(FzSchemeRgb(3, fzcContent), 0xFF5555u);
  // Schemes run from 1 to 15; 0, 16 and -1 are refused, and so is building pages with them.
  for (const int scheme : {0, 16, -1}) {
    EXPECT_THROW(SchemeColor(scheme, fzcPage), EConvertError) << scheme;
    TWebPresentation presentation = test::DefaultPresentation();
    presentation.scheme = scheme;
    EXPECT_THROW(BuildWebPages(presentation), EConvertError) << scheme;
  }
}

TEST(WebPages, VisitBookQueryEncodesEveryNameAndValue) {
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.scheme = 9;
  presentation.visit_book_user = "Jan Nový&co=1";
  presentation.visit_book_password = "heslo s mezerou/ž%";
  const std::string query = VisitBookQuery(presentation);
  // Apart from the separators, only letters, digits, '_' and '%' may appear, so every other
  // character of a name or value must have been percent-encoded.
  EXPECT_EQ(query.find_first_not_of(
                "?&=%_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos)
      << query;
  TStringList pairs;
  ASSERT_EQ(query.substr(0, 1), "?");
  for (int i = 0; i < CountFields(query.substr(1), '&'); ++i) {
    pairs.Add(GetField(query.substr(1), i, '&'));
  }
  // There are seven pairs in a fixed order; the user's non-ASCII letter is encoded from its
  // Windows-1250 byte.
  ASSERT_EQ(pairs.Count(), 7);
  EXPECT_EQ(pairs[0], "fzsw=15");
  EXPECT_EQ(pairs[1], "Fzuser=Jan%20Nov%FD%26co%3D1");
  EXPECT_EQ(pairs[2], "fzpbgc=D6D7DA");
  EXPECT_EQ(pairs[3], "fzpvbrop=2");
  EXPECT_EQ(pairs[4].substr(0, 7), "Fzpass=");
  EXPECT_EQ(pairs[5], "fzpfcol=A60D1C");
  EXPECT_EQ(pairs[6], "fzpfhlcol=C81135");
  // Percent-encoded twice: the first decoding leaves only "%XX" and word characters.
  const std::string once = PercentDecode(pairs[4].substr(7));
  EXPECT_EQ(
      once.find_first_not_of("%_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
      std::string::npos);
  // The unscrambled password comes back as Windows-1250 bytes, not UTF-8.
  EXPECT_EQ(UnscrambleText(PercentDecode(once)), "heslo s mezerou/\x9E%");

  // A 256-character password is refused.
  presentation.visit_book_password = std::string(256, 'x');
  EXPECT_THROW(VisitBookQuery(presentation), EConvertError);
}

TEST(WebPages, WithoutMakersHostNoAddressAndNoVisitBookFrame) {
  test::TempDir dir;
  TWebPresentation presentation = test::FullPresentation(WriteEmptyFile(dir, "header.jpg"));
  presentation.maker_host = "";
  // With an empty maker host the four meta tags stay empty, no iframe or http address appears, and
  // the 220-wide cell is left empty.
  const std::string page = BuildWebPages(presentation)[0].bytes;
  for (const char* name : {"author", "generator", "formatter", "copyright"}) {
    EXPECT_NE(page.find("<meta name=\"" + std::string(name) + "\" content=\"\">\r\n"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(page.find("iframe"), std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_NE(page.find("<td style=\"font-size: 8pt;\" valign=\"top\" width=\"220\">\r\n</td>\r\n"),
            std::string::npos);
}

TEST(WebPages, IntroTextIsWindows1250WithLineBreaksAsBlanks) {
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.show_text = true;
  struct Case {
    const char* typed;
    const char* written;
  };
  // CRLF, LF and CR each become one blank, so "\r\n\r\n" gives two; markup and entities pass
  // through unchanged.
  for (const auto& c :
       {Case{"Žluťoučký kůň", "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"}, Case{"a\r\nb\nc\rd", "a b c d"},
        Case{"\r\n\r\n", "  "}, Case{"<b>tučně</b> &amp;", "<b>tu\xE8n\xEC</b> &amp;"}}) {
    presentation.intro_text = c.typed;
    const std::string page = BuildWebPages(presentation)[0].bytes;
    EXPECT_NE(page.find("color: 2B4F80\"><br>" + std::string(c.written) + "</td>\r\n"),
              std::string::npos)
        << c.typed;
  }
  // Cyrillic text has no Windows-1250 form, so building the pages fails.
  presentation.intro_text = "Привет";
  EXPECT_THROW(BuildWebPages(presentation), EConvertError);
}

TEST(WebPages, HeaderWithoutUsablePictureUsesTheHeaderColour) {
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.show_header = true;
  const std::string table =
      "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"#2B4F80\">";
  // An empty path, a missing file and a folder all count as no picture, leaving the header table
  // in the scheme's header colour.
  for (const char* path : {"", "/no/such/header.jpg", "/"}) {
    presentation.header_picture = path;
    EXPECT_FALSE(HeaderPictureUsed(presentation)) << path;
    const std::string page = BuildWebPages(presentation)[0].bytes;
    EXPECT_NE(page.find("\r\n" + table +
                        "\r\n<tr>\r\n<td height=\"110\" align=\"right\" "
                        "valign=\"bottom\" class=\"hdrtext\">\r\n</td>\r\n</tr>\r\n</table>\r\n"
                        "<!-- header text -->\r\n</td></tr>\r\n"),
              std::string::npos)
        << path;
  }
  test::TempDir dir;
  presentation.header_picture = WriteEmptyFile(dir, "top.png");
  presentation.show_header = false;
  EXPECT_FALSE(HeaderPictureUsed(presentation));
  // An existing picture counts only while the header is shown.
  presentation.show_header = true;
  EXPECT_TRUE(HeaderPictureUsed(presentation));
}

TEST(WebPages, FileNamesAreEscapedInAttributesAndTheScriptString) {
  test::TempDir dir;
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.page_type = wptSinglePage;
  presentation.show_header = true;
  presentation.header_picture = WriteEmptyFile(dir, "a&b\"c<d.png");
  presentation.picture_file_name = "k\\a\"m&e<r#a?50%.jpg";
  const auto files = BuildWebPages(presentation);
  const std::string& page = FileNamed(files, "index.html").bytes;
  // In attributes, &, " and < become entities.
  EXPECT_NE(page.find(" background=\"a&amp;b&quot;c&lt;d.png\">\r\n"), std::string::npos);
  // The picture's src also percent-encodes \, #, ? and % before the HTML escaping.
  EXPECT_NE(page.find(" src=\"k%5Ca&quot;m&amp;e&lt;r%23a%3F50%25.jpg\">\r\n"), std::string::npos);
  // In the script string, backslash and quote are escaped with a backslash and < becomes \x3C; the
  // other characters stay as they are.
  EXPECT_NE(BuildLkpJs(presentation)
                .bytes.find("\r\nvar ImgMainName = \"k\\\\a\\\"m&e\\x3Cr#a?50%.jpg\";\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace lkp
