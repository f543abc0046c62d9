#include "Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "Dialogs.h"

void InstallFontSubstitutes()
{
    // The windows are laid out for Windows' Tahoma. Where it is missing, the narrow cut of
    // the DejaVu family takes its place: its letters are about as wide as Tahoma's, so that
    // titles, dates and captions fit the widths the windows give them.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstallFontSubstitutes();
}

bool TApplication::InstallQtTranslations(const QString &language)
{
    auto *translator = new QTranslator(this);
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    installTranslator(translator);
    return true;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt does not let exceptions travel through its event loop: they are stopped here, at
    // the dispatch, and shown the way the platform shows an error of an event handler.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            HandleException(error);
        } catch (const std::exception &e) {
            // No seam installed, or the display itself failed: the error must not vanish.
            qCritical("%s / while showing: %s", qPrintable(ExceptionText(error)), e.what());
        }
        return true;
    }
}
