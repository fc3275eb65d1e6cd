// The main window's position, size and small view.
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_window_geometry.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_store.h"
#include "platform/controls.h"

namespace lkp {
namespace {

enum : int { stSwitchToSmallView = 97, stSwitchToLargeView = 98 };

}  // namespace

void Tfm_lkpcon_main::ApplyMinimumSize() {
  if (small_view_) {
    setMinimumSize(kSmallWidth, kSmallHeight);
  } else {
    setMinimumSize(kNormalWidth, kNormalHeight);
  }
}

void Tfm_lkpcon_main::RestoreWindowPosition() {
  TLkpconStore& store = options_->Store();
  if (store.Read(rk::RK_MTRSW) > 0) ToggleSmallView();
  const TWindowRect stored{store.Read(rk::RK_MTRMFL), store.Read(rk::RK_MTRMFT),
                           store.Read(rk::RK_MTRMFW), store.Read(rk::RK_MTRMFH)};
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The place kept is the client area's, not the frame's: a window manager may not have told its
  // frame yet when the place is restored, and a frame place restored as a client place would
  // creep up by the title bar at every start.
  const QRect client = geometry();
  const TWindowRect rect =
      RestoredWindowRect({client.x(), client.y(), client.width(), client.height()}, stored,
                         {minimumWidth(), minimumHeight()}, screen.width(), screen.height());
  setGeometry(rect.left, rect.top, rect.width, rect.height);
  if (stored.left > 0 || stored.top > 0) SetPosition(TPosition::poDesigned);
  geometry_restored_ = !headless_;
}

void Tfm_lkpcon_main::SaveWindowPosition() {
  // A run without a window has no place of its own to keep.
  if (!geometry_restored_) return;
  const QRect client = geometry();
  TSettingsBatch batch;
  batch.Add(rk::RK_MTRMFW, client.width());
  batch.Add(rk::RK_MTRMFH, client.height());
  batch.Add(rk::RK_MTRMFT, client.y());
  batch.Add(rk::RK_MTRMFL, client.x());
  batch.Add(rk::RK_MTRSW, small_view_ ? 1 : 0);
  options_->Store().Write(std::move(batch));
}

void Tfm_lkpcon_main::ToggleSmallView() {
  small_view_ = !small_view_;
  ApplyMinimumSize();
  QAction* item = PopupMenu1->findChild<QAction*>("Pepnoutdospornhozobrazen1");
  if (!small_view_) resize(std::max(width(), kNormalWidth), std::max(height(), kNormalHeight));
  item->setText(ToQString(LangText(small_view_ ? stSwitchToLargeView : stSwitchToSmallView)));
  FormResize();
}

}  // namespace lkp
