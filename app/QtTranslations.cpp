#include "QtTranslations.h"

#include "FileException.h"
#include "FrameworkTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <langinfo.h>
#include <locale.h>

// The .qm files built from app/translations/ live in the program's resources.
static void InitTranslationResources()
{
    Q_INIT_RESOURCE(dravek_translations);
}

namespace {
// Embedded with the program, so the build tree and an installed program find the same.
const char* const kOwnTranslationsDir = ":/translations";

struct CInstalled
{
    std::vector<QPointer<QTranslator>> translators;
    // The C library's message language before Install changed it.
    std::optional<std::string> savedMessagesLocale;
    bool bFrameworkTranslated = false;
    // The C library words its messages in the framework's language.
    bool bLibraryAgrees = true;
};

CInstalled& Installed()
{
    static CInstalled installed;
    return installed;
}

// Loads file_<language> for locale from dir and installs it; FALSE when there is none.
bool InstallTranslator(const QLocale& locale, const QString& file, const QString& dir)
{
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // file_pt_BR, then file_pt, as the locale's UI languages ask.
    if (translator->load(locale, file, "_", dir) &&
        QCoreApplication::installTranslator(translator)) {
        Installed().translators.emplace_back(translator);
        return true;
    }
    delete translator;
    return false;
}

// The C library's message for ENOENT under the message locale set now.
std::string LibraryWording()
{
    return std::strerror(ENOENT);
}

std::string EnglishWording()
{
    locale_t c = ::newlocale(LC_MESSAGES_MASK, "C", locale_t(nullptr));
    std::string text = c != locale_t(nullptr) ? ::strerror_l(ENOENT, c) : "";
    if (c != locale_t(nullptr)) {
        ::freelocale(c);
    }
    return text;
}

// Makes the C library word its messages in Portuguese, if it can. The user's locale is
// tried first; the framework's translation is Brazilian, so pt_BR after it.
bool SwitchLibraryToPortuguese(const QLocale& locale)
{
    // Messages come in the character set of LC_CTYPE: under anything but UTF-8 (the C
    // locale when the user's is not on the system) accents would be lost.
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) {
        return false;
    }
    const std::string english = EnglishWording();
    const std::string current = std::setlocale(LC_MESSAGES, nullptr);
    if (current.rfind("pt", 0) == 0 && LibraryWording() != english) {
        return true;
    }
    const std::string name = locale.name().toStdString();
    for (const std::string& candidate :
         {name + ".UTF-8", name, std::string("pt_BR.UTF-8"), std::string("pt_PT.UTF-8")}) {
        if (std::setlocale(LC_MESSAGES, candidate.c_str()) != nullptr &&
            LibraryWording() != english) {
            return true;
        }
    }
    std::setlocale(LC_MESSAGES, current.c_str());
    return false;
}
} // namespace

bool CQtTranslations::Install(const QLocale& locale)
{
    Remove();
    InitTranslationResources();
    CInstalled& installed = Installed();

    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool bQt = InstallTranslator(locale, "qtbase", qtDir);
    // Qt ships Brazilian Portuguese only; every Portuguese locale is better served by it than
    // by English buttons under Portuguese sentences.
    if (!bQt && locale.language() == QLocale::Portuguese) {
        bQt = InstallTranslator(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", qtDir);
    }
    // Installed after Qt's, so looked in first: it holds only texts Qt's translation lacks.
    InstallTranslator(locale, "dravek_qt", kOwnTranslationsDir);
    installed.bFrameworkTranslated = InstallTranslator(locale, "dravek", kOwnTranslationsDir);

    // A framework sentence quotes the system's reason for a failure, which the C library
    // words in its message locale. It is made to speak the sentence's language: English
    // when the framework is not translated, the translation's language when it can.
    installed.savedMessagesLocale = std::setlocale(LC_MESSAGES, nullptr);
    if (installed.bFrameworkTranslated) {
        installed.bLibraryAgrees = SwitchLibraryToPortuguese(locale);
    } else {
        std::setlocale(LC_MESSAGES, "C");
        installed.bLibraryAgrees = true;
    }
    return bQt;
}

void CQtTranslations::Remove()
{
    CInstalled& installed = Installed();
    for (const QPointer<QTranslator>& translator : installed.translators) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    installed.translators.clear();
    if (installed.savedMessagesLocale) {
        std::setlocale(LC_MESSAGES, installed.savedMessagesLocale->c_str());
        installed.savedMessagesLocale.reset();
    }
    installed.bFrameworkTranslated = false;
    installed.bLibraryAgrees = true;
}

bool CQtTranslations::IsFrameworkTranslated()
{
    return Installed().bFrameworkTranslated;
}

QString CQtTranslations::SystemReason(int nError)
{
    if (Installed().bLibraryAgrees) {
        return QString::fromLocal8Bit(std::strerror(nError));
    }
    // The C library cannot speak the framework's language here (its locale is not on the
    // system): our own words for the causes a file operation meets.
    const int nCause = CFileException::ErrnoToCause(nError);
    if (nCause == CFileException::genericException) {
        return CFrameworkTexts::tr("system error %1").arg(nError);
    }
    return CFrameworkTexts::FileCauseReason(nCause);
}

QString CQtTranslations::FileErrorReason(const QString& qtReason, int nError)
{
    // Qt words a few errno values itself, in Qt's language (which need not be the
    // framework's: German under de_DE), and the rest through the C library. Only a reason
    // that is Qt's wording of nError is replaced: errno may have moved on since, and Qt
    // has reasons of its own.
    if (qtReason != qt_error_string(nError)) {
        return qtReason;
    }
    return SystemReason(nError);
}
