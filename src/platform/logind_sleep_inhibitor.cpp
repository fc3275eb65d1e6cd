/*
 * Speaks to the login manager over the system D-Bus through Qt. Available checks that the service
 * is registered, and Hold calls Inhibit for an idle lock in block mode and keeps the returned
 * descriptor. Release drops it by assigning an empty one.
 */
#include "platform/logind_sleep_inhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace lkp {
namespace {

const char kService[] = "org.freedesktop.login1";

}  // namespace

bool TLogindSleepInhibitor::Available() {
  QDBusConnection bus = QDBusConnection::systemBus();
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(kService).value();
}

bool TLogindSleepInhibitor::Hold() {
  QDBusInterface manager(kService, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         QDBusConnection::systemBus());
  // A fixed name stands in when the application has set none.
  const QString who = QCoreApplication::applicationName().isEmpty()
                          ? QStringLiteral("Larkos Pro")
                          : QCoreApplication::applicationName();
  const QDBusReply<QDBusUnixFileDescriptor> reply =
      manager.call("Inhibit", "idle", who, "Monitoring is running", "block");
  // A failed call or an invalid descriptor keeps any descriptor held before and reports false.
  if (!reply.isValid() || !reply.value().isValid()) return false;
  inhibitor_ = reply.value();
  return true;
}

void TLogindSleepInhibitor::Release() {
  inhibitor_ = QDBusUnixFileDescriptor();
}

}  // namespace lkp
