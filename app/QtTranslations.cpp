/*
 * Loads Qt's Russian texts and hands them to the application, which owns the translator.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Otherwise the application would keep the unused translator until it ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
