#pragma once
#include <QLocale>
#include <QString>

// The texts of Qt and of our framework (file cycle messages, dialog titles, the name of an
// unsaved drawing) in the user's language, one language per message. The framework's texts
// are worded in English and translated for Portuguese locales. The program's own texts are
// Portuguese whatever the locale and are not touched.
class CQtTranslations
{
public:
    // Installs, for locale, Qt's translation from Qt's translations folder, our additions
    // for texts Qt's translation lacks, and the framework's translation; replaces what an
    // earlier call installed. The C library's messages (the system's reasons for a failure,
    // which the framework's sentences quote) are switched to the framework's language.
    // FALSE when Qt has no translation for locale (English, or the package is missing).
    static bool Install(const QLocale& locale = QLocale::system());
    // Takes out every translator Install put in and gives the C library its message
    // language back.
    static void Remove();
    // TRUE while the framework's texts are translated.
    static bool IsFrameworkTranslated();
    // The system's reason for the errno value nError, in the framework's language: the C
    // library's wording when it speaks that language, else ours.
    static QString SystemReason(int nError);
    // A reason Qt gave for a failed file operation whose errno value is nError, in the
    // framework's language.
    static QString FileErrorReason(const QString& qtReason, int nError);
};
