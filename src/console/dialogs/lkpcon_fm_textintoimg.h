#pragma once
// The text-into-image dialog: edits the four corner items of the console's picture overlay
// (hidden, date and time, date, time, a fixed text or a small picture, each with its font,
// background colour and transparent switch) on a working copy, previewed on the current camera
// picture. Apply stores the copy's bytes and only then hands it to the live overlay; Cancel
// changes nothing. Created once and opened any number of times.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "base/translated_form.h"
#include "console/dialogs/lkpcon_textintoimg_items.h"
#include "platform/bitmap.h"
#include "surveillance/vs_imgfilter.h"

class QComboBox;
class QToolButton;

namespace lkp {

class TImage;

class Tfm_lkpcon_textintoimg : public TTranslatedForm {
  Q_OBJECT

 public:
  // Keeps the overlay's stream bytes (the options store's RK_LKPCON_IF); raises when it cannot.
  using TStoreOverlayBytes = std::function<void(std::span<const uint8_t> bytes)>;

  static constexpr int kPreviewWidth = 176;
  static constexpr int kPreviewHeight = 151;

  explicit Tfm_lkpcon_textintoimg(TStoreOverlayBytes store);

  // Opens the dialog modally on a copy of `source` with `picture` behind the preview; returns
  // the modal result. On Apply `source` takes over the edited items.
  int EditTextIntoImage(TCameraTextIntoImage& source, const TBitmap& picture);
  // Shows the working copy drawn onto the preview picture.
  void RenderPreview();

  TCameraTextIntoImage& WorkingCopy() { return working_copy_; }
  TCameraTextImageItem& CornerItem(int corner) { return *corners_.at(corner); }

  // Handlers; `corner` is the item number (the design's Tag).
  void ComboBoxChange(int corner);
  void FontButtonClick(int corner);
  void ColorButtonClick(int corner);
  void BitBtn5Click(int corner);
  void SpeedButton13Click(int corner);
  void BitBtn1Click();
  void BitBtn2Click();

 private:
  struct TCornerControls {
    QComboBox* list;
    QToolButton* font;
    QToolButton* color;
    QToolButton* transparent;
    QToolButton* text_or_picture;
  };

  QWidget* MakeCorner(int corner, const char* list_name, const std::array<const char*, 4>& buttons);
  // Runs a handler's work; its error is shown and the dialog stays open.
  template <class Work>
  void Guarded(Work work);
  void AskText(TCameraTextImageItem& item);
  void AskPicture(TCameraTextImageItem& item);
  // Raises EConvertError, in the window's language, naming the characters overlay streams cannot
  // hold (Windows-1250).
  void RequireOverlayText(const std::string& text) const;

  TStoreOverlayBytes store_;
  TCameraTextIntoImage working_copy_{nullptr};
  TBitmap preview_source_;
  TCameraTextIntoImage* source_ = nullptr;
  TCornerItems corners_{};

  std::array<TCornerControls, kCornerCount> controls_{};
  TImage* Image1;
};

}  // namespace lkp
