/*
 * Tests the dialog that edits the four-corner text and picture overlay drawn on camera frames.
 * Each test builds a TCameraTextIntoImage and opens the dialog through EditTextIntoImage, with a
 * handler registered beforehand for the modal dialog. Inside that handler it drives the lists and
 * buttons, then checks the result code, the bytes the dialog's store callback wrote to the
 * registry, and the live overlay itself. The store callback is the fixture's StoreBytes, which
 * counts calls and can be made to throw. CornerPictureTest adds picture files, made with ffmpeg or
 * written by hand, to see what the picture chooser accepts and refuses.
 */
#include "console/dialogs/lkpcon_fm_textintoimg.h"

#include <gtest/gtest.h>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/imgtools.h"
#include "base/kv_lang_manager.h"
#include "base/tiny_tiff.h"
#include "platform/controls.h"
#include "platform/date_time.h"
#include "platform/registry.h"
#include "platform/streams.h"
#include "platform/window_snapshot.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

using test::TempDir;
using test::WhenModalIs;
namespace fs = std::filesystem;

// Registry key the fixture opens, creating it when missing; kOverlayValue under it holds the
// stored overlay bytes.
constexpr const char* kSettingsKey = "\\software\\Ostrevik-cz\\Lkpcon\\";
constexpr const char* kOverlayValue = "RK_LKPCON_IF";
// The camera picture's colour; any pixel that differs from it was drawn by the overlay.
constexpr TColor kFrameColor = RGB(40, 80, 120);
// Both tables are indexed by corner 0..3, the same number the dialog's corner methods take.
const char* const kListNames[] = {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4"};
const char* const kTextButtons[] = {"SpeedButton13", "SpeedButton15", "SpeedButton14",
                                    "SpeedButton16"};

// What the tests compare of an item.
struct TItemFields {
  int position;
  bool visible;
  int format;
  std::string text;
  bool operator==(const TItemFields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TItemFields& item) {
  return out << "{" << item.position << ", " << item.visible << ", " << item.format << ", \""
             << item.text << "\"}";
}

// Serializes the overlay as it is stored, so two overlays can be compared by their bytes.
std::vector<uint8_t> BytesOf(TCameraTextIntoImage& overlay) {
  TMemoryStream stream;
  overlay.SaveToStream(stream);
  return {stream.Memory(), stream.Memory() + stream.Size()};
}

std::unique_ptr<TCameraTextIntoImage> OverlayOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  // The position goes back to 0 after writing so that reading starts at the first byte.
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return TCameraTextIntoImage::CreateFromStream(stream, nullptr);
}

std::vector<TItemFields> FieldsOf(TCameraTextIntoImage& overlay) {
  std::vector<TItemFields> fields;
  for (int i = 0; i < overlay.GetCount(); ++i) {
    const auto& item = ItemAs<TCameraTextImageItem>(*overlay.GetItem(i));
    fields.push_back({item.position, item.visible, item.format, item.text});
  }
  return fields;
}

TCameraTextImageItem& AddItem(TCameraTextIntoImage& overlay, const TItemFields& fields) {
  // Position and format are narrowed to uint8_t. The returned reference stays valid after Add,
  // because moving the unique_ptr does not move the item itself.
  auto item = std::make_unique<TCameraTextImageItem>(nullptr);
  item->position = static_cast<uint8_t>(fields.position);
  item->visible = fields.visible;
  item->format = static_cast<uint8_t>(fields.format);
  item->text = fields.text;
  TCameraTextImageItem& added = *item;
  overlay.Add(std::move(item));
  return added;
}

TBitmap Filled(int width, int height, TColor color) {
  TBitmap bitmap(width, height);
  bitmap.Fill(color);
  return bitmap;
}

QComboBox& List(QWidget& dialog, int corner) {
  return *dialog.findChild<QComboBox*>(kListNames[corner]);
}

bool TextButtonShown(QWidget& dialog, int corner) {
  return dialog.findChild<QToolButton*>(kTextButtons[corner])->isVisibleTo(&dialog);
}

// Chooses a list entry as the user does.
void Pick(Tfm_lkpcon_textintoimg& dialog, int corner, int index) {
  List(dialog, corner).setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, the signal a user's choice raises, so it is
  // emitted by hand.
  emit List(dialog, corner).activated(index);
}

void Apply(QWidget& dialog) {
  dialog.findChild<QToolButton*>("ToolButton1")->click();
}

void Cancel(QWidget& dialog) {
  dialog.findChild<QToolButton*>("ToolButton2")->click();
}

// The error box's text, answered; registered before the action that shows it.
void ExpectErrorBox(QString& text) {
  WhenModalIs<QMessageBox>([&text](QMessageBox& box) {
    text = box.text();
    // Accepting closes the box, so the action that opened it can return.
    box.accept();
  });
}

class TextIntoImageDialogTest : public ::testing::Test {
 protected:
  // Opening with creation makes Stored() read from an existing key even before anything is stored.
  TextIntoImageDialogTest() { registry_.OpenKey(kSettingsKey, true); }

  void StoreBytes(std::span<const uint8_t> bytes) {
    // Counted before the failure check, so a failing store still counts as one attempt; with
    // store_fails_ it throws before writing anything.
    ++stores_;
    if (store_fails_) throw ERegistryException("Failed to set data for 'RK_LKPCON_IF'");
    registry_.WriteBinary(kOverlayValue, bytes);
  }

  std::vector<uint8_t> Stored() const {
    // A missing value reads as an empty byte vector.
    return registry_.ReadBinary(kOverlayValue).value_or(std::vector<uint8_t>{});
  }

  // Runs the dialog on `overlay`, with `action` inside it.
  int Edit(TCameraTextIntoImage& overlay,
           std::function<void(Tfm_lkpcon_textintoimg& dialog)> action) {
    // Registered first, because EditTextIntoImage shows the dialog modally and returns only after
    // the action has closed it.
    WhenModalIs<Tfm_lkpcon_textintoimg>(std::move(action));
    return dialog_.EditTextIntoImage(overlay, picture_);
  }

  // Picks `file` in the file dialog the text/picture button of `corner` opens (a cancel when
  // empty).
  void ChoosePicture(Tfm_lkpcon_textintoimg& dialog, int corner, const std::string& file) {
    // An empty file name makes the handler reject the file dialog, as a user's cancel would.
    WhenModalIs<QFileDialog>([file](QFileDialog& files) {
      if (file.empty()) {
        files.reject();
        return;
      }
      // Typed as a user would: selecting depends on the asynchronous listing.
      const fs::path path(file);
      files.setDirectory(ToQString(path.parent_path().string()));
      files.findChild<QLineEdit*>("fileNameEdit")->setText(ToQString(path.filename().string()));
      static_cast<QDialog&>(files).accept();
    });
    // SpeedButton13Click opens the text input or the file chooser for the corner, depending on its
    // list entry.
    dialog.SpeedButton13Click(corner);
  }

  test::XdgSandbox sandbox_;
  TRegistry registry_;
  int stores_ = 0;
  bool store_fails_ = false;
  // A solid picture passed to every edit; a test may replace it before opening the dialog.
  TBitmap picture_ = Filled(320, 240, kFrameColor);
  // Declared last, so the registry and counters it writes through already exist when it is built.
  Tfm_lkpcon_textintoimg dialog_{[this](std::span<const uint8_t> bytes) { StoreBytes(bytes); }};
};

TEST_F(TextIntoImageDialogTest, OpensOnTheStoredItemsAndApplyStoresEveryCorner) {
  struct Case {
    const char* name;
    std::vector<TItemFields> stored;
    std::vector<int> lists;  // corners 0..3
    std::vector<TItemFields> applied;
  };
  // A visible item shows list entry format + 1, so text (format 3) shows 4 and picture (format 4)
  // shows 5; a hidden or missing item shows 0, and format 5 has no entry, shown as -1. Apply keeps
  // every stored item in order, including a second item for a corner and one outside 0..3. It then
  // appends a hidden empty text item, format 3, for each corner that had none, in corner order.
  const Case cases[] = {
      {"four items",
       {{0, true, 3, "Text"}, {1, false, 3, "Hidden"}, {2, true, 4, ""}, {3, true, 1, ""}},
       {4, 0, 5, 2},
       {{0, true, 3, "Text"}, {1, false, 3, "Hidden"}, {2, true, 4, ""}, {3, true, 1, ""}}},
      {"count 0",
       {},
       {0, 0, 0, 0},
       {{0, false, 3, ""}, {1, false, 3, ""}, {2, false, 3, ""}, {3, false, 3, ""}}},
      {"only positions 3 and 1",
       {{3, true, 2, ""}, {1, true, 3, "vlevo"}},
       {0, 4, 0, 3},
       {{3, true, 2, ""}, {1, true, 3, "vlevo"}, {0, false, 3, ""}, {2, false, 3, ""}}},
      {"two items for one corner, one outside the corners",
       {{0, true, 3, "first"}, {0, true, 1, "second"}, {7, true, 3, "outside"}},
       {4, 0, 0, 0},
       {{0, true, 3, "first"},
        {0, true, 1, "second"},
        {7, true, 3, "outside"},
        {1, false, 3, ""},
        {2, false, 3, ""},
        {3, false, 3, ""}}},
      {"format 5",
       {{0, false, 3, ""}, {1, false, 3, ""}, {2, true, 5, "x"}, {3, false, 3, ""}},
       {0, 0, -1, 0},
       {{0, false, 3, ""}, {1, false, 3, ""}, {2, true, 5, "x"}, {3, false, 3, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCameraTextIntoImage stored(nullptr);
    for (const TItemFields& fields : c.stored) {
      TCameraTextImageItem& item = AddItem(stored, fields);
      // Picture items get a small bitmap so that their stored bytes carry one.
      if (fields.format == kFormatPicture) item.GetBitmap() = Filled(4, 4, RGB(255, 0, 0));
    }
    registry_.WriteBinary(kOverlayValue, BytesOf(stored));
    // The live overlay is read back from the registry, as it would be loaded.
    auto live = OverlayOf(Stored());

    const int result = Edit(*live, [&c](Tfm_lkpcon_textintoimg& dialog) {
      for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        EXPECT_EQ(List(dialog, corner).currentIndex(), c.lists[corner]);
        const int index = c.lists[corner];
        // The text/picture button is shown only for the text (4) and picture (5) entries.
        EXPECT_EQ(TextButtonShown(dialog, corner), index == 4 || index == 5);
      }
      Apply(dialog);
    });
    EXPECT_EQ(result, mrOk);
    // The stored bytes and the live overlay end with the same items.
    EXPECT_EQ(FieldsOf(*OverlayOf(Stored())), c.applied);
    EXPECT_EQ(FieldsOf(*live), c.applied);
  }
}

TEST_F(TextIntoImageDialogTest, ApplyStoresTheEditedItemsAndTheLiveOverlayDrawsThemAtOnce) {
  TempDir dir;
  const TBitmap corner_picture = [] {
    TBitmap bitmap = Filled(24, 16, RGB(0, 200, 0));
    bitmap.SetPixel(0, 15, RGB(255, 0, 255));  // the bottom-left pixel: the transparent colour
    return bitmap;
  }();
  corner_picture.SaveToFile(dir.File("logo.bmp"));
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();

  Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
    // Corner 0 becomes text, corner 1 takes entry 1 (the loaded item is date and time), and corner
    // 3 becomes a picture; corner 2 keeps its default, which loads as hidden.
    Pick(dialog, 0, 4);
    WhenModalIs<QInputDialog>([](QInputDialog& input) {
      EXPECT_EQ(input.windowTitle(), QString::fromUtf8("Nový text"));
      EXPECT_EQ(input.labelText(), QString::fromUtf8("Zadejte nový text do obrázku"));
      input.setTextValue(QString::fromUtf8("Vchod č. 1 – žlutý"));
      input.accept();
    });
    dialog.SpeedButton13Click(0);
    // The font dialog is found by object name. Its FontColor button opens a colour dialog, so that
    // handler is registered before the click.
    WhenModalIs<QDialog>([](QDialog& fonts) {
      ASSERT_EQ(fonts.objectName(), "FontDialog");
      QFont font("DejaVu Serif");
      font.setPointSize(14);
      font.setBold(true);
      font.setItalic(true);
      font.setStyleName("Bold Italic");  // the list entry a user picks, in any language
      fonts.findChild<QFontDialog*>("FontChooser")->setCurrentFont(font);
      WhenModalIs<QColorDialog>([](QColorDialog& colors) {
        colors.setCurrentColor(QColor(255, 255, 0));
        colors.accept();
      });
      fonts.findChild<QPushButton*>("FontColor")->click();
      fonts.accept();
    });
    // FontButtonClick edits corner 0's font; ColorButtonClick below sets its background colour.
    dialog.FontButtonClick(0);
    WhenModalIs<QColorDialog>([](QColorDialog& colors) {
      colors.setCurrentColor(QColor(0, 0, 255));
      colors.accept();
    });
    dialog.ColorButtonClick(0);

    Pick(dialog, 1, 1);
    // BitBtn5 on corner 1 makes its background transparent, as the loaded item shows.
    dialog.BitBtn5Click(1);

    Pick(dialog, 3, 5);
    // Loading the picture turns transparency on and takes its bottom-left pixel, magenta here, as
    // the transparent colour.
    ChoosePicture(dialog, 3, dir.File("logo.bmp"));
    Apply(dialog);
  });

  const std::vector<uint8_t> stored = Stored();
  // What the dialog stored and what the live overlay now holds are the same bytes.
  EXPECT_EQ(BytesOf(live), stored);
  auto loaded = OverlayOf(stored);
  ASSERT_EQ(loaded->GetCount(), 4);
  const auto& text = ItemAs<TCameraTextImageItem>(*loaded->GetItem(0));
  EXPECT_EQ(TItemFields({text.position, text.visible, text.format, text.text}),
            TItemFields({0, true, 3, "Vchod č. 1 – žlutý"}));
  EXPECT_EQ(text.font.name, "DejaVu Serif");
  EXPECT_EQ(text.font.size, 14);
  EXPECT_TRUE(text.font.bold);
  EXPECT_TRUE(text.font.italic);
  EXPECT_EQ(text.font.color, RGB(255, 255, 0));
  EXPECT_EQ(text.background, RGB(0, 0, 255));
  EXPECT_FALSE(text.transparent);
  // The text as Windows-1250 bytes: č E8, – 96, ž 9E, ý FD.
  const std::string text_1250 = "Vchod \xE8. 1 \x96 \x9Elut\xFD";
  const std::vector<uint8_t> expected_bytes(text_1250.begin(), text_1250.end());
  // The encoded text is searched for anywhere in the stored bytes, so the check does not depend on
  // the record's layout.
  EXPECT_NE(std::search(stored.begin(), stored.end(), expected_bytes.begin(), expected_bytes.end()),
            stored.end());

  const auto& date_time = ItemAs<TCameraTextImageItem>(*loaded->GetItem(1));
  EXPECT_TRUE(date_time.visible);
  EXPECT_EQ(date_time.format, kFormatDateTime);
  EXPECT_TRUE(date_time.transparent);
  EXPECT_FALSE(ItemAs<TCameraTextImageItem>(*loaded->GetItem(2)).visible);
  const auto& picture = ItemAs<TCameraTextImageItem>(*loaded->GetItem(3));
  EXPECT_EQ(picture.format, kFormatPicture);
  EXPECT_EQ(picture.GetBitmap(), corner_picture);
  EXPECT_TRUE(picture.transparent);
  EXPECT_EQ(picture.background, RGB(255, 0, 255));

  // The live overlay draws the new items on the next frame.
  TBitmap frame = Filled(320, 240, kFrameColor);
  // On the 320 x 240 frame, the 24 x 16 picture in corner 3 spans x 296..319 and y 224..239. So
  // (307, 235) lies inside it, while (296, 239) is its bottom-left pixel, which is left as the
  // frame's colour.
  live.Apply(frame);
  EXPECT_EQ(frame.Pixel(1, 1), RGB(0, 0, 255));               // the text's background box
  EXPECT_EQ(frame.Pixel(319 - 12, 239 - 4), RGB(0, 200, 0));  // the picture
  EXPECT_EQ(frame.Pixel(319 - 23, 239), kFrameColor);         // its transparent pixel
  EXPECT_EQ(frame.Pixel(319, 0), kFrameColor);                // the hidden corner
}

TEST_F(TextIntoImageDialogTest, CancelAfterChangesKeepsTheStoreAndTheLiveOverlay) {
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  AddItem(live, {0, true, 3, "extra"});
  registry_.WriteBinary(kOverlayValue, BytesOf(live));
  // Snapshot of the live overlay, for checking that Cancel leaves both it and the store alone.
  const std::vector<uint8_t> before = BytesOf(live);

  const int result = Edit(live, [](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 0, 4);
    Pick(dialog, 2, 2);
    dialog.BitBtn5Click(2);
    WhenModalIs<QInputDialog>([](QInputDialog& input) {
      input.setTextValue("changed");
      input.accept();
    });
    dialog.SpeedButton13Click(0);
    Cancel(dialog);
  });
  EXPECT_EQ(result, mrCancel);
  // The store was never called, and the live overlay kept its bytes although the dialog changed
  // the corners' items.
  EXPECT_EQ(stores_, 0);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(BytesOf(live), before);

  // The next opening starts from the live overlay again.
  Edit(live, [](Tfm_lkpcon_textintoimg& dialog) {
    // On reopening, corners 0 and 2 are back on entry 0, corner 0's text is empty and corner 2 is
    // not transparent.
    EXPECT_EQ(List(dialog, 0).currentIndex(), 0);
    EXPECT_EQ(List(dialog, 2).currentIndex(), 0);
    EXPECT_EQ(dialog.CornerItem(0).text, "");
    EXPECT_FALSE(dialog.CornerItem(2).transparent);
    Cancel(dialog);
  });
}

TEST_F(TextIntoImageDialogTest, AFailedStoreIsToldAndLeavesTheLiveOverlay) {
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  const std::vector<uint8_t> before = BytesOf(live);
  store_fails_ = true;
  QString error;
  const int result = Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 0, 1);
    ExpectErrorBox(error);
    // The throwing store shows the exception's message in a box and leaves the dialog open; Cancel
    // then ends it with mrCancel.
    Apply(dialog);
    EXPECT_TRUE(dialog.isVisible());
    Cancel(dialog);
  });
  EXPECT_EQ(result, mrCancel);
  // Exactly one attempt was made, and the live overlay kept its bytes although the store was
  // tried.
  EXPECT_EQ(stores_, 1);
  EXPECT_EQ(error, "Failed to set data for 'RK_LKPCON_IF'");
  EXPECT_EQ(BytesOf(live), before);
}

TEST_F(TextIntoImageDialogTest, TextsWithoutAWindows1250FormAreRefused) {
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  Edit(live, [](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 0, 4);
    // Set directly so the input dialog opens on this text.
    dialog.CornerItem(0).text = "Brána";
    WhenModalIs<QInputDialog>([](QInputDialog& input) {
      EXPECT_EQ(input.textValue(), QString::fromUtf8("Brána"));
      input.setTextValue(QString::fromUtf8("Brána ☀"));
      input.accept();
    });
    QString error;
    ExpectErrorBox(error);
    // The sun sign has no Windows-1250 form, so the new text is refused, the error names the sign,
    // and the old text stays.
    dialog.SpeedButton13Click(0);
    EXPECT_TRUE(error.contains(QString::fromUtf8("☀"))) << FromQString(error);
    EXPECT_EQ(dialog.CornerItem(0).text, "Brána");
    EXPECT_TRUE(dialog.isVisible());
    Cancel(dialog);
  });
}

// A stored time out of any calendar (a damaged or foreign record) opens like any other: the
// preview shows the time of now.
TEST_F(TextIntoImageDialogTest, OpensOnAStoredTimeOutOfRange) {
  TCameraTextIntoImage live(nullptr);
  // ±1e12 days lie far outside any formattable date. Each pass clears the overlay and adds a
  // date-time item in corner 0 and a date item in corner 3 carrying that time.
  for (const TDateTime time : {1e12, -1e12}) {
    SCOPED_TRACE(time);
    live.Clear();
    AddItem(live, {0, true, kFormatDateTime, ""}).time = time;
    AddItem(live, {3, true, kFormatDate, ""}).time = time;
    bool shown = false;
    Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
      shown = true;
      // A visible date-time item shows list entry 1.
      EXPECT_EQ(List(dialog, 0).currentIndex(), 1);
      const QImage preview = dialog.findChild<TImage*>("Image1")->Picture();
      EXPECT_NE(preview.pixelColor(1, 1), QColor(40, 80, 120));  // the date's box is drawn
      // From its second character, the item's text carries the item's own time as dd.mm.yy, so the
      // text and the time agree after opening.
      EXPECT_EQ(dialog.CornerItem(0).GetText().substr(1, 8),
                FormatDateTime("dd.mm.yy", dialog.CornerItem(0).time));
      Cancel(dialog);
    });
    EXPECT_TRUE(shown);
  }
}

// The refusals speak the window's language.
TEST_F(TextIntoImageDialogTest, RefusalsInTheWindowsLanguage) {
  TempDir dir;
  // 1921 is one pixel wider than the 1920 x 1080 limit that the refusal names.
  Filled(1921, 2, RGB(1, 2, 3)).SaveToFile(dir.File("wide.bmp"));
  struct Case {
    TKvLangType language;
    std::string too_large;
    std::string refused;
  };
  const Case cases[] = {
      {kvlCzech, "Obrázek 1921 x 2 je příliš velký, nejvýše 1920 x 1080",
       "Tyto znaky zde nelze použít: \"☀\""},
      {kvlEnglish, "The picture 1921 x 2 is too large, at most 1920 x 1080",
       "These characters cannot be used here: \"☀\""},
  };
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  for (const Case& c : cases) {
    LangManager().SetLanguage(c.language);
    // Each edit shows first the size refusal and then the character refusal, in the language set
    // before the dialog opened.
    Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
      QString error;
      Pick(dialog, 1, 5);
      ExpectErrorBox(error);
      WhenModalIs<QFileDialog>([&](QFileDialog& files) {
        files.setDirectory(ToQString(dir.Path()));
        files.findChild<QLineEdit*>("fileNameEdit")->setText("wide.bmp");
        static_cast<QDialog&>(files).accept();
      });
      dialog.SpeedButton13Click(1);
      EXPECT_EQ(FromQString(error), c.too_large);

      Pick(dialog, 0, 4);
      WhenModalIs<QInputDialog>([](QInputDialog& input) {
        input.setTextValue(QString::fromUtf8("Brána ☀"));
        input.accept();
      });
      ExpectErrorBox(error);
      dialog.SpeedButton13Click(0);
      EXPECT_EQ(FromQString(error), c.refused);
      Cancel(dialog);
    });
  }
  // Czech is set again once both languages have been tried.
  LangManager().SetLanguage(kvlCzech);
}

class CornerPictureTest : public TextIntoImageDialogTest {
 protected:
  // The ffmpeg test picture of that size as `file_name` (its extension picks the format).
  std::string Make(const std::string& file_name, const std::string& size = "64x48",
                   const std::string& options = "") {
    // The path is single-quoted for the shell; -y overwrites an existing file and -frames:v 1
    // writes a single picture.
    const std::string path = dir_.File(file_name);
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                                " -frames:v 1 " + options + " '" + path + "'";
    // A failing ffmpeg run fails the test here, but the path is still returned.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  TempDir dir_;
};

TEST_F(CornerPictureTest, KnownKindsLoadAndAnythingElseChangesNothing) {
  const std::string tif_options = "-pix_fmt rgb24 -compression_algo lzw";
  struct Case {
    std::string file;
    std::string error;  // empty: loads
  };
  const std::string unknown = "Neznámý formát grafického souboru";
  const std::string jpg = Make("picture.jpg");
  // The .jpeg and .tiff copies hold valid pictures, so their refusal shows that the file's
  // extension decides, not its content.
  fs::copy_file(jpg, dir_.File("picture.jpeg"));
  const std::string tif = Make("picture.tif", "64x48", tif_options);
  fs::copy_file(tif, dir_.File("picture.tiff"));
  { std::ofstream(dir_.File("damaged.jpg"), std::ios::binary) << "\xFF\xD8 this is no picture"; }
  // damaged.jpg, written just above, holds text that does not decode as a picture. Its expected
  // message is taken from TPicture itself, so the test follows whatever that loader reports.
  std::string damaged_error;
  try {
    TPicture().LoadFromFile(dir_.File("damaged.jpg"));
  } catch (const Exception& error) {
    damaged_error = error.Message();
  }
  ASSERT_FALSE(damaged_error.empty());
  // Accepted: .jpg, .gif, .bmp and .tif, up to 1920 x 1080. Refused: .jpeg, .tiff and .png by
  // extension, the damaged file by its reading error, and 2000 x 1500 by its size.
  const Case cases[] = {
      {jpg, ""},
      {Make("picture.gif"), ""},
      {Make("picture.bmp"), ""},
      {tif, ""},
      {Make("full.bmp", "1920x1080"), ""},
      {dir_.File("picture.jpeg"), unknown},
      {dir_.File("picture.tiff"), unknown},
      {Make("picture.png"), unknown},
      {dir_.File("damaged.jpg"), damaged_error},
      {Make("big.jpg", "2000x1500"), "Obrázek 2000 x 1500 je příliš velký, nejvýše 1920 x 1080"},
  };
  const TBitmap old_picture = Filled(8, 8, RGB(1, 2, 3));
  constexpr TColor kOldBackground = RGB(9, 9, 9);

  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 0, 5);
    TCameraTextImageItem& item = dialog.CornerItem(0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      // Before each file the item is reset to a known bitmap, opaque, with a known background, so
      // a refusal can be seen to change none of the three.
      item.GetBitmap() = old_picture;
      item.transparent = false;
      item.background = kOldBackground;
      QString error;
      if (!c.error.empty()) ExpectErrorBox(error);
      ChoosePicture(dialog, 0, c.file);
      if (c.error.empty()) {
        TPicture expected;
        expected.LoadFromFile(c.file);
        EXPECT_EQ(item.GetBitmap(), expected.Bitmap());
        EXPECT_TRUE(item.transparent);
        // An accepted picture turns transparency on and takes its bottom-left pixel, at row Height
        // - 1, as the transparent colour.
        EXPECT_EQ(item.background, expected.Bitmap().Pixel(0, expected.Height() - 1));
      } else {
        EXPECT_EQ(FromQString(error), c.error);
        EXPECT_EQ(item.GetBitmap(), old_picture);
        EXPECT_FALSE(item.transparent);
        EXPECT_EQ(item.background, kOldBackground);
      }
    }
    Cancel(dialog);
  });
}

// A damaged TIFF is told as the TIFF reader tells it, and the rows read before the damage are
// the picture, within the corner pictures' size limit; one that gave no picture changes nothing.
TEST_F(CornerPictureTest, ADamagedTiffIsToldAndTheRowsReadAreThePicture) {
  test::TinyTIFF half = test::RedBlue();
  half.entries[8] = {279, 4, 1, 150};  // the strip's first 5 rows of 10
  test::TinyTIFF wide;
  // 2000 pixels by 2 rows of 3-byte pixels, all one byte value, wider than the 1920 limit.
  wide.pixels.assign(2000 * 2 * 3, '\x40');
  wide.entries = {{256, 3, 1, 2000}, {257, 3, 1, 2}, {258, 3, 1, 8},
                  {259, 3, 1, 1},    {262, 3, 1, 2}, {273, 4, 1, 8},
                  {277, 3, 1, 3},    {278, 3, 1, 2}, {279, 4, 1, 2000 * 3}};
  // cut keeps only the first half of a valid file's bytes.
  const std::string cut = test::RedBlue().Bytes();
  const std::string failed = "Error: Picture reading failed!";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> boxes;  // how each ends; the framework's own captions vary
    bool taken;
  };
  // half: the failure box, yet the rows read are taken. wide: the failure box, then the size
  // refusal, and nothing taken. cut: the failure box only, and nothing taken.
  const Case cases[] = {
      {"half.tif", half.Bytes(), {failed}, true},
      {"wide.tif",
       wide.Bytes(),
       {failed, "Obrázek 2000 x 2 je příliš velký, nejvýše 1920 x 1080"},
       false},
      {"cut.tif", cut.substr(0, cut.size() / 2), {failed}, false},
  };
  const TBitmap old_picture = Filled(8, 8, RGB(1, 2, 3));
  constexpr TColor kOldBackground = RGB(9, 9, 9);
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 0, 5);
    TCameraTextImageItem& item = dialog.CornerItem(0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string file = dir_.File(c.name);
      std::ofstream(file, std::ios::binary) << c.bytes;
      item.GetBitmap() = old_picture;
      item.transparent = false;
      item.background = kOldBackground;
      test::MessageBoxRecorder boxes;
      ChoosePicture(dialog, 0, file);
      // The counts must match first, or the loop below would index past the recorded boxes.
      ASSERT_EQ(boxes.shown.size(), c.boxes.size());
      for (size_t i = 0; i < c.boxes.size(); ++i)
        EXPECT_TRUE(boxes.shown[i].ends_with(c.boxes[i])) << boxes.shown[i];
      if (c.taken) {
        // The partial picture keeps its full 10 x 10 size; row 4, the last of the five rows read,
        // is red at the left and blue at the right.
        ASSERT_EQ(item.GetBitmap().Width(), 10);
        ASSERT_EQ(item.GetBitmap().Height(), 10);
        EXPECT_EQ(item.GetBitmap().Pixel(0, 4), RGB(255, 0, 0));
        EXPECT_EQ(item.GetBitmap().Pixel(9, 4), RGB(0, 0, 255));
        EXPECT_TRUE(item.transparent);
      } else {
        EXPECT_EQ(item.GetBitmap(), old_picture);
        EXPECT_FALSE(item.transparent);
        EXPECT_EQ(item.background, kOldBackground);
      }
    }
    Cancel(dialog);
  });
}

TEST_F(CornerPictureTest, ACancelledFileDialogStillSwitchesToTransparent) {
  TCameraTextIntoImage live(nullptr);
  live.CreateDefaultItems();
  Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
    Pick(dialog, 2, 5);
    TCameraTextImageItem& item = dialog.CornerItem(2);
    item.background = RGB(9, 9, 9);
    // An empty name makes ChoosePicture reject the file dialog; transparency is turned on all the
    // same.
    ChoosePicture(dialog, 2, "");
    EXPECT_TRUE(item.transparent);
    EXPECT_EQ(item.background, RGB(9, 9, 9));  // no picture, no colour to take

    TBitmap picture = Filled(4, 4, RGB(0, 0, 0));
    picture.SetPixel(0, 3, RGB(200, 100, 50));
    item.GetBitmap() = picture;
    item.transparent = false;
    // With a bitmap present, even a cancel takes its bottom-left pixel, (0, 3) of the 4 x 4
    // picture, as the background.
    ChoosePicture(dialog, 2, "");
    EXPECT_TRUE(item.transparent);
    EXPECT_EQ(item.background, RGB(200, 100, 50));
    Cancel(dialog);
  });
}

// The preview shows all four corners; the dialog in both languages as PNG under the build folder.
TEST_F(TextIntoImageDialogTest, RendersInBothLanguagesWithAllFourCorners) {
  const std::string folder = test::PictureFolder("window_png");
  TCameraTextIntoImage live(nullptr);
  TCameraTextImageItem& date = AddItem(live, {0, true, kFormatDateTime, ""});
  // Corner 1 holds text on a yellow box, so its pixels differ from the camera colour.
  AddItem(live, {1, true, kFormatText, "Vchod"}).background = RGB(255, 255, 0);
  AddItem(live, {2, true, kFormatTime, ""});
  TCameraTextImageItem& logo = AddItem(live, {3, true, kFormatPicture, ""});
  logo.GetBitmap() = Filled(60, 40, RGB(200, 30, 30));
  logo.GetBitmap().SetPixel(0, 39, RGB(0, 0, 0));  // its transparent colour
  for (TCameraTextImageItem* item : {&date, &logo}) item->font.size = 20;
  // A 640 x 480 camera picture; the preview is checked in these coordinates, (638, 478) being two
  // pixels inside the bottom-right corner.
  picture_ = Filled(640, 480, RGB(60, 110, 160));

  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const bool czech = language == kvlCzech;
    Edit(live, [&](Tfm_lkpcon_textintoimg& dialog) {
      EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(czech ? "Vkládání textu do obrazu kamery"
                                                              : "Text into camera image"));
      EXPECT_EQ(List(dialog, 3).itemText(5), QString::fromUtf8(czech ? "Obrázek" : "Picture"));
      EXPECT_EQ(dialog.findChild<QToolButton*>("SpeedButton11")->toolTip(),
                QString::fromUtf8(czech ? "Barva pozadí" : "Background color"));
      EXPECT_EQ(dialog.findChild<QToolButton*>("ToolButton1")->text(),
                czech ? QString::fromUtf8("Potvrdit") : QString("Apply"));
      // Each corner of the preview shows its item, not the camera picture.
      const auto& image = *dialog.findChild<TImage*>("Image1");
      const QRect shown = image.PictureRect();
      // The preview is drawn at 176 x 132, which is 640 x 480 times 0.275 and keeps its 4:3 shape.
      EXPECT_EQ(shown.size(), QSize(176, 132));
      const QImage preview = image.Picture();
      for (const QPoint corner : {QPoint(1, 1), QPoint(1, 478), QPoint(638, 1), QPoint(638, 478)})
        EXPECT_NE(preview.pixelColor(corner), QColor(60, 110, 160))
            << corner.x() << "," << corner.y();
      // One picture per language, with the _cz or _en suffix, in the shared window_png folder.
      SaveWindowPng(dialog, folder + "/fm_lkpcon_textintoimg" + (czech ? "_cz.png" : "_en.png"));
      Cancel(dialog);
    });
  }
  // Czech is set again once both languages have been rendered.
  LangManager().SetLanguage(kvlCzech);
}

}  // namespace
}  // namespace lkp
