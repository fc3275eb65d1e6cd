#pragma once
// The event list window of both programs: log lines newest first, each with a small picture by
// its kind; a selected line can be shown whole. The console keeps its lines across showings;
// the camera server fills the list for each modal showing.

#include <string>
#include <vector>

#include "base/translated_form.h"

class QListWidget;
class QToolButton;

namespace lkp {

class Tfm_lkpsrv_events : public TTranslatedForm {
  Q_OBJECT

 public:
  enum class TMode { kConsole, kServer };
  static constexpr int kMaxLines = 1000;
  static constexpr int kNoKind = -1;

  explicit Tfm_lkpsrv_events(TMode mode);
  ~Tfm_lkpsrv_events() override;

  // Console: the line goes on top; the oldest one goes when the list is full.
  void AddEventLine(const std::string& text, uint8_t kind);
  // Server: shows `lines` (newest first) numbered from the oldest, modally, and clears them.
  void ShowServerEvents(const std::vector<std::string>& lines);

  int LineCount() const;
  std::string Line(int index) const;
  int LineKind(int index) const;
  // The index in ImageList1 of a kind's picture, -1 for none.
  static int KindImageIndex(int kind);

  void ListBox1Click();
  void ListBox1DblClick();
  void ToolButton1Click() { close(); }

 private:
  QListWidget* ListBox1;
  QToolButton* ToolButton1;
  QToolButton* ToolButton2;
};

// "N.   line" with the oldest of the newest-first `lines` as 1.
std::vector<std::string> NumberEventLines(const std::vector<std::string>& lines);

// The console's registration of the window's texts with the language manager; once only.
void RegisterEventsFormTexts();

// The live event list window, null when there is none.
Tfm_lkpsrv_events* EventsForm();

}  // namespace lkp
