/*
 * Writes the generated web presentation to disk in three folders under the presentation folder.
 * Pages and the script go into the output folder, and preview pictures go into the preview folder;
 * MovePreviewFiles later moves the files of the preview and image folders next to the pages.
 * Before anything is written or moved, the local name of the camera picture and of every file to
 * be moved is compared with the wizard's own file names, so no picture can replace a page or the
 * script. Each WritePages empties the output folder, so a script or preview picture placed there
 * earlier is deleted; WriteLkpJs and MovePreviewFiles must come after it.
 */
#include "console/webpresentation/lkpcon_wizwww_files.h"

#include <filesystem>

#include "base/file_tools.h"
#include "base/resample.h"
#include "console/webpresentation/lkpcon_wizwww_values.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/plain_text.h"

namespace fs = std::filesystem;

namespace lkp {

namespace {

// JPEG quality passed to the encoder for every preview picture.
constexpr int kPreviewJpegQuality = 90;

// Creates the folder and any missing parents. A folder that already exists is not an error; any
// other failure raises an OS error that names the folder.
void CreateFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) RaiseOSError(error.value(), folder);
}

// Copies unless the destination is the source itself, which a copy would truncate.
void CopyReplacing(const std::string& source, const std::string& destination) {
  std::error_code error;
  // When equivalent fails, for example because the destination does not exist yet, it returns
  // false and the copy goes ahead.
  if (fs::equivalent(source, destination, error)) return;
  CopyFileChecked(source, destination, 1);
}

void CheckPictureName(const std::string& uploaded_name) {
  // Only the local name after the last "/" is compared, ignoring case, so "sub/Index.html" is
  // refused as well.
  if (IsWebPresentationFileName(uploaded_name)) throw EPictureNameTaken(uploaded_name);
}

TStringList FolderFiles(const std::string& folder) {
  TStringList names;
  // faHidden makes hidden and dot files part of the list, so they are checked and moved like any
  // other file.
  ListFiles(JoinPath(folder, "*"), faHidden, names);
  return names;
}

void MoveFolderFiles(const std::string& source, const TStringList& names,
                     const std::string& destination) {
  // Stops at the first file that cannot be renamed; files already moved stay in the destination.
  for (const auto& name : names) {
    std::error_code error;
    fs::rename(JoinPath(source, name), JoinPath(destination, name), error);
    // The error names the source path, not the destination.
    if (error) RaiseOSError(error.value(), JoinPath(source, name));
  }
}

}  // namespace

// Plain join; the folder is neither created nor checked here.
std::string WebFolder(const std::string& presentation_folder, const char* folder) {
  return JoinPath(presentation_folder, folder);
}

void CreateWebFolders(const std::string& presentation_folder) {
  // Each folder is created independently; the first failure raises and leaves the later folders
  // unmade.
  for (const char* folder : {kWebOutputFolder, kWebPreviewFolder, kWebImageFolder}) {
    CreateFolder(WebFolder(presentation_folder, folder));
  }
}

EHeaderPictureName::EHeaderPictureName(std::string name)
    : EConvertError("The header picture \"" + name +
                    "\" has the name of a file of the presentation; rename it"),
      name_(std::move(name)) {}

void ClearFolder(const std::string& folder) {
  TStringList names;
  ListFiles(JoinPath(folder, "*"), faHidden, names);
  // The first file that cannot be removed ends the loop, and the files after it stay in the
  // folder.
  for (const auto& name : names) {
    std::error_code error;
    fs::remove(JoinPath(folder, name), error);
    if (error) RaiseOSError(error.value(), JoinPath(folder, name));
  }
}

void WritePages(const std::string& presentation_folder, const TWebPresentation& presentation,
                bool preview, TStringList& upload_list) {
  // Cleared before any check so that a failed call never leaves entries from an earlier call in
  // the list.
  upload_list.Clear();
  // Built first, so that bad input stops the generation before a file is touched.
  CheckPictureName(presentation.picture_file_name);
  const std::vector<TWebFile> pages = BuildWebPages(presentation);
  const bool header_used = HeaderPictureUsed(presentation);
  // The pages address the header picture by file name alone, so only that part must stay clear of
  // the other files: "/pics/top.jpg" gives "top.jpg".
  const std::string name = fs::path(presentation.header_picture).filename().string();
  // Case is ignored in both comparisons, so a header picture called "INDEX.HTML" or "Cam.jpg" next
  // to a camera picture "cam.jpg" is refused.
  if (header_used && (IsWebPresentationFileName(name) ||
                      SameText(name, LocalPictureName(presentation.picture_file_name)))) {
    throw EHeaderPictureName(name);
  }
  const std::string output = WebFolder(presentation_folder, kWebOutputFolder);
  CreateFolder(output);
  // Emptying removes files of an earlier generation, such as the frame page after a switch to the
  // single-page variant, together with any preview files already moved here.
  ClearFolder(output);
  if (header_used) {
    const std::string& picture = presentation.header_picture;
    if (preview) {
      const std::string previews = WebFolder(presentation_folder, kWebPreviewFolder);
      CreateFolder(previews);
      // The copy goes to the preview folder, from which MovePreviewFiles later carries it next to
      // the pages that name it.
      CopyReplacing(picture, JoinPath(previews, name));
    }
    // The original local path is listed, not the preview copy, so the upload does not depend on a
    // preview having been made.
    upload_list.Add(picture);
  }
  for (const auto& page : pages) {
    const std::string path = JoinPath(output, page.name);
    // Pages are written in the order BuildWebPages returns them, and the upload list keeps that
    // order.
    SaveBufferToFile(page.bytes.data(), static_cast<int64_t>(page.bytes.size()), path);
    upload_list.Add(path);
  }
}

std::string WriteLkpJs(const std::string& presentation_folder,
                       const TWebPresentation& presentation) {
  const TWebFile script = BuildLkpJs(presentation);
  const std::string output = WebFolder(presentation_folder, kWebOutputFolder);
  // Creating the folder here lets the script be saved even when no earlier call has made the
  // folder.
  CreateFolder(output);
  const std::string path = JoinPath(output, script.name);
  SaveBufferToFile(script.bytes.data(), static_cast<int64_t>(script.bytes.size()), path);
  return path;
}

EPictureNameTaken::EPictureNameTaken(std::string name)
    : EConvertError("The picture file name \"" + name +
                    "\" is the name of a file of the web presentation, which the picture "
                    "would replace"),
      name_(std::move(name)) {}

bool IsWebPresentationFileName(const std::string& uploaded_name) {
  // Compares the local name, so a folder part in the uploaded name does not hide a clash.
  const std::string name = LocalPictureName(uploaded_name);
  for (const char* written : {kWebIndexPage, kWebHistoryPage, kWebFramePage, kWebScriptFile})
    if (SameText(name, written)) return true;
  return false;
}

std::string LocalPictureName(const std::string& uploaded_name) {
  // Without a "/", rfind returns npos and npos + 1 wraps to 0, so the whole name is kept:
  // "cam.jpg" stays "cam.jpg", "web/cam.jpg" gives "cam.jpg" and "web/" gives "". A "\" is not
  // treated as a separator.
  const std::string name = uploaded_name.substr(uploaded_name.rfind('/') + 1);
  // "." and ".." would name a folder rather than a file, so they count as having no file part.
  return name == "." || name == ".." ? std::string() : name;
}

void WritePreviewPicture(const std::string& presentation_folder, const TBitmap& picture,
                         const TWebPresentation& presentation) {
  const std::string name = LocalPictureName(presentation.picture_file_name);
  // Checked before the bitmap is scaled, so an unusable name costs no encoding work.
  if (name.empty()) {
    throw EConvertError("The picture file name \"" + presentation.picture_file_name +
                        "\" names no file");
  }
  CheckPictureName(presentation.picture_file_name);
  // The target is always 4:3 at the chosen width, for example 480x360 for size index 1, so a
  // source with another aspect ratio is stretched rather than cropped.
  TBitmap scaled(WebPictureWidth(presentation.picture_size),
                 WebPictureHeight(presentation.picture_size));
  ResampleStretch(picture, scaled, TriangleFilter, kTriangleSupport);
  TJpegEncoder encoder;
  const auto jpeg = encoder.Encode(scaled, kPreviewJpegQuality);
  const std::string previews = WebFolder(presentation_folder, kWebPreviewFolder);
  CreateFolder(previews);
  // Saved under the local name only, which is the name the pages' picture address ends in.
  SaveBufferToFile(jpeg.data(), static_cast<int64_t>(jpeg.size()), JoinPath(previews, name));
}

void MovePreviewFiles(const std::string& presentation_folder) {
  const std::string previews = WebFolder(presentation_folder, kWebPreviewFolder);
  const std::string images = WebFolder(presentation_folder, kWebImageFolder);
  // Both folders are listed and every name is checked before anything moves, so a refused name
  // leaves all files where they were.
  const TStringList preview_names = FolderFiles(previews);
  const TStringList image_names = FolderFiles(images);
  for (const TStringList* names : {&preview_names, &image_names})
    for (const auto& name : *names) CheckPictureName(name);
  const std::string output = WebFolder(presentation_folder, kWebOutputFolder);
  CreateFolder(output);
  // Preview files move first; an image file with the same name then replaces one in the output
  // folder, because rename overwrites an existing file.
  MoveFolderFiles(previews, preview_names, output);
  MoveFolderFiles(images, image_names, output);
}

}  // namespace lkp
