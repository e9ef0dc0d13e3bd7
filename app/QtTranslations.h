#pragma once

class QCoreApplication;

// Qt's own texts in the window (the text boxes' context menu, file dialogs, message-box buttons)
// in Russian, as the rest of the window, read from Qt's translations folder. Where that folder has
// no Russian translation Qt keeps its English texts; false then.
bool installQtTranslations(QCoreApplication& app);
