#pragma once

#include "render/DevToolsConnection.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Hands a tab's session events to onEvent, dismissing the page's dialogs meanwhile, until isDone
// says so (asked after the events that have come, and every few milliseconds); false when the
// deadline passes first. Throws Gone when the browser is, Stopped when the deadline's stop is
// requested.
bool waitUntil(DevToolsConnection& connection, const QString& session,
               const std::function<void(const QJsonObject&)>& onEvent,
               const std::function<bool()>& isDone, const DevToolsConnection::Deadline& deadline);
