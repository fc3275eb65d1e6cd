#include "base/tiff_bmp_messages.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace lkp {

void LoadTIFFFileWithMessages(TTIFFBitMap& bitmap, const std::string& file_name) {
  bitmap.SetSize(0, 0);
  TTIFFReadResult result;
  try {
    // A FIFO of the name would keep the window waiting; a link the user picked still opens.
    TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
    result = bitmap.LoadFromStream(file);
  } catch (const EFOpenError& e) {
    // The user chose this file; saying nothing would leave an empty picture unexplained.
    MessageBox(kTIFFReadFailedCaption, e.Message(), TMsgDlgType::mtError);
    return;
  }
  if (result.short_read)
    MessageBox(kTIFFShortReadCaption, kTIFFShortReadText, TMsgDlgType::mtError);
  if (!result.failure.empty())
    MessageBox(kTIFFReadFailedCaption, kTIFFReadFailedText, TMsgDlgType::mtError);
}

}  // namespace lkp
