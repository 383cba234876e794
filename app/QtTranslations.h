#pragma once
#include <QLocale>

// Qt's own texts (file dialog labels, message-box buttons) in the user's language. The
// program's texts are Portuguese whatever the locale and are not touched.
class CQtTranslations
{
public:
    // Installs Qt's translation for locale from Qt's translations folder into the running
    // application. FALSE when Qt has none for it (English, or the package is missing).
    static bool Install(const QLocale& locale = QLocale::system());
};
