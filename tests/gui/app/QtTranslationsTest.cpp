// Qt's own dialog texts follow the user's locale; the program's Portuguese texts stay.
#include "QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// The application starts as a Brazilian user's would, so QLocale::system() is theirs.
class CPortugueseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qunsetenv("LANGUAGE");
        qputenv("LC_ALL", "pt_BR.UTF-8");
        qputenv("LANG", "pt_BR.UTF-8");
        static int argc = 1;
        static char name[] = "dravek-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CPortugueseEnvironment);

bool QtHasPortuguese()
{
    return !QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                .entryList({"qtbase_pt*.qm"}, QDir::Files)
                .isEmpty();
}

// Each test installs what it needs and takes it out again, in any order.
class QtTranslationsTest : public ::testing::Test
{
protected:
    void TearDown() override { CQtTranslations::Remove(); }
};

TEST_F(QtTranslationsTest, EnglishKeepsQtsOwnTexts)
{
    // Some Qt builds ship an English file, some none; either way the texts stay English.
    CQtTranslations::Install(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

TEST_F(QtTranslationsTest, MessageBoxAndFileDialogSpeakTheSystemLanguage)
{
    if (!QtHasPortuguese()) {
        GTEST_SKIP() << "Qt's Portuguese translations (qt6-translations-l10n) are not installed";
    }
    ASSERT_EQ(QLocale::system().language(), QLocale::Portuguese);
    ASSERT_TRUE(CQtTranslations::Install());

    QMessageBox box(QMessageBox::Question, "DRAVEK", QString::fromUtf8("Salvar alterações?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Sim");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QString::fromUtf8("Não"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Cancelar");
    // Our own text is shown as given.
    EXPECT_EQ(box.text(), QString::fromUtf8("Salvar alterações?"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

} // namespace
