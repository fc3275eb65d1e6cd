/*
 * Builds the presentation's files as lists of text lines and encodes each list into a TWebFile.
 * BuildWebPages makes one shared head, and AssemblePage puts the header, the optional intro text
 * and either the main or the history content into the same framed table. In the inline-frame
 * variant a frame page shows only the picture and reloads itself. BuildLkpJs places the slide-show
 * template between variables for the interval, the picture name and the picture size. File names
 * and script text pass through AddressAttribute or ScriptString, while the intro text and the
 * maker host go in as given.
 */
#include "console/webpresentation/lkpcon_wizwww_pages.h"

#include <cstdio>
#include <filesystem>

#include "base/tools.h"
#include "console/webpresentation/lkp_js_template.h"
#include "console/webpresentation/lkpcon_wizwww_values.h"
#include "console/webpresentation/ul_fz_du_colors.h"
#include "platform/string_list.h"
#include "platform/windows1250.h"

namespace lkp {

namespace {

using TLines = std::vector<std::string>;

// Adds the lines of more after the existing lines, keeping their order.
void Append(TLines& lines, const TLines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// A file name as a relative address inside a double-quoted attribute. Markup characters become
// references; "\" (which browsers take for "/"), "%", "#" and "?" are percent-encoded so that the
// browser asks for the file of that name.
std::string AddressAttribute(const std::string& name) {
  // For example, "a&b #1.jpg" becomes "a&amp;b %231.jpg"; other bytes, including non-ASCII ones,
  // pass through unchanged.
  std::string text;
  for (const char c : name) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '"':
        text += "&quot;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '\\':
        text += "%5C";
        break;
      case '%':
        text += "%25";
        break;
      case '#':
        text += "%23";
        break;
      case '?':
        text += "%3F";
        break;
      default:
        text += c;
    }
  }
  return text;
}

// A text inside a double-quoted script string.
std::string ScriptString(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // A backslash or double quote is preceded by a backslash, so it cannot end the string or start
    // an escape.
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (c == '<' || (c >= 0 && c < ' ')) {
      // Five bytes hold the four escape characters plus the terminating NUL.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string MakerAddress(const std::string& host) {
  return host.empty() ? std::string() : "http://" + host + "/";
}

std::string ReplaceLineBreaksByBlanks(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair is skipped over to its LF and becomes one blank, so "a\r\nb" gives "a b" while
    // "a\n\nb" gives "a  b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    result += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return result;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The head shared by the pages of one generation.
TLines BuildHead(const std::string& search_title, const std::string& description,
                 const std::string& keywords, const std::string& refresh_element,
                 const std::string& title, const std::string& maker_host) {
  const std::string maker = MakerAddress(maker_host);
  return {
      "<head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">",
      "<meta http-equiv=\"Content-Language\" content=\"cs\">",
      "<meta name=\"resource-type\" content=\"document\">",
      "<meta name=\"classification\" content=\"public\">",
      "<meta name=\"distribution\" content=\"global\">",
      "<meta name=\"robots\" content=\"all\">",
      "<meta name=\"searchtitle\" content=" + Quoted(search_title) + ">",
      "<meta name=\"description\" content=" + Quoted(description) + ">",
      "<meta name=\"keywords\" content=" + Quoted(keywords) + ">",
      "<meta name=\"author\" content=" + Quoted(maker) + ">",
      "<meta name=\"generator\" content=" + Quoted(maker) + ">",
      "<meta name=\"formatter\" content=" + Quoted(maker) + ">",
      "<meta name=\"copyright\" content=" + Quoted(maker) + ">",
      "",
      " " + refresh_element + " <title>" + title + "</title></head>",
  };
}

std::string RefreshElement(const TWebPresentation& presentation, const std::string& target) {
  // Whole seconds of the slide interval: refresh index 4 gives 120000 ms and so "120;URL=...", and
  // an unset index gives 60.
  const int seconds = WebRefreshIntervalMs(presentation.refresh) / 1000;
  return "<meta http-equiv=\"refresh\" content=\"" + std::to_string(seconds) + ";URL=" + target +
         "\">";
}

std::string HorizontalAlignment(const std::string& position) {
  // Any value other than "Vlevo" aligns right; the default style value "Vpravo" therefore gives
  // "right".
  return position == "Vlevo" ? "left" : "right";
}

std::string VerticalAlignment(const std::string& position) {
  // The default style value "Dole" gives "bottom"; any value other than the two known ones gives
  // "middle".
  if (position == "Nahoře") return "top";
  if (position == "Dole") return "bottom";
  return "middle";
}

TLines BuildHeader(const TWebPresentation& presentation) {
  // The marker comment is emitted in both cases, so every page contains it once.
  if (!presentation.show_header) return {"<!-- header text -->"};
  // The picture's file name is used as a relative address, which is why WritePages keeps it free
  // of clashes and the preview copy sits next to the pages; without a usable picture the scheme's
  // header colour fills the cell.
  const std::string attribute =
      HeaderPictureUsed(presentation)
          ? " background=" + Quoted(AddressAttribute(FileNameOf(presentation.header_picture)))
          : " bgcolor=\"#" + SchemeColor(presentation.scheme, fzcHeader) + "\"";
  return {
      "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"" + attribute + ">",
      "<tr>",
      "<td height=\"110\" align=\"" + HorizontalAlignment(StyleParam("header_textpos")) +
          "\" valign=\"" + VerticalAlignment(StyleParam("header_textvpos")) +
          "\" class=\"hdrtext\">",
      "</td>",
      "</tr>",
      "</table>",
      "<!-- header text -->",
  };
}

TLines BuildPictureBlock(const TWebPresentation& presentation, const std::string& alignment,
                         bool inline_frame, bool spacing) {
  // The picture width for the size index, for example "320" for index 0; the img tag gives only
  // the width.
  const std::string width = std::to_string(WebPictureWidth(presentation.picture_size));
  TLines lines = {
      "<table  align=\"" + alignment + "\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">",
      "<tr>",
      "<td>",
      "<table align=\"center\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">",
      "<tr><td align=\"center\">",
  };
  // The inline frame shows the frame page at the picture's exact size. Otherwise the picture is
  // addressed by the uploaded name as typed, folders included.
  if (inline_frame) {
    const std::string height = std::to_string(WebPictureHeight(presentation.picture_size));
    lines.push_back("<iframe src=\"" + std::string(kWebFramePage) + "\" width=\"" + width +
                    "\" height=\"" + height + "\" scrolling=\"no\" frameborder=\"no\">");
    lines.push_back("</iframe>");
  } else {
    // The frame page passes spacing as false, so its picture sits without a margin inside the
    // frame.
    const std::string space = spacing ? "5" : "0";
    lines.push_back("<img name=\"imgsect\"  width=\"" + width + "\" border=\"1\" hspace=\"" +
                    space + "\" vspace=\"" + space +
                    "\" src=" + Quoted(AddressAttribute(presentation.picture_file_name)) + ">");
  }
  Append(lines, {"</td></tr>", "</table>", "</td>", "</tr>", "</table>"});
  return lines;
}

TLines BuildVisitBookFrame(const TWebPresentation& presentation) {
  // Without a maker host there is no server to load the visit book from, so the column stays
  // empty.
  if (presentation.maker_host.empty()) return {};
  return {
      "<iframe src=\"http://" + presentation.maker_host + "/fotarum.php" +
          VisitBookQuery(presentation) +
          "\" width=\"220\" height=\"500\" scrolling=\"no\" frameborder=\"" +
          (presentation.visit_book_frame ? "yes" : "no") + "\">",
      "</iframe>",
  };
}

enum TPageKind { pkMain, pkHistory };

TLines BuildContent(const TWebPresentation& presentation, TPageKind kind) {
  const bool visit_book = presentation.visit_book;
  // The page height minus the 15-pixel spacer row above it: 600 - 15 = 585.
  const int content_height = std::stoi(StyleParam("page_height")) - 15;
  TLines lines = {
      "<!-- user content -->",
      "<td width=\"" + std::to_string(WebPageWidth(presentation.picture_size)) +
          "\" valign=\"top\" bgcolor=\"#" + SchemeColor(presentation.scheme, fzcContent) + "\">",
      "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">",
      "<tr><td height=\"15\" colspan=\"3\"></td></tr>",
      "<tr valign=\"top\" height=\"" + std::to_string(content_height) + "\">",
      std::string("<td width=\"") + (visit_book ? "30" : "15") + "\"></td>",
      "<td class=\"conttext\">",
      "<p align=\"justify\">",
  };
  // Only the main page loads the script, shows the picture and the visit book; the history page
  // keeps just the empty text cell.
  if (kind == pkMain) {
    Append(lines, {
                      "<font size=\"4\"><b><i>",
                      "</i></b></font>",
                      "<script src=\"" + std::string(kWebScriptFile) +
                          "\" type=\"text/javascript\"></script>",
                      "<br>",
                      "<br>",
                      "<br>",
                      "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">",
                      "<tr><td valign=\"top\">",
                  });
    // With a visit book the picture moves left to leave room for the 220-pixel visit-book column.
    Append(lines, BuildPictureBlock(presentation, visit_book ? "left" : "center",
                                    presentation.page_type == wptInlineFrame, true));
    if (visit_book) lines.push_back("</td><td width=\"20\">");
    lines.push_back("</td>");
    if (visit_book) {
      lines.push_back("<td style=\"font-size: 8pt;\" valign=\"top\" width=\"220\">");
      Append(lines, BuildVisitBookFrame(presentation));
      Append(lines, {"</td>", "<td width=\"10\" />"});
    }
    Append(lines, {"</tr>", "</table>"});
  }
  Append(lines, {"</p>", "</td>", "<td width=\"10\"></td>", "</tr>", "</table>"});
  // Only the main page gets the hidden preload block.
  if (kind == pkMain) {
    Append(lines, {"<br>", "<br>",
                   "<div id=\"divpreload\" style=\"visibility: hidden; position: absolute; top: "
                   "0px; left: 0px; \"></div>"});
  }
  Append(lines, {"</td>", "<!-- /user content -->"});
  return lines;
}

TLines AssemblePage(const TWebPresentation& presentation, const TLines& head, TPageKind kind) {
  // The scheme is checked by SchemeColor; a number outside 1..15 raises there before any page is
  // returned.
  const int scheme = presentation.scheme;
  const std::string page_color = SchemeColor(scheme, fzcPage);
  const std::string content_color = SchemeColor(scheme, fzcContent);
  TLines lines = {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", "<html>"};
  Append(lines, head);
  Append(lines, {
                    "<body bgcolor=\"#" + page_color + "\">",
                    "<div align=\"center\">",
                    "<table width=\"" + std::to_string(WebPageWidth(presentation.picture_size)) +
                        "\" border=\"1\" bordercolor=\"#" + SchemeColor(scheme, fzcBorder) +
                        "\" cellpadding=\"0\" cellspacing=\"0\">",
                    "<tr><td valign=\"top\">",
                    "<table border=\"0\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">",
                    "<tr>",
                    "<td width=\"100%\" bgcolor=\"#" + page_color + "\">",
                });
  Append(lines, BuildHeader(presentation));
  lines.push_back("</td></tr>");
  // The intro text is inserted as markup, with its line breaks turned into blanks.
  if (presentation.show_text) {
    Append(lines, {
                      "<tr>",
                      "<td width=\"100%\" bgcolor=\"#" + content_color + "\">",
                      "<table border=\"0\" width=\"100%\" cellpadding=\"0\" "
                      "cellspacing=\"0\"><tbody>",
                      "<td width=\"20\" />",
                      "<td style=\"text-align: justify; font-family: Arial; font-size: 8pt; "
                      "color: " +
                          SchemeColor(scheme, fzcText) + "\"><br>" +
                          ReplaceLineBreaksByBlanks(presentation.intro_text) + "</td>",
                      "<td width=\"20\" />",
                      "</tbody></table>",
                      "</td></tr>",
                  });
  }
  lines.push_back("<tr>");
  Append(lines, BuildContent(presentation, kind));
  Append(lines, {"</tr>", "</table>", "</td></tr>", "</table>", "</div>", "</body>", "</html>"});
  return lines;
}

TLines BuildFramePage(const TWebPresentation& presentation) {
  // The refresh target is the frame page itself, so only the picture inside the frame reloads, on
  // the same interval as the single-page variant.
  TLines lines = BuildHead("", "", "", RefreshElement(presentation, kWebFramePage), "",
                           presentation.maker_host);
  lines.push_back("<body bgcolor=\"" + SchemeColor(presentation.scheme, fzcContent) +
                  "\" style=\"margin: 0;\">");
  // No spacing here: the frame is already sized to the picture.
  Append(lines, BuildPictureBlock(presentation, "center", false, false));
  lines.push_back("</body></html>");
  return lines;
}

TWebFile EncodeFile(const std::string& name, const TLines& lines) {
  std::string text;
  // Every line, including the last, ends in CR LF before the whole text is converted to
  // Windows-1250 in one step.
  for (const auto& line : lines) text += line + "\r\n";
  return {name, Utf8ToWindows1250(text)};
}

}  // namespace

bool HeaderPictureUsed(const TWebPresentation& presentation) {
  std::error_code error;
  // A missing path, a folder or an error while checking all count as not used, because
  // is_regular_file with an error code returns false instead of throwing.
  return presentation.show_header && !presentation.header_picture.empty() &&
         std::filesystem::is_regular_file(presentation.header_picture, error);
}

std::string VisitBookQuery(const TWebPresentation& presentation) {
  // The password is converted to Windows-1250 before it is scrambled, and the scrambled text is
  // percent-encoded here as well as by AddUrlParam.
  const std::string scrambled = ScrambleText(Utf8ToWindows1250(presentation.visit_book_password));
  TStringList pairs;
  // The parameters keep this fixed order in the query.
  pairs.Add(AddUrlParam("fzsw", "15", true));
  pairs.Add(AddUrlParam("Fzuser", Utf8ToWindows1250(presentation.visit_book_user), true));
  pairs.Add(AddUrlParam("fzpbgc", SchemeColor(presentation.scheme, fzcVisitBook), true));
  pairs.Add(AddUrlParam("fzpvbrop", "2", true));
  pairs.Add(AddUrlParam("Fzpass", UrlEncode(scrambled), true));
  pairs.Add(AddUrlParam("fzpfcol", SchemeColor(presentation.scheme, fzcText), true));
  pairs.Add(
      AddUrlParam("fzpfhlcol", SchemeColor(presentation.scheme, fzcVisitBookHighlight), true));
  return BuildUrlQuery(pairs);
}

std::vector<TWebFile> BuildWebPages(const TWebPresentation& presentation) {
  // One head for both pages: in the single-page variant the history page, too, reloads into the
  // main page.
  const std::string refresh = presentation.page_type == wptSinglePage
                                  ? RefreshElement(presentation, kWebIndexPage)
                                  : std::string();
  const TLines head = BuildHead("TEST", "TEST", "TEST", refresh,
                                "Larkos Pro - webcam presentation tool", presentation.maker_host);
  // Main page first, then history page, which is the order WritePages writes and lists them in.
  std::vector<TWebFile> files = {
      EncodeFile(kWebIndexPage, AssemblePage(presentation, head, pkMain)),
      EncodeFile(kWebHistoryPage, AssemblePage(presentation, head, pkHistory)),
  };
  if (presentation.page_type == wptInlineFrame) {
    files.push_back(EncodeFile(kWebFramePage, BuildFramePage(presentation)));
  }
  return files;
}

TWebFile BuildLkpJs(const TWebPresentation& presentation) {
  TStringList script;
  // The template is split into lines so that the generated variables can go before and after it.
  script.SetText(std::string(kLkpJsTemplate));
  TLines lines = {
      "var SlideInterval = " + std::to_string(WebRefreshIntervalMs(presentation.refresh)) + ";",
      "var ImgMainName = \"" + ScriptString(presentation.picture_file_name) + "\";",
  };
  Append(lines, script.Items());
  // Height and width come after the template lines, from the same size index as the pages.
  lines.push_back("var ImgHeight = " + std::to_string(WebPictureHeight(presentation.picture_size)) +
                  ";");
  lines.push_back("var ImgWidth = " + std::to_string(WebPictureWidth(presentation.picture_size)) +
                  ";");
  return EncodeFile(kWebScriptFile, lines);
}

}  // namespace lkp
