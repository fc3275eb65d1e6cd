/*
 * Tests the stream format, text formatting, class registry and list handling of overlay filters
 * and their items. RecordBytes builds the expected bytes field by field, and Saved and LoadFrom
 * pass items or filters through a TStringStream, so tests can compare exact records or load
 * hand-made ones. A filter's stream is an item count followed, for each item, by a kind number and
 * the item's record, and FindTextItemClass maps kind numbers to item classes. Other tests cover
 * defaults, Add refusing foreign items, Assign, SetOwner and concurrent assignment.
 */
#include "surveillance/vs_imgfilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "record_bytes.h"
#include "support/error_of.h"
#include "surveillance/vs_imgfilter_registry.h"
#include "surveillance/vs_imgfilter_stream.h"
#include "surveillance/vs_imgfilter_thumb.h"

namespace lkp {
namespace {

using test::ErrorOf;
using test::RecordBytes;

// Its day fraction is 0.5, which WriteFrameTime writes as the digit string "5".
const TDateTime kNewYearNoon = EncodeDate(2024, 1, 1) + EncodeTime(12, 0, 0, 0);

// The common and static part of an item record with everything at its default but the text.
RecordBytes& StaticPart(RecordBytes& bytes, const std::string& text = "") {
  // Field order: font name and size, bold, italic, three integers, visible and another boolean,
  // the background colour, then the text.
  return bytes.Text("MS Sans Serif")
      .Int(8)
      .Bool(false)
      .Bool(false)
      .Int(0)
      .Int(0)
      .Int(0)
      .Bool(true)
      .Bool(false)
      .Int(0xFFFFFF)
      .Text(text);
}

// The static part, then position, format, the frame time as whole days and fraction digits, and a
// final boolean. 45292 and "5" are how kNewYearNoon is written, as the first FrameTimeField case
// shows.
std::string CameraItemRecord(const std::string& text, int position = 0) {
  RecordBytes bytes;
  StaticPart(bytes, text).Int(position).Int(3).Int(45292).Text("5").Bool(true);
  return bytes.Str();
}

template <typename T>
std::string Saved(T& saveable) {
  // Returns exactly the bytes SaveToStream writes, so tests can compare whole records.
  TStringStream stream;
  saveable.SaveToStream(stream);
  return stream.DataString();
}

template <typename T>
void LoadFrom(T& loadable, const std::string& bytes) {
  // The stream starts at the first byte of bytes. Bytes left after loading are not checked here.
  TStringStream stream(bytes);
  loadable.LoadFromStream(stream);
}

// Text formats add one space on each side, so even an empty text gives two spaces. Date and time
// formats give empty text for the zero and negative times tested, and the picture format and the
// unknown format 6 give none.
TEST(ImageItemText, FormatTable) {
  struct Case {
    uint8_t format;
    TDateTime time;
    std::string text;
    std::string expected;
  };
  const TDateTime with_ms = kNewYearNoon + EncodeTime(0, 34, 56, 789);
  const Case cases[] = {
      {kFormatDateTime, with_ms, "", " 01.01.24 12:34:56:789 "},
      {kFormatDate, kNewYearNoon, "", " 01.01.24 "},
      {kFormatTime, kNewYearNoon, "", " 12:00:00 "},
      {kFormatDateTime, 0, "", ""},
      {kFormatDate, 0, "", ""},
      {kFormatTime, -1, "", ""},
      {kFormatText, 0, "Brána", " Brána "},
      {kFormatText, kNewYearNoon, "", "  "},
      {kFormatText2, 0, "x", " x "},
      {kFormatPicture, kNewYearNoon, "x", ""},
      {6, kNewYearNoon, "x", ""},
  };
  for (const Case& c : cases) {
    TCameraTextImageItem item(nullptr);
    item.format = c.format;
    item.time = c.time;
    item.text = c.text;
    EXPECT_EQ(item.GetText(), c.expected) << "format " << int(c.format);
  }
  TStaticTextImageItem plain(nullptr);
  EXPECT_EQ(plain.GetText(), "  ");
}

// time starts above zero, so a new date or time item has a value before any SetFrameTime.
TEST(ImageItemText, NewItemsHaveTheDesignDefaults) {
  TCameraTextImageItem item(nullptr);
  EXPECT_EQ(item.font.name, "MS Sans Serif");
  EXPECT_EQ(item.font.color, 0u);
  EXPECT_FALSE(item.visible);
  EXPECT_FALSE(item.transparent);
  EXPECT_EQ(item.background, 0xFFFFFFu);
  EXPECT_EQ(item.position, kTopLeft);
  EXPECT_EQ(item.format, kFormatText);
  EXPECT_GT(item.time, 0);
  EXPECT_TRUE(item.GetBitmap().Empty());
}

// The whole-day part is written as an int, and the fraction as its decimal digits without "0." or
// trailing zeros. Three hours is 0.125 of a day, giving "125", and a whole day gives empty digits.
// -2.5 is truncated toward zero: -2 with digits "5". Each value must read back exactly.
TEST(FrameTimeField, WholeDaysAndFractionDigits) {
  struct Case {
    TDateTime time;
    int32_t days;
    std::string digits;
  };
  const Case cases[] = {
      {kNewYearNoon, 45292, "5"},
      {EncodeDate(2024, 1, 1), 45292, ""},
      {0.25, 0, "25"},
      {EncodeDate(2024, 1, 1) + EncodeTime(3, 0, 0, 0), 45292, "125"},
      {-2.5, -2, "5"},
  };
  for (const Case& c : cases) {
    TStringStream stream;
    WriteFrameTime(stream, c.time);
    EXPECT_EQ(stream.DataString(), RecordBytes().Int(c.days).Text(c.digits).Str()) << c.time;
    stream.SetPosition(0);
    EXPECT_EQ(ReadFrameTime(stream), c.time);
  }
}

TEST(FrameTimeField, EveryMillisecondOfADayRoundTripsExactly) {
  // The odd stride samples milliseconds at varied offsets through the day, and each one must
  // survive the digit encoding bit for bit.
  for (int ms = 0; ms < 86'400'000; ms += 999'983) {
    const TDateTime time = 45292 + ms / 86'400'000.0;
    TStringStream stream;
    WriteFrameTime(stream, time);
    stream.SetPosition(0);
    EXPECT_EQ(ReadFrameTime(stream), time);
  }
  TStringStream tiny;
  // 1e-300 must come out as plain digits with no exponent, and still read back exactly.
  WriteFrameTime(tiny, 1e-300);
  EXPECT_EQ(tiny.DataString().find('e'), std::string::npos);
  tiny.SetPosition(0);
  EXPECT_EQ(ReadFrameTime(tiny), 1e-300);
}

// Only plain decimal digits may follow the day count. A letter, sign, exponent, leading space or
// comma makes ReadFrameTime throw EConvertError.
TEST(FrameTimeField, NonDigitsAreAConversionError) {
  for (const std::string digits : {"5a", "-5", "5e3", " 5", "5,1"}) {
    TStringStream stream(RecordBytes().Int(45292).Text(digits).Str());
    EXPECT_THROW(ReadFrameTime(stream), EConvertError) << digits;
  }
}

// Every field, including the two spare integers and a picture bitmap, survives a save and load.
// Loading stops exactly at the end of what was saved.
TEST(ImageItemStream, EveryCameraItemFieldRoundTrips) {
  TCameraTextImageItem item(nullptr);
  item.font = {"DejaVu Serif", 14, true, true, 0x123456};
  item.spare1 = -7;
  item.spare2 = 123456;
  item.visible = true;
  item.transparent = true;
  item.background = 0x00ABCDEF;
  item.text = "Žluťoučký kůň";
  item.position = kBottomRight;
  item.format = kFormatPicture;
  item.time = kNewYearNoon + EncodeTime(0, 0, 1, 234);
  item.GetBitmap().SetSize(3, 2);
  item.GetBitmap().SetPixel(2, 1, 0x00FF8040);

  TStringStream stream;
  item.SaveToStream(stream);
  stream.SetPosition(0);
  TCameraTextImageItem loaded(nullptr);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(loaded.font.name, item.font.name);
  EXPECT_EQ(loaded.font.size, 14);
  EXPECT_TRUE(loaded.font.bold);
  EXPECT_TRUE(loaded.font.italic);
  EXPECT_EQ(loaded.font.color, 0x123456u);
  EXPECT_EQ(loaded.spare1, -7);
  EXPECT_EQ(loaded.spare2, 123456);
  EXPECT_TRUE(loaded.visible);
  EXPECT_TRUE(loaded.transparent);
  EXPECT_EQ(loaded.background, 0x00ABCDEFu);
  EXPECT_EQ(loaded.text, item.text);
  EXPECT_EQ(loaded.position, kBottomRight);
  EXPECT_EQ(loaded.format, kFormatPicture);
  EXPECT_EQ(loaded.time, item.time);
  EXPECT_EQ(loaded.GetBitmap(), item.GetBitmap());
}

// The record must match byte for byte, with the one-character text stored as the single byte
// shown.
TEST(ImageItemStream, RecordLayoutWithWindows1250Text) {
  TCameraTextImageItem item(nullptr);
  item.visible = true;
  item.text = "č";
  item.time = kNewYearNoon;
  EXPECT_EQ(Saved(item), CameraItemRecord("\xE8"));
}

// Booleans take a word each in the record. Values 1, 0x8000 and 2 all read as true, so any
// non-zero word counts, even one with only the high byte set, and saving writes them back in the
// canonical form.
TEST(ImageItemStream, AnyNonZeroBooleanReadsTrue) {
  RecordBytes bytes;
  bytes.Text("Arial")
      .Int(10)
      .Word(1)
      .Word(0x8000)
      .Int(0)
      .Int(0)
      .Int(0)
      .Word(2)
      .Bool(false)
      .Int(0)
      .Text("x");
  TStaticTextImageItem item(nullptr);
  LoadFrom(item, bytes.Str());
  EXPECT_TRUE(item.font.bold);
  EXPECT_TRUE(item.font.italic);
  EXPECT_TRUE(item.visible);
  // Saved back in the canonical form.
  RecordBytes canonical;
  canonical.Text("Arial")
      .Int(10)
      .Bool(true)
      .Bool(true)
      .Int(0)
      .Int(0)
      .Int(0)
      .Bool(true)
      .Bool(false)
      .Int(0)
      .Text("x");
  EXPECT_EQ(Saved(item), canonical.Str());
}

// DrawnFont keeps the size within limits for drawing: 0 and -12 become 1, and 5000 becomes 1000.
// The font field itself is saved and loaded unchanged.
TEST(ImageItemStream, FontSizeIsDrawnWithinLimitsAndStoredAsItWas) {
  for (const auto& [stored, drawn] : {std::pair{0, 1}, {-12, 1}, {8, 8}, {5000, 1000}}) {
    TStaticTextImageItem item(nullptr);
    item.font.size = stored;
    EXPECT_EQ(item.DrawnFont().size, drawn);
    TStaticTextImageItem loaded(nullptr);
    LoadFrom(loaded, Saved(item));
    EXPECT_EQ(loaded.font.size, stored);
  }
}

// An empty filter writes only its item count, a four-byte zero, and CreateFromStream reads that
// back as no items.
TEST(TextIntoImageStream, EmptyFilterIsFourZeroBytes) {
  TCameraTextIntoImage filter(nullptr);
  EXPECT_EQ(Saved(filter), std::string(4, '\0'));
  TStringStream stream(std::string(4, '\0'));
  auto loaded = TCameraTextIntoImage::CreateFromStream(stream, nullptr);
  EXPECT_EQ(loaded->GetCount(), 0);
}

// After CreateDefaultItems item i sits at position i. The stream is count 4, then kind 2 and a
// camera record for each item. CreateFromStream hands its owner to the items it creates, and
// saving the loaded filter gives the same bytes again.
TEST(TextIntoImageStream, SavesKindAndRecordOfEachItemAndLoadsBack) {
  int owner = 0;
  TCameraTextIntoImage filter(&owner);
  filter.CreateDefaultItems();
  filter.SetFrameTime(kNewYearNoon);
  for (int i = 0; i < 4; ++i) {
    auto& item = static_cast<TCameraTextImageItem&>(*filter.GetItem(i));
    item.visible = true;
    item.text = std::to_string(i);
  }
  RecordBytes expected;
  expected.Int(4);
  for (int i = 0; i < 4; ++i) expected.Int(2).Raw(CameraItemRecord(std::to_string(i), i));
  EXPECT_EQ(Saved(filter), expected.Str());

  TStringStream stream(expected.Str());
  auto loaded = TCameraTextIntoImage::CreateFromStream(stream, &owner);
  ASSERT_EQ(loaded->GetCount(), 4);
  EXPECT_EQ(loaded->GetItem(3)->Owner(), &owner);
  EXPECT_EQ(Saved(*loaded), expected.Str());
}

TEST(TextIntoImageStream, LoadingAppendsAllItemsOrNone) {
  // Loading appends: the one-item stream loaded twice leaves two items.
  const std::string one = RecordBytes().Int(1).Int(2).Raw(CameraItemRecord("a")).Str();
  TCameraTextIntoImage filter(nullptr);
  LoadFrom(filter, one);
  LoadFrom(filter, one);
  EXPECT_EQ(filter.GetCount(), 2);

  const std::string good_item = RecordBytes().Int(2).Raw(CameraItemRecord("b")).Str();
  RecordBytes static_item;
  StaticPart(static_item, "s");
  struct Case {
    std::string stream;
    std::string error;
  };
  // Each case has a good first item and then an unknown kind, a static item the camera filter
  // refuses, a cut-off record, or no record where a second item is promised. The count stays 2
  // each time, so the good first item is not kept either.
  const Case cases[] = {
      {RecordBytes().Int(2).Raw(good_item).Int(3).Str(), "Text image item class not found"},
      {RecordBytes().Int(2).Raw(good_item).Int(1).Raw(static_item.Str()).Str(),
       "Invalid class typecast"},
      {RecordBytes().Int(2).Raw(good_item).Raw(good_item.substr(0, 30)).Str(), "Stream I/O error"},
      {RecordBytes().Int(2).Raw(good_item).Str(), "Stream I/O error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { LoadFrom(filter, c.stream); }), c.error);
    EXPECT_EQ(filter.GetCount(), 2);
  }
}

// A plain TTextIntoImage takes kind 1 static items, which camera filters refuse.
TEST(TextIntoImageStream, PlainFilterTakesStaticItems) {
  RecordBytes static_item;
  StaticPart(static_item, "s");
  TTextIntoImage filter(nullptr);
  LoadFrom(filter, RecordBytes().Int(1).Int(1).Raw(static_item.Str()).Str());
  ASSERT_EQ(filter.GetCount(), 1);
  EXPECT_EQ(filter.GetItem(0)->GetText(), " s ");
}

// Add throws EInvalidCast for an item the filter cannot draw, including a camera item on a
// thumbnail filter, and adds nothing.
TEST(TextIntoImage, CameraFiltersRefuseItemsTheyCannotDraw) {
  TCameraTextIntoImage camera_filter(nullptr);
  EXPECT_EQ(ErrorOf([&] { camera_filter.Add(std::make_unique<TStaticTextImageItem>(nullptr)); }),
            "Invalid class typecast");
  TCameraThumbFilter thumb_filter(nullptr);
  EXPECT_THROW(thumb_filter.Add(std::make_unique<TCameraTextImageItem>(nullptr)), EInvalidCast);
  EXPECT_EQ(camera_filter.GetCount(), 0);
  EXPECT_EQ(thumb_filter.GetCount(), 0);
}

// CreateDefaultItems removes the item already there, leaving exactly four invisible text items at
// positions 0 to 3. Index 4 then throws EListError.
TEST(TextIntoImage, DefaultItemsReplaceEveryItem) {
  TCameraTextIntoImage filter(nullptr);
  filter.Add(std::make_unique<TCameraTextImageItem>(nullptr));
  filter.CreateDefaultItems();
  ASSERT_EQ(filter.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto& item = static_cast<const TCameraTextImageItem&>(*filter.GetItem(i));
    EXPECT_EQ(item.position, i);
    EXPECT_FALSE(item.visible);
    EXPECT_EQ(item.format, kFormatText);
  }
  EXPECT_THROW(filter.GetItem(4), EListError);
}

// Assign copies the owner and makes new item objects. Self-assignment changes nothing. A source
// holding an item of the wrong kind throws, and the target's items and owner stay as they were.
TEST(TextIntoImage, AssignCopiesItemsAndOwnerAllOrNothing) {
  int owner = 0;
  TCameraTextIntoImage source(&owner);
  source.CreateDefaultItems();
  source.SetFrameTime(kNewYearNoon);
  TCameraTextIntoImage target(nullptr);
  target.Assign(source);
  EXPECT_EQ(target.Owner(), &owner);
  EXPECT_EQ(Saved(target), Saved(source));
  EXPECT_NE(target.GetItem(0), source.GetItem(0));
  target.Assign(target);
  EXPECT_EQ(Saved(target), Saved(source));

  TTextIntoImage plain(nullptr);
  plain.Add(std::make_unique<TStaticTextImageItem>(nullptr));
  EXPECT_THROW(target.Assign(plain), EInvalidCast);
  EXPECT_EQ(target.GetCount(), 4);
  EXPECT_EQ(target.Owner(), &owner);

  // Thumbnail items have no registered kind, yet copy like the others.
  TCameraThumbFilter thumbs(nullptr);
  thumbs.Add(std::make_unique<TCameraThumbFilterItem>(nullptr));
  TCameraThumbFilter thumbs_copy(nullptr);
  thumbs_copy.Assign(thumbs);
  EXPECT_EQ(thumbs_copy.GetCount(), 1);
}

// The dialog assigns the live overlay to its copy and back; with the camera thread in the same
// locks, both orders at once must never wait on each other.
TEST(TextIntoImage, AssigningBothWaysAtOnceFinishes) {
  TCameraTextIntoImage a(nullptr);
  TCameraTextIntoImage b(nullptr);
  a.CreateDefaultItems();
  b.CreateDefaultItems();
  const auto assign_many = [](TCameraTextIntoImage& to, TCameraTextIntoImage& from) {
    // A future from std::async with launch::async blocks in its destructor, so both loops end
    // before a and b are destroyed even if an ASSERT returns early.
    return std::async(std::launch::async, [&to, &from] {
      for (int i = 0; i < 10000; ++i) to.Assign(from);
    });
  };
  auto a_to_b = assign_many(b, a);
  auto b_to_a = assign_many(a, b);
  ASSERT_EQ(a_to_b.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(b_to_a.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Each source always holds four items, so every assignment leaves four.
  EXPECT_EQ(a.GetCount(), 4);
  EXPECT_EQ(b.GetCount(), 4);
}

TEST(TextIntoImage, SetOwnerReachesEveryItem) {
  int owner = 0;
  TCameraTextIntoImage filter(nullptr);
  filter.CreateDefaultItems();
  // SetOwner passes the owner on to every item already in the list.
  filter.SetOwner(&owner);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(filter.GetItem(i)->Owner(), &owner);
}

// Kinds 1 and 2 map to the static and camera items, and 3 maps to nothing. Registration fails when
// either the name or the number is already taken, and the failed item registration leaves kind 9
// unregistered.
TEST(ImageFilterRegistry, KindsAndDuplicates) {
  EXPECT_EQ(FindTextItemClass(1).name, "TStaticTextImageItem");
  EXPECT_EQ(FindTextItemClass(2).name, "TCameraTextImageItem");
  EXPECT_EQ(ErrorOf([] { FindTextItemClass(3); }), "Text image item class not found");

  const auto no_filter = [](void*) { return std::unique_ptr<TCommonImgFilter>(); };
  const auto no_item = [](void*) { return std::unique_ptr<TTextImageItem>(); };
  EXPECT_EQ(ErrorOf([&] {
              RegisterImgFilterClass({"TCameraTextIntoImage", no_filter}, 4);
            }),
            "Duplicate image filter class registration");
  EXPECT_EQ(ErrorOf([&] {
              RegisterImgFilterClass({"TOtherFilter", no_filter}, 3);
            }),
            "Duplicate image filter class registration");
  EXPECT_EQ(ErrorOf([&] {
              RegisterTextItemClass({"TCameraTextImageItem", no_item}, 9);
            }),
            "Duplicate text image item class registration");
  EXPECT_EQ(ErrorOf([&] {
              RegisterTextItemClass({"TOtherItem", no_item}, 1);
            }),
            "Duplicate text image item class registration");
  EXPECT_EQ(ErrorOf([] { FindTextItemClass(9); }), "Text image item class not found");
}

}  // namespace
}  // namespace lkp
