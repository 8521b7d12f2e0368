#pragma once
// Qt's own messages (qDebug ... qFatal, from Qt and from this program's Qt code) go into the
// program's log with the matching level.
namespace qm::qt {

void routeQtMessagesToLog();

}  // namespace qm::qt
