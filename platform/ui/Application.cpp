#include "Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

#include "Dialogs.h"

namespace {

// The C library keeps reading and writing numbers with a full stop (the spreadsheet writer
// and the client libraries rely on it), whatever locale Qt set for it.
void keepCNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace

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
    keepCNumbers();
    InstallFontSubstitutes();
}

bool InstallTranslations(QCoreApplication &app, const QString &language)
{
    auto *platform = new QTranslator(&app);
    if (platform->load(QStringLiteral(":/translations/platform_") + language))
        QCoreApplication::installTranslator(platform);
    else
        delete platform;
    auto *qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

void UseLocaleOfStandardDialogs(const char *locale)
{
    // The machine's locale as Qt reads it: LC_ALL wins over the categories, so it is moved to
    // the categories it stood for; dates, numbers and the texts of the file types take the
    // given one.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const char *category : {"LC_CTYPE", "LC_COLLATE", "LC_MEASUREMENT"})
            if (qEnvironmentVariableIsEmpty(category))
                qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    for (const char *category : {"LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES"})
        qputenv(category, locale);
    // The names of file types come in the language of the messages.
    qputenv("LANGUAGE", QByteArray(locale).left(2));
}

bool TApplication::InstallQtTranslations(const QString &language)
{
    return InstallTranslations(*this, language);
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
