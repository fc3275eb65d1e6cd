/*
 * Exercises the file side of the web presentation in temporary folders. CreateWebFolders makes the
 * working folders, and WritePages empties the output folder of files, writes the pages and refills
 * the upload list; in preview mode it also copies the header picture into the preview folder.
 * WritePreviewPicture scales the camera picture into that same folder, and MovePreviewFiles then
 * moves the files of the preview and image folders next to the pages. Names that would collide
 * with the wizard's own files or with the console's must be refused before any file changes. Each
 * test gets a fresh TempDir and upload list from the WebFiles fixture.
 */
#include "console/webpresentation/lkpcon_wizwww_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file_tools.h"
#include "console/webpresentation/wizwww_test_inputs.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace lkp {
namespace {

// Written in binary mode, so the bytes compared later carry no newline translation.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns file names only, hidden ones included, and does not list subfolders; the expectations
// list the names alphabetically.
std::vector<std::string> FilesIn(const std::string& folder) {
  TStringList names;
  ListFiles(JoinPath(folder, "*"), faHidden, names);
  return names.Items();
}

class WebFiles : public ::testing::Test {
 protected:
  // Full path of one of the working folders inside the temporary presentation folder.
  std::string Folder(const char* name) const { return WebFolder(dir_.Path(), name); }

  test::TempDir dir_;
  TStringList uploads_;
};

// Hidden and user files in the output folder are removed, a subfolder stays, and the stale upload
// entry is dropped. The uploads start with the header picture at its own path, followed by the
// pages in the order BuildWebPages returns them.
TEST_F(WebFiles, PagesReplaceEverythingInTheOutputFolderAndListTheUploadsInOrder) {
  CreateWebFolders(dir_.Path());
  for (const char* folder : {"lkpjs", "lkpprev", "lkpimg"}) {
    EXPECT_TRUE(fs::is_directory(dir_.File(folder))) << folder;
  }
  WriteText(Folder(kWebOutputFolder) + "/left-by-user.html", "x");
  WriteText(Folder(kWebOutputFolder) + "/.hidden", "x");
  fs::create_directory(Folder(kWebOutputFolder) + "/sub");
  const std::string header = dir_.File("picked/top.jpg");
  fs::create_directory(dir_.File("picked"));
  WriteText(header, "header picture");
  TWebPresentation presentation = test::FullPresentation(header);
  presentation.page_type = wptInlineFrame;
  presentation.visit_book = false;  // its scrambled password differs from build to build
  uploads_.Add("stale entry");

  WritePages(dir_.Path(), presentation, false, uploads_);

  const std::string out = Folder(kWebOutputFolder);
  EXPECT_EQ(uploads_.Items(),
            (std::vector<std::string>{header, out + "/index.html", out + "/brelvin-history.html",
                                      out + "/brelvin-frame.html"}));
  EXPECT_EQ(FilesIn(out),
            (std::vector<std::string>{"brelvin-frame.html", "brelvin-history.html", "index.html"}));
  EXPECT_TRUE(fs::is_directory(out + "/sub"));
  for (const auto& page : BuildWebPages(presentation)) {
    EXPECT_EQ(test::ReadFileBytes(JoinPath(out, page.name)), page.bytes) << page.name;
  }
  EXPECT_FALSE(fs::exists(dir_.File("top.jpg")));  // the data folder is the console's
  // Without preview, nothing is copied into the preview folder.
  EXPECT_TRUE(FilesIn(Folder(kWebPreviewFolder)).empty());

  // The script goes straight into the output folder rather than through the preview folder.
  const std::string script = WriteLkpJs(dir_.Path(), presentation);
  EXPECT_EQ(script, out + "/lkp.js");
  EXPECT_EQ(test::ReadFileBytes(script), BuildLkpJs(presentation).bytes);
}

// A header picture that does not exist is neither uploaded nor copied, and the single-page variant
// has no frame page, so only two uploads remain.
TEST_F(WebFiles, SinglePageWithoutHeaderUploadsTwoPages) {
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.page_type = wptSinglePage;
  presentation.show_header = true;
  presentation.header_picture = dir_.File("missing.jpg");
  WritePages(dir_.Path(), presentation, false, uploads_);
  const std::string out = Folder(kWebOutputFolder);
  EXPECT_EQ(uploads_.Items(),
            (std::vector<std::string>{out + "/index.html", out + "/brelvin-history.html"}));
  EXPECT_EQ(test::ReadFileBytes(out + "/index.html"), BuildWebPages(presentation)[0].bytes);
}

// The header already lies in the presentation folder; writing the pages must leave its bytes as
// they were and upload it from there.
TEST_F(WebFiles, HeaderPictureInThePresentationFolderItselfStaysWhole) {
  const std::string header = dir_.File("top.jpg");
  WriteText(header, "header picture");
  WritePages(dir_.Path(), test::FullPresentation(header), false, uploads_);
  EXPECT_EQ(test::ReadFileBytes(header), "header picture");
  EXPECT_EQ(uploads_[0], header);
}

TEST_F(WebFiles, AHeaderPictureNeverReplacesAFileOfTheConsoleOrThePresentation) {
  // A picture that happens to share the task file's name: the live file stays.
  fs::create_directory(dir_.File("picked"));
  // This is the console's own file in the presentation folder. A header picture with the same name
  // is copied only into the preview folder, in either mode.
  const std::string tasks = dir_.File("lkp.wtl");
  WriteText(tasks, "the console's tasks");
  WriteText(dir_.File("picked/lkp.wtl"), "header picture");
  for (const bool preview : {false, true}) {
    WritePages(dir_.Path(), test::FullPresentation(dir_.File("picked/lkp.wtl")), preview, uploads_);
    EXPECT_EQ(test::ReadFileBytes(tasks), "the console's tasks");
  }
  EXPECT_EQ(test::ReadFileBytes(Folder(kWebPreviewFolder) + "/lkp.wtl"), "header picture");

  // One named like a page, the script or the camera picture would replace it: refused first.
  WriteText(Folder(kWebOutputFolder) + "/index.html", "previous");
  // Page names, the script name in any case and the camera picture's name all clash; the camera
  // picture counts by its last part, camera.jpg. Each case throws EConvertError, and index.html
  // keeps "previous".
  for (const char* name : {"index.html", "LKP.JS", "brelvin-frame.html", "camera.jpg"}) {
    SCOPED_TRACE(name);
    WriteText(dir_.File(std::string("picked/") + name), "header picture");
    TWebPresentation presentation =
        test::FullPresentation(dir_.File(std::string("picked/") + name));
    presentation.picture_file_name = "pictures/camera.jpg";
    EXPECT_THROW(WritePages(dir_.Path(), presentation, true, uploads_), EConvertError);
    EXPECT_EQ(test::ReadFileBytes(Folder(kWebOutputFolder) + "/index.html"), "previous");
  }
}

// A camera picture name saved before the options window checked it, or by hand: the picture
// would replace a page or the script, so nothing is written or moved.
TEST_F(WebFiles, ACameraPictureNamedLikeAFileOfTheWizardIsRefusedBeforeAnyFileIsTouched) {
  CreateWebFolders(dir_.Path());
  const std::string index = Folder(kWebOutputFolder) + "/index.html";
  const TBitmap camera(64, 48);
  // "sub/LKP.JS" shows that neither a folder part nor a change of case hides the clash.
  for (const char* name : {"index.html", "brelvin-frame.html", "sub/LKP.JS"}) {
    SCOPED_TRACE(name);
    WriteText(index, "previous");
    TWebPresentation presentation = test::FullPresentation("");
    presentation.picture_file_name = name;
    for (const bool preview : {false, true}) {
      // Both modes must throw EPictureNameTaken carrying the name exactly as given.
      try {
        WritePages(dir_.Path(), presentation, preview, uploads_);
        ADD_FAILURE() << "written";
      } catch (const EPictureNameTaken& error) {
        EXPECT_EQ(error.Name(), name);
      }
    }
    EXPECT_THROW(WritePreviewPicture(dir_.Path(), camera, presentation), EPictureNameTaken);
    // The refusal comes before the upload list is filled.
    EXPECT_EQ(uploads_.Count(), 0);
    EXPECT_TRUE(FilesIn(Folder(kWebPreviewFolder)).empty());

    // One left in the preview's folder moves nowhere, nor does anything beside it.
    WriteText(Folder(kWebPreviewFolder) + "/" + LocalPictureName(name), "picture");
    WriteText(Folder(kWebImageFolder) + "/thumb.jpg", "thumb");
    EXPECT_THROW(MovePreviewFiles(dir_.Path()), EPictureNameTaken);
    EXPECT_EQ(test::ReadFileBytes(index), "previous");
    EXPECT_EQ(FilesIn(Folder(kWebOutputFolder)), std::vector<std::string>{"index.html"});
    // Emptied so that the next name starts from clean folders.
    ClearFolder(Folder(kWebPreviewFolder));
    ClearFolder(Folder(kWebImageFolder));
  }
}

// A name belongs to the wizard when its last part equals one of the wizard's page or script names,
// ignoring case. A trailing slash, an added or changed extension and the empty name don't match.
TEST(WebFileNames, TheWizardsOwnNamesAreTakenWhateverTheirCaseOrFolder) {
  for (const char* name : {"index.html", "lkp.js", "INDEX.HTML", "web/Lkp.Js",
                           "brelvin-history.html", "brelvin-frame.html"})
    EXPECT_TRUE(IsWebPresentationFileName(name)) << name;
  for (const char* name : {"camera.jpg", "index.html/", "lkp.js.jpg", "index.htm", ""})
    EXPECT_FALSE(IsWebPresentationFileName(name)) << name;
}

// The emoji has no Windows-1250 code, so conversion fails before the output folder is touched or
// anything is uploaded.
TEST_F(WebFiles, BadInputStopsBeforeAnyFileIsTouched) {
  CreateWebFolders(dir_.Path());
  WriteText(Folder(kWebOutputFolder) + "/index.html", "previous");
  TWebPresentation presentation = test::DefaultPresentation();
  presentation.intro_text = "€ and 😀";
  presentation.show_text = true;
  EXPECT_THROW(WritePages(dir_.Path(), presentation, false, uploads_), EConvertError);
  EXPECT_EQ(test::ReadFileBytes(Folder(kWebOutputFolder) + "/index.html"), "previous");
  EXPECT_EQ(uploads_.Count(), 0);
}

TEST_F(WebFiles, PreviewMovesPictureAndHeaderNextToThePages) {
  const std::string header = dir_.File("header.png");
  WriteText(header, "header picture");
  TWebPresentation presentation = test::FullPresentation(header);
  // Size 1 scales the 800x600 camera picture down to 480x360, as checked below.
  presentation.picture_size = 1;
  presentation.picture_file_name = "cam 1.jpg";
  CreateWebFolders(dir_.Path());
  // A file already in the image folder moves along with the preview's files.
  WriteText(Folder(kWebImageFolder) + "/thumb.jpg", "thumb");
  TBitmap camera(800, 600);

  WritePages(dir_.Path(), presentation, true, uploads_);
  WritePreviewPicture(dir_.Path(), camera, presentation);
  WriteLkpJs(dir_.Path(), presentation);
  EXPECT_EQ(FilesIn(Folder(kWebPreviewFolder)),
            (std::vector<std::string>{"cam 1.jpg", "header.png"}));
  // Moves every file of the preview and image folders into the output folder, leaving both folders
  // empty.
  MovePreviewFiles(dir_.Path());

  EXPECT_TRUE(FilesIn(Folder(kWebPreviewFolder)).empty());
  EXPECT_TRUE(FilesIn(Folder(kWebImageFolder)).empty());
  EXPECT_EQ(FilesIn(Folder(kWebOutputFolder)),
            (std::vector<std::string>{"brelvin-history.html", "cam 1.jpg", "header.png",
                                      "index.html", "lkp.js", "thumb.jpg"}));
  EXPECT_EQ(test::ReadFileBytes(Folder(kWebOutputFolder) + "/header.png"), "header picture");
  const std::string jpeg = test::ReadFileBytes(Folder(kWebOutputFolder) + "/cam 1.jpg");
  const TJpegSize size =
      TJpegDecoder().ReadSize({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()});
  EXPECT_EQ(size.width, 480);
  EXPECT_EQ(size.height, 360);
  // The header picture is uploaded from where the user keeps it.
  EXPECT_EQ(uploads_[0], header);
}

// The preview's copy of the camera picture never leaves its folder, whatever the uploaded file
// name holds; the server keeps the name as typed.
TEST_F(WebFiles, ThePreviewPictureTakesTheLastPartOfTheUploadedName) {
  // Only the part after the last '/' is kept, and backslashes are not separators, so "C:\\cam.jpg"
  // stays whole. Empty results, "." and ".." are refused with EConvertError, while "..." counts as
  // an ordinary name.
  const struct {
    const char* uploaded;
    const char* local;  // empty: refused
  } cases[] = {
      {"camera.jpg", "camera.jpg"},
      {"sub/cam.jpg", "cam.jpg"},
      {"../lkp.wtl", "lkp.wtl"},
      {"/etc/passwd", "passwd"},
      {"a b/c d.jpg", "c d.jpg"},
      {"", ""},
      {"sub/", ""},
      {"..", ""},
      {"sub/..", ""},
      {".", ""},
      {"...", "..."},
      {"C:\\cam.jpg", "C:\\cam.jpg"},
  };
  CreateWebFolders(dir_.Path());
  // The console's file must survive "../lkp.wtl", which becomes lkp.wtl inside the preview folder.
  WriteText(dir_.File("lkp.wtl"), "tasks");
  const TBitmap camera(64, 48);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uploaded);
    EXPECT_EQ(LocalPictureName(c.uploaded), c.local);
    TWebPresentation presentation = test::FullPresentation("");
    presentation.picture_file_name = c.uploaded;
    if (*c.local == '\0') {
      EXPECT_THROW(WritePreviewPicture(dir_.Path(), camera, presentation), EConvertError);
      continue;
    }
    WritePreviewPicture(dir_.Path(), camera, presentation);
    EXPECT_EQ(FilesIn(Folder(kWebPreviewFolder)), (std::vector<std::string>{c.local}));
    // Cleared so that each case leaves exactly one file to check.
    ClearFolder(Folder(kWebPreviewFolder));
  }
  EXPECT_EQ(test::ReadFileBytes(dir_.File("lkp.wtl")), "tasks");
  // "sub/cam.jpg" must not have created a sub folder in the presentation folder.
  EXPECT_FALSE(fs::exists(dir_.File("sub")));
}

// A missing folder is no error. Files, hidden ones too, are deleted, while subfolders and their
// contents stay.
TEST_F(WebFiles, ClearFolderDeletesFilesOnly) {
  const std::string folder = dir_.File("f");
  ClearFolder(folder);  // missing: nothing to do
  fs::create_directories(folder + "/keep");
  WriteText(folder + "/a.html", "a");
  WriteText(folder + "/.b", "b");
  WriteText(folder + "/keep/c", "c");
  ClearFolder(folder);
  EXPECT_TRUE(FilesIn(folder).empty());
  EXPECT_EQ(test::ReadFileBytes(folder + "/keep/c"), "c");
}

}  // namespace
}  // namespace lkp
