#pragma once
// The web presentation's files on disk. Under the presentation folder (the console's data
// folder) a generation writes the pages and "lkp.js" into "lkpjs"; a preview puts the pictures
// the pages show into "lkpprev" and then moves them next to the pages; "lkpimg" is treated like
// "lkpprev", though nothing writes into it yet.

#include <string>

#include "console/webpresentation/lkpcon_wizwww_pages.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

namespace lkp {

inline constexpr char kWebOutputFolder[] = "lkpjs";
inline constexpr char kWebPreviewFolder[] = "lkpprev";
inline constexpr char kWebImageFolder[] = "lkpimg";

// A header picture named like one of the wizard's files or the camera picture.
class EHeaderPictureName : public EConvertError {
 public:
  explicit EHeaderPictureName(std::string name);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// presentation folder + "/" + one of the folders above.
std::string WebFolder(const std::string& presentation_folder, const char* folder);

// Creates "lkpjs", "lkpprev" and "lkpimg" where missing; EOSError when one cannot be made.
void CreateWebFolders(const std::string& presentation_folder);

// Deletes every file in the folder, dot files included; folders in it stay. A missing folder has
// nothing to delete; a file that cannot be deleted raises EOSError.
void ClearFolder(const std::string& folder);

// A camera picture named like one of the wizard's files raises EPictureNameTaken first.
// Empties "lkpjs", writes the pages into it and fills `upload_list` with the local files the
// server receives after "lkp.js", in order: the header picture when it is used, then the pages.
// For a preview a used header picture is copied into "lkpprev"; nothing is copied into the
// presentation folder itself, which holds the console's own data. A header picture named like
// one of the wizard's files or the camera picture raises EHeaderPictureName before a file is
// touched.
void WritePages(const std::string& presentation_folder, const TWebPresentation& presentation,
                bool preview, TStringList& upload_list);

// Saves "lkp.js" into "lkpjs" and returns its path.
std::string WriteLkpJs(const std::string& presentation_folder,
                       const TWebPresentation& presentation);

// The name of the preview's local copy of the camera picture: the last part of the uploaded file
// name, which the server keeps as typed (folders included), so that the copy stays in the
// preview's folder. Empty when the name has no file part ("", "sub/", "..").
std::string LocalPictureName(const std::string& uploaded_name);

// Whether the uploaded file name's local name is one the wizard writes itself ("index.html",
// "lkp.js", ...), ignoring case as many servers do: the picture would overwrite that file.
bool IsWebPresentationFileName(const std::string& uploaded_name);

// A camera picture name that is the name of a file the wizard writes itself
// (IsWebPresentationFileName): the picture would replace that file.
class EPictureNameTaken : public EConvertError {
 public:
  explicit EPictureNameTaken(std::string name);
  // The name refused.
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Writes the camera picture, scaled to the chosen size, as JPEG into "lkpprev" under the
// local name of the picture file name, so that a preview shows it. A name without a file part
// raises EConvertError, one of the wizard's files EPictureNameTaken.
void WritePreviewPicture(const std::string& presentation_folder, const TBitmap& picture,
                         const TWebPresentation& presentation);

// Moves every file of "lkpprev" and then of "lkpimg" into "lkpjs" (made where missing),
// replacing files of the same name. A file named like one of the wizard's files raises
// EPictureNameTaken before any file moves: the wizard's own files are never replaced.
void MovePreviewFiles(const std::string& presentation_folder);

}  // namespace lkp
