/*
 * Builds the web presentation wizard window: five pages in a stacked widget, a colour preview
 * beside them, and Back, Next and Close buttons below. The constructor creates the widgets, reads
 * the store through LoadSettings, paints the preview, connects the change signals and opens the
 * design page with the modified flag cleared. Next walks the pages according to the design
 * checkboxes and pushes each page it leaves onto history_, which Back pops. On the send page, Next
 * generates, saves and closes. LoadSettings, SaveSettings and Presentation map the same controls
 * to store keys and to the generation's input.
 */
#include "console/webpresentation/lkpcon_fm_wizwww.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/kv_lang_manager.h"
#include "base/maker_host.h"
#include "console/lang/fm_lkpcon_wizwww_lgd.h"
#include "console/webpresentation/ul_fz_du_colors.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

// Text numbers passed to Windows1250EntriesStorable when Next checks the entries of the current
// page.
enum : int { stCharactersRefused = 37, stPasswordRefused = 38 };

constexpr int kPreviewWidth = 300;
constexpr int kHeaderStripHeight = 40;
// Left margin of the preview's picture row; ApplyPreview picks one of the two by whether the mock
// visit book is shown.
constexpr int kVisitBookMarginShown = 11;
constexpr int kVisitBookMarginHidden = 45;
// Ends every intro line that IntroTextLines writes; LoadSettings strips one trailing copy again.
constexpr char kLineEnd[] = "\r\n";

// Returns the pointer it was given, so a widget can be created and named in one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QColor SchemeQColor(int scheme, TFzSchemeColor color) {
  return QColor(static_cast<QRgb>(FzSchemeRgb(scheme, color)));
}

// The Window colour only fills the widget once autoFillBackground is on; the default QColor() is
// invalid, so the text colour stays unchanged unless one is passed.
void Paint(QWidget& widget, const QColor& background, const QColor& text = QColor()) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, background);
  if (text.isValid()) palette.setColor(QPalette::WindowText, text);
  widget.setAutoFillBackground(true);
  widget.setPalette(palette);
}

}  // namespace

Tfm_lkpcon_wizwww::Tfm_lkpcon_wizwww(TWizwwwLinks links)
    : TTranslatedForm("fm_lkpcon_wizwww", "lkpcon_fm_wizwww", "lgd_Wizwww",
                      &lang_tables::fm_lkpcon_wizwww),
      links_(std::move(links)) {
  SetPosition(TPosition::poScreenCenter);
  Label10 = Named(new QLabel(this), "Label10");
  Label10->setWordWrap(true);
  Label10->setMinimumHeight(48);
  Label10->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");
  using TBuild = void (Tfm_lkpcon_wizwww::*)(QWidget*);
  // The order of the builders fixes each page's index in PageControl1, and it must match
  // TWizwwwPage (design 0 through intro text 4), which TurnTo, PageIndex and BitBtn1Click use.
  for (TBuild build : {&Tfm_lkpcon_wizwww::BuildDesignPage, &Tfm_lkpcon_wizwww::BuildVisitBookPage,
                       &Tfm_lkpcon_wizwww::BuildParametersPage, &Tfm_lkpcon_wizwww::BuildSendPage,
                       &Tfm_lkpcon_wizwww::BuildIntroTextPage}) {
    auto* page = new QWidget(PageControl1);
    (this->*build)(page);
    PageControl1->addWidget(page);
  }
  Panel11 = new TPanel("Panel11", this);
  Panel1 = new TPanel("Panel1", this);
  // Both panels start hidden; BitBtn5Click shows one during a break, and EndGeneration and
  // Generate hide both.
  for (TPanel* panel : {Panel11, Panel1}) {
    panel->setFixedHeight(28);
    panel->hide();
  }
  BitBtn1 = Named(new QPushButton(this), "BitBtn1");
  BitBtn2 = Named(new QPushButton(this), "BitBtn2");
  BitBtn3 = Named(new QPushButton(this), "BitBtn3");
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

  auto* left = new QVBoxLayout;
  left->addWidget(Label10);
  left->addWidget(PageControl1, 1);
  left->addWidget(Panel11);
  left->addWidget(Panel1);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addWidget(BuildPreview());
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn3);
  buttons->addStretch();
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  resize(720, 440);

  // LoadSettings reads into controls the page builders have already created; the change signals
  // are bound only afterwards, so loading is not counted as an edit.
  Loaded();
  LoadSettings();
  // When no scheme is current, for instance because the stored one was not found, the first entry
  // is taken.
  if (ComboBox1->currentIndex() < 0) ComboBox1->setCurrentIndex(0);
  ApplyPreview();
  BindChanges();
  TurnTo(wpDesign);
  // Setting the controls above can mark the form as changed, so the flag is cleared last.
  modified_ = false;
}

Tfm_lkpcon_wizwww::~Tfm_lkpcon_wizwww() = default;

void Tfm_lkpcon_wizwww::BuildDesignPage(QWidget* page) {
  ComboBox1 = Named(new QComboBox(page), "ComboBox1");
  ComboBox5 = Named(new QComboBox(page), "ComboBox5");
  // Its item texts are the scheme names that ApplyTexts sorts into ComboBox1; item i stands for
  // scheme i + 1.
  ComboBox5->hide();
  CheckBox1 = Named(new QCheckBox(page), "CheckBox1");
  CheckBox2 = Named(new QCheckBox(page), "CheckBox2");
  CheckBox8 = Named(new QCheckBox(page), "CheckBox8");
  Label9 = Named(new QLabel(page), "Label9");
  Edit2 = Named(new QLineEdit(page), "Edit2");
  BitBtn4 = Named(new QPushButton(page), "BitBtn4");
  // Kept for stored settings; the design offers neither the visit book nor a header picture.
  for (QWidget* hidden : {static_cast<QWidget*>(CheckBox8), static_cast<QWidget*>(Label9),
                          static_cast<QWidget*>(Edit2), static_cast<QWidget*>(BitBtn4)})
    hidden->hide();
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Named(new QLabel(page), "Label6"));
  layout->addWidget(ComboBox1);
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox2);
  layout->addWidget(CheckBox8);
  layout->addWidget(Label9);
  auto* picture = new QHBoxLayout;
  picture->addWidget(Edit2, 1);
  picture->addWidget(BitBtn4);
  layout->addLayout(picture);
  layout->addStretch();
}

void Tfm_lkpcon_wizwww::BuildVisitBookPage(QWidget* page) {
  Edit1 = Named(new QLineEdit(page), "Edit1");
  Edit3 = Named(new QLineEdit(page), "Edit3");
  Edit3->setEchoMode(QLineEdit::Password);
  // The visit book's name and password go into the pages in Windows-1250.
  LimitToWindows1250(*Edit1, kWindows1250AnyLength);
  LimitToWindows1250(*Edit3, kPasswordMaxLength);
  CheckBox9 = Named(new QCheckBox(page), "CheckBox9");
  SpeedButton4 = Named(new QPushButton(page), "SpeedButton4");
  SpeedButton4->setFlat(true);
  SpeedButton4->setCursor(Qt::PointingHandCursor);
  // Enabled only when a maker host is known; ApplyTexts gives it that host's address as its text.
  SpeedButton4->setEnabled(!MakerHost().empty());
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(page), "Label7"), Edit1);
  form->addRow(Named(new QLabel(page), "Label8"), Edit3);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(CheckBox9);
  layout->addWidget(SpeedButton4);
  layout->addStretch();
}

void Tfm_lkpcon_wizwww::BuildParametersPage(QWidget* page) {
  ComboBox2 = Named(new QComboBox(page), "ComboBox2");
  // Only the selected index is stored and passed on, as RK_LKPCON_WIS and picture_size.
  ComboBox2->addItems({"320x240", "480x360", "640x480"});
  ComboBox3 = Named(new QComboBox(page), "ComboBox3");
  ComboBox4 = Named(new QComboBox(page), "ComboBox4");
  auto* form = new QFormLayout(page);
  form->addRow(Named(new QLabel(page), "Label3"), ComboBox2);
  form->addRow(Named(new QLabel(page), "Label4"), ComboBox3);
  form->addRow(Named(new QLabel(page), "Label5"), ComboBox4);
}

void Tfm_lkpcon_wizwww::BuildSendPage(QWidget* page) {
  SpeedButton1 = Named(new QPushButton(page), "SpeedButton1");
  SpeedButton2 = Named(new QPushButton(page), "SpeedButton2");
  SpeedButton3 = Named(new QPushButton(page), "SpeedButton3");
  // Shown by Generate while it runs and hidden again at its end; it triggers the break handler.
  SpeedButton2->hide();
  ListBox1 = Named(new QListWidget(page), "ListBox1");
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton3);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(buttons);
  layout->addWidget(ListBox1, 1);
}

void Tfm_lkpcon_wizwww::BuildIntroTextPage(QWidget* page) {
  Memo1 = Named(new QPlainTextEdit(page), "Memo1");
  // Holds the intro text to kIntroTextMaxLength, 1999 characters; LoadSettings truncates stored
  // text to the same limit.
  LimitToWindows1250(*Memo1, kIntroTextMaxLength);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Memo1);
}

QWidget* Tfm_lkpcon_wizwww::BuildPreview() {
  Panel2 = Named(new QWidget(this), "Panel2");
  Panel2->setFixedWidth(kPreviewWidth);
  Image1 = new TImage("Image1", Panel2);
  Image1->setFixedHeight(kHeaderStripHeight);
  Image1->SetStretch(true);
  Label11 = Named(new QLabel(Panel2), "Label11");
  Label11->setText("Lorem ipsum dolor sit amet, consectetuer adipiscing elit.");
  Label11->setWordWrap(true);
  Image2 = new TImage("Image2", Panel2);
  Image2->SetStretch(true, true);
  Image2->setFixedSize(160, 120);
  // Without a camera picture, Image2 stays empty.
  if (links_.picture) Image2->SetBitmap(*links_.picture);
  Panel5 = Named(new QLabel(Panel2), "Panel5");
  Panel5->setFixedSize(80, 120);
  Panel5->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  Panel5->setText("Fzuser\n...");
  auto* content = new QHBoxLayout;
  preview_content_ = content;
  content->addWidget(Panel5);
  content->addWidget(Image2);
  content->addStretch();
  auto* layout = new QVBoxLayout(Panel2);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Image1);
  layout->addWidget(Label11);
  layout->addLayout(content);
  layout->addStretch();
  // Full height with the header strip; ApplyPreview subtracts kHeaderStripHeight, giving 200, when
  // the header is off.
  preview_height_ = 240;
  Panel2->setFixedHeight(preview_height_);
  return Panel2;
}

void Tfm_lkpcon_wizwww::BindChanges() {
  // Visit book name, password and intro text only mark the form modified; design inputs also
  // repaint the preview.
  const auto changed = [this] { SetModified(); };
  const auto design_changed = [this] { DesignChanged(); };
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, design_changed);
  for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox8, CheckBox9})
    connect(box, &QCheckBox::clicked, this, design_changed);
  connect(Edit1, &QLineEdit::textChanged, this, changed);
  connect(Edit3, &QLineEdit::textChanged, this, changed);
  connect(Edit2, &QLineEdit::textChanged, this, design_changed);
  connect(Memo1, &QPlainTextEdit::textChanged, this, changed);
}

// Refills ComboBox1 from ComboBox5's names sorted by the current language's collation, storing
// each name's scheme number as item data. For example, with ComboBox5 holding "Blue" and "Amber",
// ComboBox1 lists Amber with data 2, then Blue with data 1. stable_sort keeps table order for
// names that compare equal, and at most kFzColorSchemeCount names are taken.
void Tfm_lkpcon_wizwww::ApplyTexts() {
  // Read before clear(), which loses the selection.
  const int scheme = SelectedScheme();
  struct TNamed {
    QString name;
    int scheme;
  };
  std::vector<TNamed> names;
  for (int i = 0; i < ComboBox5->count() && i < kFzColorSchemeCount; ++i)
    names.push_back({ComboBox5->itemText(i), i + 1});
  QCollator collator(
      QLocale(LangManager().Language() == kvlCzech ? QLocale::Czech : QLocale::English));
  std::stable_sort(names.begin(), names.end(), [&collator](const TNamed& a, const TNamed& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  {
    // Without the blocker, clearing and refilling would fire currentIndexChanged, repainting and
    // marking the form modified.
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->clear();
    for (const TNamed& entry : names) ComboBox1->addItem(entry.name, entry.scheme);
    // The user's shade survives a language switch, which changes no setting.
    if (scheme > 0) SelectScheme(scheme);
  }
  // An empty text does not replace the other language's, so the two panels are set here.
  Panel11->SetCaption(LangText(22));
  Panel1->SetCaption(LangText(32));
  const std::string host = MakerHost();
  SpeedButton4->setText(host.empty() ? QString() : ToQString("http://" + host + "/"));
  ShowPageDescription();
}

int Tfm_lkpcon_wizwww::PageIndex() const {
  return PageControl1->currentIndex();
}

int Tfm_lkpcon_wizwww::SelectedScheme() const {
  // Returns 0 when nothing is selected, otherwise the scheme number stored as item data.
  return ComboBox1->currentIndex() < 0 ? 0 : ComboBox1->currentData().toInt();
}

void Tfm_lkpcon_wizwww::SelectScheme(int scheme) {
  // findData gives -1 for an unknown scheme, which clears the selection.
  ComboBox1->setCurrentIndex(ComboBox1->findData(scheme));
}

void Tfm_lkpcon_wizwww::showEvent(QShowEvent* event) {
  TTranslatedForm::showEvent(event);
  // Each new showing starts on the design page unless a generation is still running.
  if (!busy_) TurnTo(wpDesign);
  closed_while_busy_ = false;
}

void Tfm_lkpcon_wizwww::TurnTo(int page) {
  PageControl1->setCurrentIndex(page);
  ShowPageDescription();
}

void Tfm_lkpcon_wizwww::ShowPageDescription() {
  // Page descriptions are consecutive texts: the design page shows text 23 and the intro text page
  // shows text 27.
  if (PageControl1) Label10->setText(ToQString(LangText(23 + PageControl1->currentIndex())));
}

// The current page's entries must be storable in Windows-1250 before the page can be left. With
// the visit book off, Design goes to Parameters; with the intro text on, Parameters goes to Intro
// text and then to Send. The send page falls to the default case.
void Tfm_lkpcon_wizwww::BitBtn1Click() {
  if (!Windows1250EntriesStorable(*PageControl1->currentWidget(), stCharactersRefused,
                                  stPasswordRefused))
    return;
  int next = -1;
  switch (PageIndex()) {
    case wpDesign:
      next = CheckBox8->isChecked() ? wpVisitBook : wpParameters;
      break;
    case wpVisitBook:
      next = wpParameters;
      break;
    case wpParameters:
      next = CheckBox2->isChecked() ? wpIntroText : wpSend;
      break;
    case wpIntroText:
      next = wpSend;
      break;
    default: {
      // The window cannot close under a running generation; Break or Close ends that first.
      if (busy_) return;
      // Only a break of the generation started here keeps the window open.
      bool broken_off = false;
      // Unchanged settings close the window without generating or saving; changed ones are
      // uploaded first, then saved.
      if (modified_) {
        Generate(false);
        // Closed meanwhile, the window keeps the answer to its question: nothing is saved.
        if (closed_while_busy_) return;
        // Generate copies abort_ into broken_off_ once it has finished.
        broken_off = broken_off_;
        try {
          SaveSettings();
        } catch (const std::exception& error) {
          // The window stays open, so the user keeps the unsaved values.
          MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
          return;
        }
      }
      if (broken_off) return;
      if (IsModal()) {
        SetModalResult(mrOk);
      } else {
        close();
      }
      return;
    }
  }
  // Pushed before turning, so Back returns to the page just left.
  history_.Add(PageIndex());
  TurnTo(next);
}

void Tfm_lkpcon_wizwww::BitBtn2Click() {
  // With an empty history nothing happens. After Design, Parameters and Send, the history is [0,
  // 2]; Back turns to 2 and leaves [0].
  if (history_.Count() == 0) return;
  const int last = history_.Count() - 1;
  TurnTo(history_.Items(last));
  history_.Delete(last);
}

void Tfm_lkpcon_wizwww::BitBtn3Click() {
  // A running generation is ended before the window is cancelled or closed.
  EndGeneration();
  if (IsModal()) {
    SetModalResult(mrCancel);
  } else {
    close();
  }
}

// Sets abort_, which Generate's retry loop and the upload loop check. Shows Panel11, or Panel1
// when Panel11 has no caption, and aborts the transfer if a connection exists.
void Tfm_lkpcon_wizwww::BitBtn5Click() {
  abort_ = true;
  (Panel11->Caption().empty() ? Panel1 : Panel11)->show();
  if (ftp_) ftp_->Abort();
}

void Tfm_lkpcon_wizwww::EndGeneration() {
  abort_ = true;
  Panel11->hide();
  Panel1->hide();
  if (ftp_) ftp_->Abort();
}

// Unlike Next on the send page, a break does not prevent saving here. Saving is skipped only when
// nothing changed or the window was closed during the generation, and a save error is shown rather
// than passed on.
void Tfm_lkpcon_wizwww::SpeedButton1Click() {
  Generate(false);
  if (!modified_ || closed_while_busy_) return;
  try {
    SaveSettings();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
}

void Tfm_lkpcon_wizwww::SpeedButton3Click() {
  Generate(true);
}

void Tfm_lkpcon_wizwww::SpeedButton4Click() {
  OpenMakerPage(kMakerIntroductionPage, LangManager().Language());
}

bool Tfm_lkpcon_wizwww::CloseQuery() {
  // The base class may refuse first; unsaved changes then need a Yes to text 30.
  if (!TTranslatedForm::CloseQuery()) return false;
  if (modified_ && !AskYesNo(LangText(30) + "?")) return false;
  // Whatever closes the window ends a running upload as the Close button does: the modal run
  // cannot end while the upload waits for its server.
  if (busy_) {
    EndGeneration();
    closed_while_busy_ = true;
  }
  return true;
}

bool Tfm_lkpcon_wizwww::AskYesNo(const std::string& text) {
  return MessageDlg(text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) == mrYes;
}

void Tfm_lkpcon_wizwww::DesignChanged() {
  ApplyPreview();
  SetModified();
}

void Tfm_lkpcon_wizwww::BitBtn4Click() {
  std::string file_name = FromQString(Edit2->text());
  // file_name starts as the current path and is replaced only when the dialog returns true;
  // setText then repaints the preview through DesignChanged.
  if (OpenFileDialog("", "Pictures (*.bmp;*.jpg;*.png)|*.bmp;*.jpg;*.png|All files|*", file_name))
    Edit2->setText(ToQString(file_name));
}

void Tfm_lkpcon_wizwww::ApplyPreview() {
  // With no scheme selected, the preview is painted in scheme 1.
  const int scheme = std::max(1, SelectedScheme());
  Paint(*Image1, SchemeQColor(scheme, fzcHeader));
  Paint(*Label11, SchemeQColor(scheme, fzcContent), SchemeQColor(scheme, fzcText));
  Paint(*Image2, SchemeQColor(scheme, fzcContent));
  Paint(*Panel5, SchemeQColor(scheme, fzcVisitBook), SchemeQColor(scheme, fzcText));
  Paint(*Panel2, SchemeQColor(scheme, fzcContent));

  Image1->setVisible(CheckBox1->isChecked());
  Panel2->setFixedHeight(CheckBox1->isChecked() ? preview_height_
                                                : preview_height_ - kHeaderStripHeight);
  const std::string header_picture = FromQString(Edit2->text());
  std::error_code error;
  // The error_code overload makes a bad path count as not a file instead of throwing; anything
  // other than an existing regular file clears the header picture.
  if (!header_picture.empty() && std::filesystem::is_regular_file(header_picture, error)) {
    Image1->SetPicture(QImage(ToQString(header_picture)));
  } else {
    Image1->SetPicture(QImage());
  }
  Panel5->setVisible(CheckBox8->isChecked());
  preview_content_->setContentsMargins(
      CheckBox8->isChecked() ? kVisitBookMarginShown : kVisitBookMarginHidden, 0, 0, 0);
  Panel5->setFrameStyle(CheckBox9->isChecked() ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
  Label11->setVisible(CheckBox2->isChecked());
}

void Tfm_lkpcon_wizwww::LoadSettings() {
  TLkpconStore& store = *links_.store;
  // Store values go in unchecked: an unknown scheme clears the selection, and combo indices are
  // set as stored.
  SelectScheme(store.Read(rk::RK_LKPCON_CSH));
  CheckBox1->setChecked(store.Read(rk::RK_LKPCON_SHD));
  CheckBox8->setChecked(store.Read(rk::RK_LKPCON_VSB));
  CheckBox9->setChecked(store.Read(rk::RK_LKPCON_VSBF));
  CheckBox2->setChecked(store.Read(rk::RK_LKPCON_WWWTEXT));
  Edit2->setText(ToQString(store.Read(rk::RK_LKPCON_HI)));
  ComboBox2->setCurrentIndex(store.Read(rk::RK_LKPCON_WIS));
  ComboBox3->setCurrentIndex(store.Read(rk::RK_LKPCON_PAGETYPE));
  ComboBox4->setCurrentIndex(store.Read(rk::RK_LKPCON_WR));
  Edit1->setText(ToQString(store.Read(rk::RK_LKPCON_VISBOOKUSER)));
  Edit3->setText(ToQString(store.Read(rk::RK_LKPCON_VISBOOKPASSW)));
  for (QLineEdit* edit : {Edit1, Edit3}) edit->setProperty("accepted", edit->text());
  std::string text;
  // The intro text is stored as Windows-1250 bytes; when the key is absent the memo is left empty.
  if (const auto bytes = store.Read(rk::RK_LKPCON_WWWINTROTEXT))
    text = Windows1250ToUtf8(std::string(bytes->begin(), bytes->end()));
  // Removes the line end that IntroTextLines appends after the last line, so "a\r\nb\r\n" becomes
  // "a\nb" in the memo and does not gain an empty line on every save and load.
  if (text.ends_with(kLineEnd)) text.resize(text.size() - 2);
  QString lines = ToQString(text);
  lines.replace("\r\n", "\n");
  Memo1->setPlainText(lines.left(kIntroTextMaxLength));
  modified_ = false;
}

// An empty memo yields "" rather than a lone line end; otherwise every line, including the last,
// ends with CRLF, so "a\nb" becomes "a\r\nb\r\n".
std::string Tfm_lkpcon_wizwww::IntroTextLines() const {
  const QString text = Memo1->toPlainText();
  if (text.isEmpty()) return "";
  std::string lines;
  for (const QString& line : text.split('\n')) lines += FromQString(line) + kLineEnd;
  return lines;
}

void Tfm_lkpcon_wizwww::SaveSettings() {
  TSettingsBatch batch;
  batch.Add(rk::RK_LKPCON_CSH, SelectedScheme());
  batch.Add(rk::RK_LKPCON_SHD, CheckBox1->isChecked());
  batch.Add(rk::RK_LKPCON_VSB, CheckBox8->isChecked());
  batch.Add(rk::RK_LKPCON_VSBF, CheckBox9->isChecked());
  batch.Add(rk::RK_LKPCON_WWWTEXT, CheckBox2->isChecked());
  batch.Add(rk::RK_LKPCON_HI, FromQString(Edit2->text()));
  batch.Add(rk::RK_LKPCON_WIS, ComboBox2->currentIndex());
  batch.Add(rk::RK_LKPCON_PAGETYPE, ComboBox3->currentIndex());
  batch.Add(rk::RK_LKPCON_WR, ComboBox4->currentIndex());
  batch.Add(rk::RK_LKPCON_VISBOOKUSER, FromQString(Edit1->text()));
  batch.Add(rk::RK_LKPCON_VISBOOKPASSW, FromQString(Edit3->text()));
  // Converted to Windows-1250 and stored as binary, the form LoadSettings reads back.
  const std::string intro = Utf8ToWindows1250(IntroTextLines());
  batch.Add(rk::RK_LKPCON_WWWINTROTEXT, TRegBinary(intro.begin(), intro.end()));
  // If Write throws, modified_ stays set and callers show the error.
  links_.store->Write(std::move(batch));
  modified_ = false;
}

TWebPresentation Tfm_lkpcon_wizwww::Presentation() const {
  TWebPresentation presentation;
  presentation.scheme = SelectedScheme();
  presentation.show_header = CheckBox1->isChecked();
  presentation.header_picture = FromQString(Edit2->text());
  presentation.show_text = CheckBox2->isChecked();
  // Unlike IntroTextLines, this joins the lines with CRLF and adds none after the last.
  QString intro = Memo1->toPlainText();
  intro.replace("\n", "\r\n");
  presentation.intro_text = FromQString(intro);
  presentation.visit_book = CheckBox8->isChecked();
  presentation.visit_book_user = FromQString(Edit1->text());
  presentation.visit_book_password = FromQString(Edit3->text());
  presentation.visit_book_frame = CheckBox9->isChecked();
  presentation.picture_size = ComboBox2->currentIndex();
  presentation.page_type = ComboBox3->currentIndex();
  presentation.refresh = ComboBox4->currentIndex();
  // The picture name comes from the store, not from a control; for a preview, Generate replaces it
  // with a local name.
  presentation.picture_file_name = links_.store->Read(rk::RK_LKPCON_FUFN);
  presentation.maker_host = MakerHost();
  return presentation;
}

// The constructor can throw when the store cannot be read; the wizard is destroyed when ShowModal
// returns.
void ShowWebWizard(TWizwwwLinks links) {
  Tfm_lkpcon_wizwww wizard(std::move(links));
  wizard.ShowModal();
}

}  // namespace lkp
