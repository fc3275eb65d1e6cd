// The report request both programs send: field order, encoding and the optional description.

#include <gtest/gtest.h>

#include "base/report_request.h"
#include "platform/date_time.h"
#include "platform/system_info.h"

namespace lkp {
namespace {

// A fixed sample whose fields produce the exact query checked below; sent_at is written as
// zero-padded digits ending in three millisecond digits.
TReportRequest Sample() {
  TReportRequest request;
  request.computer_name = "shop-pc";
  request.sent_at = EncodeDateTime({2024, 3, 9, 7, 5, 4, 32});
  request.message = "Access violation at 0.1";
  request.program = ReportProgramText("Larkos Pro Server", "2.1.0.7");
  return request;
}

// fzsw=11 leads and the fields follow in a fixed order; blanks, '-' and '.' are all
// percent-encoded, as %20, %2D and %2E.
TEST(ReportRequest, FieldsInOrderWithBlanksAndPointsEncoded) {
  EXPECT_EQ(BuildReportQuery(Sample()),
            "?fzsw=11&fzpstid=shop%2Dpc&fzptdt=20240309070504032"
            "&fzpemg=Access%20violation%20at%200%2E1&fzver=Larkos%20Pro%20Server%202%2E1%2E0%2E7");
}

// Text is converted to Windows-1250 before encoding, so č and ř become the single bytes %E8 and
// %F8. A character with no Windows-1250 form becomes '?', encoded %3F.
TEST(ReportRequest, TextTravelsInWindows1250) {
  TReportRequest request = Sample();
  request.computer_name = "Pokladna-č1";
  request.message = "Chyba při čtení 密";
  const std::string query = BuildReportQuery(request);
  EXPECT_NE(query.find("fzpstid=Pokladna%2D%E81&"), std::string::npos) << query;
  EXPECT_NE(query.find("fzpemg=Chyba%20p%F8i%20%E8ten%ED%20%3F&"), std::string::npos) << query;
}

// An empty message still yields fzpemg= with no value, and the description is appended last as
// fzcdesc, with its commas encoded %2C.
TEST(ReportRequest, ConsoleDescriptionComesLastAndEmptyFieldsStay) {
  TReportRequest request = Sample();
  request.message.clear();
  request.description = "0,,x";
  const std::string query = BuildReportQuery(request);
  EXPECT_NE(query.find("&fzpemg=&fzver="), std::string::npos) << query;
  EXPECT_TRUE(query.ends_with("&fzcdesc=0%2C%2Cx")) << query;
}

// With empty_elements set, an empty message leaves a bare & where its field would be, and an empty
// description leaves a trailing &. Filled fields are written normally.
TEST(ReportRequest, ConsoleReportKeepsMissingFieldsAsEmptyElements) {
  TReportRequest request = Sample();
  request.empty_elements = true;
  request.message.clear();
  request.description = "";
  const std::string query = BuildReportQuery(request);
  EXPECT_NE(query.find("&fzptdt=20240309070504032&&fzver="), std::string::npos) << query;
  EXPECT_TRUE(query.ends_with("%2E7&")) << query;
  request.message = "x";
  request.description = "0";
  EXPECT_TRUE(BuildReportQuery(request).ends_with(
      "&fzpemg=x&fzver=Larkos%20Pro%20Server%202%2E1%2E0%2E7&fzcdesc=0"));
}

TEST(ReportRequest, UrlNamesTheScriptOnTheHost) {
  EXPECT_TRUE(ReportUrl("127.0.0.1:8080", Sample())
                  .starts_with("http://127.0.0.1:8080/fotarum.php?fzsw=11&"));
  EXPECT_EQ(ReportProgramText("Larkos Pro Server", ""), "Larkos Pro Server ");
  EXPECT_FALSE(GetComputerNameText().empty());
}

}  // namespace
}  // namespace lkp
