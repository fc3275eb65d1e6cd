// lg_mainformChangeLanguage: the main window's texts that the translation by key does not set.
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_training_question.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/tray_icon.h"
#include "platform/version_record.h"

namespace lkp {
namespace {

// A widget's object name and the number of its text for LangText.
struct TNamedText {
  const char* name;
  int number;
};

// Each name must match the object name of an action in PopupMenu1.
constexpr TNamedText kMenuTexts[] = {
    {"Stnkyvrobce1", 26},
    {"ZobrazitN2O1", 27},
    {"Ukonitprogram1", 28},
    {"SpustitZastavitpenos1", 69},
    {"Plnovn2", 70},
    {"extdoobrzku1", 71},
    {"Detektorpohybu1", 72},
    {"Prohlenzznam1", 73},
    {"Nastaven1", 74},
    {"Npovda1", 75},
    {"Aktualizaceprogramu1", 76},
    {"Nahrvn1", 77},
    {"Email1", 78},
    {"FTP1", 79},
    {"Prohleudlost1", 80},
    {"Prvodcenastavenm1", 81},
    {"Vlevo1", 84},
    {"Vpravo1", 85},
    {"Nahoru1", 86},
    {"Dol1", 87},
    {"Vlevodol1", 88},
    {"Vpravodol1", 89},
    {"Vlevonahoru1", 90},
    {"Vpravonahoru1", 91},
};

// Each toolbar button gets the same text as its caption and its tooltip.
constexpr TNamedText kToolTexts[] = {
    {"CMSButton28", 4},  {"CMSButton7", 6},  {"CMSButton4", 7},   {"CMSButton6", 9},
    {"CMSButton1", 58},  {"CMSButton2", 56}, {"CMSButton3", 57},  {"CMSButton5", 68},
    {"CMSButton8", 59},  {"CMSButton9", 10}, {"CMSButton10", 46}, {"CMSButton11", 47},
    {"CMSButton12", 48},
};

// Indicator images get tooltips only, sharing texts 46 to 48 with CMSButton10 to CMSButton12.
constexpr TNamedText kIndicatorTexts[] = {{"Image2", 46}, {"Image5", 47}, {"Image8", 48}};

}  // namespace

// Notebook1 sets its own texts first; the call at the end registers scheduler actions again only
// when the language has changed.
void Tfm_lkpcon_main::ApplyTexts() {
  if (Notebook1) Notebook1->ApplyTexts();
  std::string version;
  GetOwnVersionText(&version);
  auto menu_item = [this](const char* name) { return PopupMenu1->findChild<QAction*>(name); };
  // This item shows text 25 followed by the program's version text.
  menu_item("Plnovn1")->setText(ToQString(LangText(25) + " " + version));
  for (const TNamedText& text : kMenuTexts)
    menu_item(text.name)->setText(ToQString(LangText(text.number)));
  Otenkamery1->setTitle(ToQString(LangText(83)));
  // The text number depends on small_view_: 98 when it is set, 97 otherwise.
  menu_item("Pepnoutdospornhozobrazen1")->setText(ToQString(LangText(small_view_ ? 98 : 97)));
  for (const TNamedText& text : kToolTexts) {
    auto* button = ToolBar1->findChild<QToolButton*>(text.name);
    button->setText(ToQString(LangText(text.number)));
    button->setToolTip(ToQString(LangText(text.number)));
  }
  for (const TNamedText& text : kIndicatorTexts)
    findChild<TImage*>(text.name)->setToolTip(ToQString(LangText(text.number)));
  tray_->SetHint(LangText(24));
  RegisterSchedulerActions();
}

}  // namespace lkp
