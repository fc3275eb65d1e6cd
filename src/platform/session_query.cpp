/*
 * Connects the handler to the application's commitDataRequest signal on construction, and the
 * destructor breaks that one connection.
 */
#include "platform/session_query.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace lkp {

TSessionQueryHandler::TSessionQueryHandler(std::function<void()> handler) {
  connection_ = QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest,
                                 [handler = std::move(handler)](QSessionManager&) { handler(); });
}

TSessionQueryHandler::~TSessionQueryHandler() {
  QObject::disconnect(connection_);
}

}  // namespace lkp
