#pragma once
// Drawing on a TBitmap: fills, lines, rectangles, text, stretching and transparent copies. The
// canvas paints straight into the bitmap's memory; the bitmap must keep its size while a canvas
// on it lives. Sizes of fonts are points at 96 dots per inch.

#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace lkp {

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct TSize {
  int cx = 0;
  int cy = 0;
};

struct TFont {
  std::string name = "DejaVu Sans";
  int size = 10;
  bool bold = false;
  bool italic = false;
  TColor color = 0;
  bool operator==(const TFont&) const = default;
};

// A text measured once in a font, for drawing it frame after frame: from its second drawing on it
// is drawn from a layout kept for it, without shaping it again.
class TPreparedText {
 public:
  TPreparedText(const std::string& text, const TFont& font);
  ~TPreparedText();
  TPreparedText(TPreparedText&&) noexcept;
  TPreparedText& operator=(TPreparedText&&) noexcept;

  const std::string& Text() const { return text_; }
  const TFont& Font() const { return font_; }
  // As TCanvas::TextExtent gives it in this font.
  TSize Extent() const { return extent_; }

 private:
  friend class TCanvas;
  struct Layout;
  std::string text_;
  TFont font_;
  TSize extent_;
  std::unique_ptr<Layout> layout_;
};

// A picture without the pixels of its key colour, split once into the runs of pixels it draws, for
// drawing it at its own size frame after frame as DrawTransparent would.
class TKeyedPicture {
 public:
  TKeyedPicture(const TBitmap& picture, TColor key);
  // True when made from these pixels and this key.
  bool IsOf(const TBitmap& picture, TColor key) const { return key == key_ && picture == picture_; }

 private:
  friend class TCanvas;
  struct TRun {
    int row;
    int left;   // first column drawn
    int right;  // first column after the run
  };
  TBitmap picture_;
  TColor key_;
  std::vector<TRun> runs_;
};

// bsClear draws text without a background and rectangles without a fill.
enum class TBrushStyle { bsSolid, bsClear };

// The pixel height of text in `font` (the line height).
int GetFontHeight(const TFont& font);

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void SetFont(const TFont& font);
  void SetPen(TColor color, int width = 1);
  void SetBrush(TColor color, TBrushStyle style = TBrushStyle::bsSolid);

  // Fills with the brush colour, without an outline.
  void FillRect(const TRect& rect);
  // The outline in the pen, the inside in the brush; `right` and `bottom` are excluded.
  void Rectangle(const TRect& rect);
  void MoveTo(int x, int y);
  // Draws from the current position to (x, y), that end point excluded.
  void LineTo(int x, int y);

  // The text's top-left corner at (x, y); a solid brush fills the text's extent behind it.
  void TextOut(int x, int y, const std::string& text);
  // The same for a prepared text; its font becomes the canvas's font.
  void TextOut(int x, int y, TPreparedText& text);
  TSize TextExtent(const std::string& text);

  // Nearest-neighbour scaling of `source` into `dest`.
  void StretchDraw(const TRect& dest, const TBitmap& source);
  void Draw(int x, int y, const TBitmap& source);
  // Like StretchDraw, but source pixels of exactly `key` leave the destination as it is.
  void DrawTransparent(const TRect& dest, const TBitmap& source, TColor key);
  // The keyed picture with its top-left corner at (x, y).
  void Draw(int x, int y, const TKeyedPicture& picture);

 private:
  struct Painter;
  TBitmap& bitmap_;
  std::unique_ptr<Painter> painter_;
};

}  // namespace lkp
