// The framework's texts speak the user's language, one language per message: Portuguese for
// every Portuguese locale, English for the rest; the program's own texts stay Portuguese.
#include "AppTestSupport.h"
#include "MainFrame.h"
#include "QtTranslations.h"
#include "resource.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstring>
#include <ostream>

// Failures show the text, not its bytes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// What the framework says, in one language.
struct Texts
{
    const char* title;
    // Expected from the real message box as well as from the message that the New command
    // produces.
    const char* saveQuestion;
    const char* proposedName;
    const char* notFound;     // after the path
    const char* badFormat;    // the line under the path
    // The languages put the path in different places, so the sentence is kept in pieces: English
    // gives "x.dvk could not be saved: " and Portuguese "Não foi possível salvar x.dvk: ", each
    // followed by the reason.
    const char* saveFailed;   // before the path
    const char* saveFailedOn; // between the path and the reason
    const char* openTitle;
    const char* saveAsTitle;
    const char* allFiles;
    const char* folderType;
};

// The empty text is saveFailed, because the English sentence starts with the path.
const Texts kEnglish = {"Untitled - DRAVEK",
                        "Save changes to Untitled?",
                        "Untitled.dvk",
                        " was not found.",
                        "Unexpected file format.",
                        "",
                        " could not be saved: ",
                        "Open",
                        "Save As",
                        "All Files (*)",
                        "Folder"};
// Filled by position like kEnglish. The fields all have the same type, so texts in the wrong order
// still compile; a new field needs its text at the same place in both tables.
const Texts kPortuguese = {"Sem título - DRAVEK",
                           "Salvar alterações em Sem título?",
                           "Sem título.dvk",
                           " não foi encontrado.",
                           "Formato de arquivo inesperado.",
                           "Não foi possível salvar ",
                           ": ",
                           "Abrir",
                           "Salvar como",
                           "Todos os arquivos (*)",
                           "Pasta"};

struct LocaleCase
{
    const char* name;
    // Points to one of the two tables above; IsPortuguese relies on that address.
    const Texts* texts;
};

// German stands for a language Qt speaks and the framework does not.
const LocaleCase kLocales[] = {
    {"pt_BR", &kPortuguese}, {"pt_PT", &kPortuguese}, {"pt", &kPortuguese},
    {"en_US", &kEnglish},    {"C", &kEnglish},        {"de_DE", &kEnglish},
};

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase.
void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Compares addresses, not texts, so a copy of kPortuguese would not count as Portuguese.
bool IsPortuguese(const LocaleCase& c)
{
    return c.texts == &kPortuguese;
}

// Runs each test once per locale. SetUp installs the translations before the test creates its
// application object, so texts fetched during start-up are already in the right language.
class FrameworkLanguageTest : public ::testing::TestWithParam<LocaleCase>
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_dir.isValid());
        // Kept rather than asserted, because Qt's own translations may be absent on a machine; the
        // message box test reads it to decide whether the button texts can be checked.
        m_bQtTranslated = CQtTranslations::Install(QLocale(GetParam().name));
        ASSERT_EQ(CQtTranslations::IsFrameworkTranslated(), IsPortuguese(GetParam()));
    }
    // googletest calls this even after a fatal assertion in the test, so the next locale does not
    // depend on this one having passed.
    void TearDown() override { CQtTranslations::Remove(); }

    const Texts& Expected() const { return *GetParam().texts; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    bool m_bQtTranslated = false;
};

TEST_P(FrameworkLanguageTest, FileCycleMessagesAreInOneLanguage)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* pFrame = app.GetMainWnd();
    EXPECT_EQ(pFrame->windowTitle(), U(Expected().title));
    // The program's own menus are Portuguese whatever the locale.
    ASSERT_FALSE(pFrame->menuBar()->actions().isEmpty());
    EXPECT_EQ(pFrame->menuBar()->actions().first()->text(), "&Arquivo");

    // A modified drawing: the question before New (cancelled), then Save As into a folder
    // that does not exist.
    ASSERT_TRUE(pFrame->OnCommand(ID_TOOL_RECT));
    // The question before New depends on this: an unmodified drawing would give no message to
    // check.
    ASSERT_TRUE(app.GetDocument()->IsModified());
    // True means that the command was handled, although New itself was cancelled.
    ASSERT_TRUE(pFrame->OnCommand(ID_FILE_NEW));
    ASSERT_EQ(app.m_messages.size(), 1u);
    EXPECT_EQ(app.m_messages.back().text, U(Expected().saveQuestion));

    // The folder "missing" is not created, so saving fails with the system's "No such file or
    // directory".
    const QString unsavable = Path("missing/drawing.dvk");
    // Queued before the command, since the test application answers the file prompt from this
    // list.
    app.m_fileNames.push_back(unsavable);
    ASSERT_TRUE(pFrame->OnCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(app.m_prompts.size(), 1u);
    EXPECT_EQ(app.m_prompts.back().proposedName, U(Expected().proposedName));
    ASSERT_EQ(app.m_messages.size(), 2u);
    // For English this is the full path followed by " could not be saved: "; what comes after it
    // in the message is the reason.
    const QString saveFailed = U(Expected().saveFailed) + unsavable + U(Expected().saveFailedOn);
    const QString& message = app.m_messages.back().text;
    EXPECT_TRUE(message.startsWith(saveFailed)) << message.toStdString();
    // The system's reason is in the sentence's language: English exactly as the C library
    // words it; in Portuguese the C library's Portuguese or, where the system lacks it, ours.
    const QString reason = message.mid(saveFailed.size()).chopped(1);
    // The reason has lost the sentence's last character, the full stop. The Portuguese wording
    // depends on the system, so it is only required to exist and not to be the English one.
    if (IsPortuguese(GetParam())) {
        EXPECT_NE(reason, "No such file or directory");
        EXPECT_FALSE(reason.isEmpty());
    } else {
        EXPECT_EQ(reason, "No such file or directory");
    }

    // The drawing is still modified after the failed save, so opening asks about it first; IDNO
    // lets the opening go on to the missing file.
    app.m_answers.push_back(IDNO);
    EXPECT_FALSE(OpenDocumentFile(app, Path("absent.dvk")));
    EXPECT_EQ(app.m_messages.back().text, Path("absent.dvk") + U(Expected().notFound));

    // The failed opening left the modified drawing in place, so the question comes again and needs
    // its own answer.
    app.m_answers.push_back(IDNO);
    QFile bad(Path("bad.dvk"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    ASSERT_EQ(bad.write("no drawing here"), 15);
    // Closed first so that the content is on disk when the application reads the file.
    bad.close();
    EXPECT_FALSE(OpenDocumentFile(app, Path("bad.dvk")));
    EXPECT_EQ(app.m_messages.back().text, Path("bad.dvk") + "\n" + U(Expected().badFormat));
    // Neither failed opening may replace the untitled drawing.
    EXPECT_EQ(pFrame->windowTitle(), U(Expected().title));
}

TEST_P(FrameworkLanguageTest, MessageBoxSpeaksWithQtsButtons)
{
    // The real application class, not CTestApp, which records messages; here an actual QMessageBox
    // has to appear.
    CDRAVEKApp app;
    QString text;
    QStringList buttons;
    Qt::WindowFlags flags;
    // Queued before DoMessageBox blocks. The timer fires inside the box's own event loop, copies
    // what is needed from the box and clicks Cancel, which lets the call below return.
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        text = pBox->text();
        flags = pBox->windowFlags();
        for (QMessageBox::StandardButton button :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            // The mnemonic mark is removed, since its position in the word differs between
            // translations.
            buttons.append(pBox->button(button)->text().remove('&'));
        }
        pBox->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(app.DoMessageBox(app.tr("Save changes to %1?").arg(app.tr("Untitled")),
                               MB_YESNOCANCEL | MB_ICONEXCLAMATION),
              IDCANCEL);
    EXPECT_EQ(text, U(Expected().saveQuestion));
    // A box of fixed size: title and close box, nothing to minimize or maximize.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(
        flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // German is left out of the button checks, because its texts depend on whether Qt's German
    // translation is installed.
    if (IsPortuguese(GetParam())) {
        // The framework's own text and the window flags have been checked by now; the skip gives
        // up the button texts only.
        if (!m_bQtTranslated) {
            GTEST_SKIP() << "Qt's Portuguese translations (qt6-translations-l10n) are missing";
        }
        EXPECT_EQ(buttons, QStringList({"Sim", U("Não"), "Cancelar"}));
    } else if (std::strcmp(GetParam().name, "de_DE") != 0) {
        EXPECT_EQ(buttons, QStringList({"Yes", "No", "Cancel"}));
    }
}

TEST_P(FrameworkLanguageTest, FileDialogsAreTitledAndShowWholeColumns)
{
    // One folder and one file: the wait below expects exactly these two rows.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("pasta"));
    QFile file(Path("desenho.dvk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end of the test.
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));

    CDRAVEKApp app;
    for (BOOL bOpen : {TRUE, FALSE}) {
        SCOPED_TRACE(bOpen ? "Open" : "Save As");
        QString title;
        QStringList filters;
        QString folderType;
        // Start values that fail the width checks below if the dialog's columns were never
        // measured.
        int nDateWidth = -1;
        int nDateContents = 0;
        // Works like the timer of the message box test: it runs inside the dialog's event loop,
        // and reject ends that loop. The model reads the folder in the background, so the lambda
        // waits for the rows before it looks at them.
        QTimer::singleShot(0, [&] {
            auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pDialog, nullptr);
            title = pDialog->windowTitle();
            filters = pDialog->nameFilters();
            auto* pTree = pDialog->findChild<QTreeView*>();
            auto* pModel = pDialog->findChild<QFileSystemModel*>();
            ASSERT_NE(pTree, nullptr);
            ASSERT_NE(pModel, nullptr);
            // sizeHintForColumn is public on the base: what the column's cells ask for.
            const QAbstractItemView* pView = pTree;
            // Both entries listed, with their details.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return pModel->rowCount(pTree->rootIndex()) == 2 &&
                       !pModel->index(Path("desenho.dvk"), 3).data().toString().isEmpty();
            }));
            // Column 2 holds the type and column 3 the modification date.
            folderType = pModel->index(Path("pasta"), 2).data().toString();
            // The fit comes after the entries; wait for it, then look.
            static_cast<void>(QTest::qWaitFor(
                [&] { return pTree->header()->sectionSize(3) >= pView->sizeHintForColumn(3); }));
            // The result of the wait is dropped on purpose: if the fit never comes, the widths
            // measured here make the check after the dialog fail.
            nDateWidth = pTree->header()->sectionSize(3);
            nDateContents = pView->sizeHintForColumn(3);
            pDialog->reject();
        });
        EXPECT_FALSE(
            app.DoPromptFileName(bOpen, "DRAVEK Files (*.dvk)", "dvk", bOpen ? "" : "x.dvk"));
        EXPECT_EQ(title, U(bOpen ? Expected().openTitle : Expected().saveAsTitle));
        // Open offers the program's filter and the one for all files, Save As only the program's.
        EXPECT_EQ(filters.size(), bOpen ? 2 : 1);
        EXPECT_EQ(filters.value(0), "DRAVEK Files (*.dvk)");
        if (bOpen) {
            EXPECT_EQ(filters.value(1), U(Expected().allFiles));
        }
        if (std::strcmp(GetParam().name, "de_DE") != 0) { // else Qt's own German
            EXPECT_EQ(folderType, U(Expected().folderType));
        }
        EXPECT_GE(nDateWidth, nDateContents);
        // Without this, a column with no contents and no width would pass the check above.
        EXPECT_GT(nDateContents, 0);
    }
    // Leaves the temporary folder before m_dir deletes it.
    QDir::setCurrent(oldCurrent);
}

INSTANTIATE_TEST_SUITE_P(Locales, FrameworkLanguageTest, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                             // googletest allows only letters, digits and underscores in these
                             // names; "pt_BR" fits, while "pt-BR" would be rejected.
                             return std::string(info.param.name);
                         });

} // namespace
