#pragma once
// The web presentation wizard: five pages (design, visit book, parameters, send, intro text)
// with a preview painted in the chosen colours, its settings in the console's store, and the
// generation that writes the site, shows it in the browser or uploads it by FTP.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/int_list.h"
#include "base/translated_form.h"
#include "console/settings/lkpcon_store.h"
#include "console/webpresentation/lkpcon_wizwww_pages.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "platform/bitmap.h"
#include "platform/string_list.h"

class QCheckBox;
class QLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace lkp {

class TImage;
class TPanel;

// The FTP fields of the options window as they stand when the upload starts.
struct TWizwwwFtp {
  THostRec host;
  std::string directory;
};

struct TWizwwwLinks {
  TLkpconStore* store = nullptr;
  std::string presentation_folder;
  std::function<TWizwwwFtp()> ftp_fields;
  std::optional<TBitmap> picture;  // the camera picture the preview shows
};

enum TWizwwwPage { wpDesign = 0, wpVisitBook = 1, wpParameters = 2, wpSend = 3, wpIntroText = 4 };

class Tfm_lkpcon_wizwww : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr int kIntroTextMaxLength = 1999;
  static constexpr int kPasswordMaxLength = 255;

  // FormCreate: loads the settings; raises when the store cannot be read.
  explicit Tfm_lkpcon_wizwww(TWizwwwLinks links);
  ~Tfm_lkpcon_wizwww() override;

  int PageIndex() const;
  bool Modified() const { return modified_; }
  bool Busy() const { return busy_; }

  void LoadSettings();
  // Every value is prepared before the first is written: all are stored, or none.
  void SaveSettings();
  void Generate(bool preview);

  void BitBtn1Click();       // next
  void BitBtn2Click();       // back
  void BitBtn3Click();       // close
  void BitBtn5Click();       // break
  void SpeedButton1Click();  // send to Internet
  void SpeedButton3Click();  // preview
  void SpeedButton4Click();  // portal

 protected:
  void ApplyTexts() override;
  bool CloseQuery() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildDesignPage(QWidget* page);
  void BuildVisitBookPage(QWidget* page);
  void BuildParametersPage(QWidget* page);
  void BuildSendPage(QWidget* page);
  void BuildIntroTextPage(QWidget* page);
  QWidget* BuildPreview();
  void BindChanges();
  void TurnTo(int page);
  void ShowPageDescription();
  void SetModified() { modified_ = true; }
  int SelectedScheme() const;
  void SelectScheme(int scheme);
  // The colour, header, text, visit-book and header-picture choices repaint the preview.
  void DesignChanged();
  void BitBtn4Click();
  // What Close does to a running generation: abort set, the please-wait panel hidden and the
  // transfer aborted.
  void EndGeneration();
  void ApplyPreview();
  TWebPresentation Presentation() const;
  std::string IntroTextLines() const;
  enum class TAttempt { kDone, kRetry, kStop };
  // One upload or preview try; after a failure the user decides whether another follows.
  TAttempt RunAttempt(bool preview, const TWizwwwFtp& ftp, const TStringList& upload_list,
                      const TWebPresentation& presentation);
  void FtpLogLine(const std::string& text);
  bool AskYesNo(const std::string& text);

  TWizwwwLinks links_;
  TIntList history_;
  bool modified_ = false;
  bool busy_ = false;
  bool abort_ = false;
  bool broken_off_ = false;  // the last generation ended by a break or close
  bool closed_while_busy_ = false;  // since the window was last shown
  std::unique_ptr<Tdm_ftp> ftp_;
  int preview_height_ = 0;

  QLabel* Label10;  // the page's description
  QStackedWidget* PageControl1;
  // Design.
  QComboBox* ComboBox1;
  QComboBox* ComboBox5;  // the scheme names in table order, hidden
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox8;
  QLabel* Label9;
  QLineEdit* Edit2;
  QPushButton* BitBtn4;
  // Visit book.
  QLineEdit* Edit1;
  QLineEdit* Edit3;
  QCheckBox* CheckBox9;
  QPushButton* SpeedButton4;
  // Parameters.
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QComboBox* ComboBox4;
  // Send.
  QPushButton* SpeedButton1;
  QPushButton* SpeedButton2;
  QPushButton* SpeedButton3;
  QListWidget* ListBox1;
  // Intro text.
  QPlainTextEdit* Memo1;
  // Preview.
  QWidget* Panel2;  // the preview area
  TImage* Image1;   // the header strip
  QLabel* Label11;  // sample text
  TImage* Image2;   // camera picture
  QLabel* Panel5;   // mock visit book
  QLayout* preview_content_;
  TPanel* Panel11;
  TPanel* Panel1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
};

// The options window's "WWW site builder": shows the wizard modally.
void ShowWebWizard(TWizwwwLinks links);

}  // namespace lkp
