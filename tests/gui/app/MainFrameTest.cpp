// The main window as the user meets it: menus, keys, tool bars, texts, bar toggles and
// the routing of commands to their handlers.
#include "MainFrame.h"
#include "AppTestSupport.h"
#include "ContextMenu.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "QtImages.h"
#include "resource.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// Compares the main window's menus, keys, tool bars, images and texts with tables of expected
// values, then runs commands and checks what they change in the bars, the document and the view.
// The tables write command ids as numbers, so a changed id shows up as a failure. Every test gets
// a freshly started application from the fixture, whose Action helper finds the one QAction that
// menu, tool bar and keys share for a command. Where a test changes something without a command,
// it refreshes the actions through the idle update or a menu's aboutToShow before it reads them.
struct ExpectedItem
{
    UINT nID; // 0: separator
    const char* text;
};

struct ExpectedPopup
{
    const char* title;
    // In menu order and with separators included, because items are compared by position.
    std::vector<ExpectedItem> items;
};

// The part of a text after the tab is the key shown at the right of the item. It is only a label
// here; the real bindings are checked in AcceleratorsBindTheirCommands.
const std::vector<ExpectedPopup> kExpectedMenuBar = {
    {"&Arquivo",
     {{57600, "&Novo\tCtrl+N"},
      {57601, "&Abrir...\tCtrl+O"},
      {57603, "&Salvar\tCtrl+S"},
      {57604, "Salvar &Como..."},
      {0, nullptr},
      {57616, "Arquivos Recentes"},
      {0, nullptr},
      {57665, "Sai&r"}}},
    {"&Editar",
     {{57643, "&Desfazer\tCtrl+Z"},
      {0, nullptr},
      {57635, "&Recortar\tCtrl+X"},
      {57634, "&Copiar\tCtrl+C"},
      {57637, "Co&lar\tCtrl+V"},
      {32793, "Remover\tDel"}}},
    {"&Mostra",
     {{59392, "&Barra de Ferramentas"},
      {32779, "Barra de Ferramentas &Gráficas"},
      {32789, "Barra de Cores"},
      {59393, "&Status Bar"}}},
    {"Fe&rramentas",
     {{32771, "&Linha"},
      {32772, "&Círculo"},
      {32773, "Triângulo"},
      {32774, "Retângulo"},
      {32796, "Bitmap"}}},
    {"Cores",
     {{32800, "Branco"},
      {32801, "Cinza"},
      {32786, "Preto"},
      {32782, "Vermelho"},
      {32783, "Verde"},
      {32784, "Azul"},
      {32785, "Amarelo"},
      {32790, "Magenta"},
      {32791, "Cyan"}}},
    {"&A&juda", {{57664, "&Sobre DRAVEK..."}}},
};

// ContextMenuTable borrows this type and puts the item text in prompt and the prompt in tooltip.
struct ExpectedTexts
{
    UINT nID;
    const char* prompt;
    const char* tooltip; // null: none
};

// Texts must match letter for letter, so a wording changed in the program has to be changed here
// too.
const ExpectedTexts kExpectedTexts[] = {
    {32771, "Cria uma nova linha", "Linha"},
    {32772, "Cria um nov círculo", "Círculo"},
    {32773, "Cria um novo Triângulo", "Triângulo"},
    {32774, "Cria um novo retângulo", "Retângulo"},
    {32779, "Mostra ou esconde a Barra de Ferramentas Gráficas",
     "Mostra ou esconde Barra de Ferramentas Gráficas"},
    {32782, "Vermelho", "Vermelho"},
    {32783, "Verde", "Verde"},
    {32784, "Azul", "Azul"},
    {32785, "Amarelo", "Amarelo"},
    {32786, "Preto", "Preto"},
    {32789, "Mostra ou esconde a Barra de Cores", "Mostra ou esconde Barra de Cores"},
    {32790, "Magenta", "Magenta"},
    {32791, "Cyan", "Cyan"},
    {32793, "Remove o objeto selecionado", nullptr},
    {32796, "Insere Bitmap", "Insere Bitmap"},
    {32800, "Branco", "Branco"},
    {32801, "Cinza", "Cinza"},
    {57600, "Cria um novo desenho", "Novo"},
    {57601, "Abre um arquivo existente", "Abrir"},
    {57603, "Salva o desenho em arquivo", "Salvar"},
    {57604, "Save the active document with a new name", "Save As"},
    {57616, "Abre este arquivo", nullptr},
    {57617, "Abre este arquivo", nullptr},
    {57618, "Abre este arquivo", nullptr},
    {57619, "Abre este arquivo", nullptr},
    {57634, "Copia o ítem selecionado e guarda para uso futuro", "Copiar"},
    {57635, "Recorta o ítem selecionado e guarda para uso futuro", "Recortar"},
    {57637, "Recupera o que foi armazenado", "Colar"},
    {57643, "Desfaz a última operação", "Desfazer"},
    {57664, "Mostra versão do programa", "Sobre"},
    {57665, "Sair do aplicativo", "Sair"},
    {57680, "Switch to the next window pane", "Next Pane"},
    {57681, "Switch back to the previous window pane", "Previous Pane"},
    {59392, "Mostra ou esconde a Barra de Ferramentas", "Mostra ou esconde Barra de Ferramentas"},
    {59393, "Mostra ou esconde Barra de Status", "Mostra ou esconte Barra de Status"},
};

QString U8(const char* text)
{
    return QString::fromUtf8(text);
}

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
        // Brings enabled states and check marks up to date, so the tests start from the state a
        // user would see in an idle program.
        m_pFrame->OnIdleUpdateCmdUI();
    }

    // An ASSERT cannot be used in a function that returns a value, so a missing action is reported
    // and null is returned; a caller that could crash on it has to assert again.
    QAction* Action(UINT nID) const
    {
        QAction* pAction = m_pFrame->GetCommandAction(nID);
        EXPECT_NE(pAction, nullptr) << nID;
        return pAction;
    }

    CTestApp m_app;
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(MainFrameTest, MenuBarMatchesTheMainMenu)
{
    const QList<QAction*> popups = m_pFrame->menuBar()->actions();
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(popups.size(), qsizetype(kExpectedMenuBar.size()));
    for (size_t p = 0; p < kExpectedMenuBar.size(); ++p) {
        const ExpectedPopup& expected = kExpectedMenuBar[p];
        QMenu* pMenu = popups[qsizetype(p)]->menu();
        ASSERT_NE(pMenu, nullptr);
        EXPECT_EQ(pMenu->title(), U8(expected.title));
        // The unused recent-file slots are hidden.
        std::vector<QAction*> items;
        for (QAction* pItem : pMenu->actions()) {
            if (pItem->isVisible()) {
                items.push_back(pItem);
            }
        }
        // The count is checked first; otherwise a missing item would make the loop read past the
        // end of a list.
        ASSERT_EQ(items.size(), expected.items.size()) << expected.title;
        for (size_t i = 0; i < items.size(); ++i) {
            const ExpectedItem& item = expected.items[i];
            SCOPED_TRACE(std::string(expected.title) + " item " + std::to_string(i));
            // A separator carries no command, so only its kind is compared.
            if (item.nID == 0) {
                EXPECT_TRUE(items[i]->isSeparator());
                continue;
            }
            EXPECT_FALSE(items[i]->isSeparator());
            EXPECT_EQ(items[i]->data().toUInt(), item.nID);
            EXPECT_EQ(items[i]->text(), U8(item.text));
            // The same object, not just equal texts: disabling or checking the action once then
            // shows in each place that uses it.
            EXPECT_EQ(items[i], Action(item.nID)) << "one action per command";
        }
    }
    // With no recent files the placeholder stays grayed.
    EXPECT_FALSE(Action(ID_FILE_MRU_FILE1)->isEnabled());
}

TEST_F(MainFrameTest, ContextMenuTable)
{
    EXPECT_EQ(kObjCtxMenu.nResourceID, 137u);
    EXPECT_STREQ(kObjCtxMenu.pszTitle, "OBJCTX");
    const ExpectedTexts expected[] = {
        {32794, "Move para o topo", "Move o objeto selecionado para o topo"},
        {32795, "Move para baixo", "Move o objeto selecionado para baixo de todos outros objetos"},
        {0, nullptr, nullptr},
        {32798, "Carrega Bitmap", "Carraga um novo bitmap de arquivo"},
    };
    // Must hold before the loop, which indexes both tables together.
    ASSERT_EQ(kObjCtxMenu.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const CMenuItemDef& item = kObjCtxMenu.items[i];
        EXPECT_EQ(item.nID, expected[i].nID);
        // For the separator only the id 0 is compared; its texts are not looked at.
        if (expected[i].nID != 0) {
            // Here the second column is the item text, the third its prompt.
            EXPECT_STREQ(item.pszText, expected[i].prompt);
            EXPECT_STREQ(item.pszPrompt, expected[i].tooltip);
        }
    }
}

TEST_F(MainFrameTest, AcceleratorsBindTheirCommands)
{
    struct Key
    {
        QKeyCombination key;
        UINT nID;
    };
    // Some commands have two keys, such as Ctrl+C and Ctrl+Insert for 57634, so there are fewer
    // commands than rows.
    const Key keys[] = {
        {Qt::CTRL | Qt::Key_C, 57634},
        {Qt::CTRL | Qt::Key_N, 57600},
        {Qt::CTRL | Qt::Key_O, 57601},
        {Qt::CTRL | Qt::Key_S, 57603},
        {Qt::CTRL | Qt::Key_V, 57637},
        {Qt::ALT | Qt::Key_Backspace, 57643},
        {QKeyCombination(Qt::Key_Delete), 32793},
        {Qt::SHIFT | Qt::Key_Delete, 57635},
        {QKeyCombination(Qt::Key_F6), 57680},
        {Qt::SHIFT | Qt::Key_F6, 57681},
        {Qt::CTRL | Qt::Key_Insert, 57634},
        {Qt::SHIFT | Qt::Key_Insert, 57637},
        {Qt::CTRL | Qt::Key_X, 57635},
        {Qt::CTRL | Qt::Key_Z, 57643},
    };
    size_t nBound = 0;
    for (const Key& key : keys) {
        const QList<QKeySequence> shortcuts = Action(key.nID)->shortcuts();
        // Asks whether the key is among the shortcuts and not whether it is the first, since the
        // order is of no interest.
        EXPECT_TRUE(shortcuts.contains(QKeySequence(key.key)))
            << QKeySequence(key.key).toString().toStdString() << " -> " << key.nID;
    }
    // No key is bound twice or to anything else.
    for (UINT nID : {57600u, 57601u, 57603u, 57634u, 57635u, 57637u, 57643u, 32793u, 57680u, 57681u,
                     57604u, 57665u, 32771u, 32800u, 59392u}) {
        nBound += size_t(Action(nID)->shortcuts().size());
    }
    // All 14 keys were found above, so a total of 14 leaves no room for an extra one: six commands
    // have one key, four have two, and the last five ids in the list must have none.
    EXPECT_EQ(nBound, std::size(keys));
}

TEST_F(MainFrameTest, ToolBarsFollowTheirResources)
{
    struct ExpectedBar
    {
        QToolBar* pBar;
        const char* title;
        Qt::ToolBarArea area;
        QSize iconSize;
        // In bar order; 0 stands for a separator.
        std::vector<UINT> buttons;
    };
    const ExpectedBar bars[] = {
        {m_pFrame->m_wndToolBar,
         "",
         Qt::TopToolBarArea,
         QSize(16, 15),
         {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57664}},
        {m_pFrame->m_wndGraphBar,
         "Ferramentas Gráficas",
         Qt::LeftToolBarArea,
         QSize(32, 32),
         {32771, 32773, 32774, 32772, 32796}},
        {m_pFrame->m_wndColorBar,
         "Cores",
         Qt::BottomToolBarArea,
         QSize(32, 32),
         {32800, 32801, 32786, 32782, 32783, 32784, 32785, 32790, 32791}},
    };
    // The bars are compared in their starting state, before anything was moved or hidden.
    for (const ExpectedBar& bar : bars) {
        SCOPED_TRACE(bar.title);
        ASSERT_NE(bar.pBar, nullptr);
        EXPECT_EQ(bar.pBar->windowTitle(), U8(bar.title));
        EXPECT_EQ(m_pFrame->toolBarArea(bar.pBar), bar.area);
        EXPECT_TRUE(bar.pBar->isMovable());
        EXPECT_TRUE(bar.pBar->isFloatable());
        EXPECT_EQ(bar.pBar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_EQ(bar.pBar->iconSize(), bar.iconSize);
        const QList<QAction*> actions = bar.pBar->actions();
        // Fatal, since the loop below indexes the actions by the expected buttons; separators
        // count as actions too.
        ASSERT_EQ(actions.size(), qsizetype(bar.buttons.size()));
        for (size_t i = 0; i < bar.buttons.size(); ++i) {
            if (bar.buttons[i] == 0) {
                EXPECT_TRUE(actions[qsizetype(i)]->isSeparator()) << i;
                continue;
            }
            QAction* pAction = actions[qsizetype(i)];
            // The button is driven by the same action as the menu item, so both are enabled and
            // checked together.
            EXPECT_EQ(pAction, Action(bar.buttons[i])) << i;
            // Each button shows its own image of the strip, at the button size.
            QImage image = pAction->icon().pixmap(bar.iconSize).toImage();
            // QIcon does not enlarge a pixmap, so an image cut too small from the strip would show
            // up here as a smaller size.
            EXPECT_EQ(image.size(), bar.iconSize) << i;
            // A bar can hold any widget for an action; the cast proves that this one is a real
            // tool button.
            auto* pButton = qobject_cast<QToolButton*>(bar.pBar->widgetForAction(pAction));
            ASSERT_NE(pButton, nullptr);
            EXPECT_TRUE(pButton->autoRaise()) << "flat";
            EXPECT_EQ(pButton->toolTip(), pAction->toolTip());
        }
    }
    // The colour buttons are solid squares of their colours, in order.
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 0, 0),
                            qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),
                            qRgb(255, 255, 0),   qRgb(255, 0, 255),   qRgb(0, 255, 255)};
    const QList<QAction*> colourActions = m_pFrame->m_wndColorBar->actions();
    for (size_t i = 0; i < std::size(colours); ++i) {
        QImage image = colourActions[qsizetype(i)]->icon().pixmap(32, 32).toImage();
        // The centre of the 32 by 32 image, away from any border the picture may have.
        EXPECT_EQ(image.pixel(16, 16), colours[i]) << i;
    }
}

// The strips hold their images side by side, so width and button count belong together: 112 / 16
// gives 7 images for the main bar, 160 / 32 gives 5 for the graphic bar and 288 / 32 gives 9 for
// the colours. Separators take no image.
TEST_F(MainFrameTest, ResourceImagesLoad)
{
    const struct
    {
        const char* path;
        QSize size;
    } images[] = {
        {":/res/images/toolbar128.png", QSize(112, 15)},
        {":/res/images/toolbar130.png", QSize(160, 32)},
        {":/res/images/toolbar135.png", QSize(288, 32)},
        {":/res/images/icon128.png", QSize(32, 32)},
        {":/res/images/icon128-16.png", QSize(16, 16)},
        {":/res/images/icon129.png", QSize(32, 32)},
        {":/res/images/icon129-16.png", QSize(16, 16)},
    };
    for (const auto& image : images) {
        // An image that cannot be loaded is null and has size 0 by 0, so a missing resource fails
        // here as well.
        EXPECT_EQ(QImage(image.path).size(), image.size) << image.path;
    }
    EXPECT_FALSE(m_pFrame->windowIcon().isNull());
}

TEST_F(MainFrameTest, PromptsAndToolTips)
{
    for (const ExpectedTexts& texts : kExpectedTexts) {
        SCOPED_TRACE(texts.nID);
        QAction* pAction = Action(texts.nID);
        ASSERT_NE(pAction, nullptr);
        EXPECT_EQ(pAction->statusTip(), U8(texts.prompt));
        // An action without a tool tip of its own returns one made from its text, so there is
        // nothing to compare for the null rows.
        if (texts.tooltip != nullptr) {
            EXPECT_EQ(pAction->toolTip(), U8(texts.tooltip));
        }
    }
}

TEST_F(MainFrameTest, StatusBarShowsPromptsAndOtherwiseIdleText)
{
    QStatusBar* pStatus = m_pFrame->m_wndStatusBar;
    EXPECT_EQ(pStatus->currentMessage(), "Pronto");

    // A highlighted menu item shows its prompt, and only that.
    QAction* pRemove = Action(ID_EDIT_REMOVE);
    // Sends the action's prompt to the menu bar as a status tip event, as highlighting the item
    // does, without a menu having to open.
    ASSERT_TRUE(pRemove->showStatusText(m_pFrame->menuBar()));
    EXPECT_EQ(pStatus->currentMessage(), "Remove o objeto selecionado");
    // An empty tip stands for leaving the item. It must bring the idle text back, not leave the
    // bar blank, and the same event is used again for the button below.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(m_pFrame->menuBar(), &leave);
    EXPECT_EQ(pStatus->currentMessage(), "Pronto");

    // The mouse on a tool bar button shows the command's prompt.
    QAction* pCircle = Action(ID_TOOL_CIRCLE);
    QWidget* pButton = m_pFrame->m_wndGraphBar->widgetForAction(pCircle);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->toolTip(), U8("Círculo"));
    // Uses the button's own tip, so the check below covers both the text on the button and its way
    // up to the status bar.
    QStatusTipEvent hover(pButton->statusTip());
    QApplication::sendEvent(pButton, &hover);
    EXPECT_EQ(pStatus->currentMessage(), U8("Cria um nov círculo"));
    QApplication::sendEvent(pButton, &leave);
    EXPECT_EQ(pStatus->currentMessage(), "Pronto");
}

// Hides and shows each bar in turn through its command and compares all four bars each time. There
// is no idle update in between, so the check marks must be right as soon as OnCommand returns.
TEST_F(MainFrameTest, ViewMenuTogglesOnlyItsOwnBar)
{
    struct Toggle
    {
        UINT nID;
        QWidget* pBar;
    };
    const Toggle toggles[] = {
        {ID_VIEW_TOOLBAR, m_pFrame->m_wndToolBar},
        {ID_VIEW_GRAPHBAR, m_pFrame->m_wndGraphBar},
        {ID_VIEW_COLORBAR, m_pFrame->m_wndColorBar},
        {ID_VIEW_STATUS_BAR, m_pFrame->m_wndStatusBar},
    };
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.nID);
        ASSERT_TRUE(m_pFrame->OnCommand(toggle.nID));
        for (const Toggle& other : toggles) {
            // Only the bar of this round is hidden: with the colour bar switched off, the other
            // three must still be shown and checked.
            const bool expectShown = other.nID != toggle.nID;
            EXPECT_EQ(other.pBar->isVisible(), expectShown) << other.nID;
            // The command of a hidden bar must stay enabled, or the user could not bring the bar
            // back.
            EXPECT_TRUE(Action(other.nID)->isEnabled());
            EXPECT_EQ(Action(other.nID)->isChecked(), expectShown) << other.nID;
        }
        // The second call undoes the first, so the next round starts with all bars shown again.
        ASSERT_TRUE(m_pFrame->OnCommand(toggle.nID));
        for (const Toggle& other : toggles) {
            EXPECT_TRUE(other.pBar->isVisible()) << other.nID;
            EXPECT_TRUE(Action(other.nID)->isChecked()) << other.nID;
        }
    }
    // The bar keeps its dock side across hiding.
    EXPECT_EQ(m_pFrame->toolBarArea(m_pFrame->m_wndGraphBar), Qt::LeftToolBarArea);
}

TEST_F(MainFrameTest, ClosingABarClearsItsCheckMark)
{
    // Closes the bar directly and not through its command, so the action learns of it only when
    // the idle update looks at the bar.
    m_pFrame->m_wndColorBar->close();
    m_pFrame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(Action(ID_VIEW_COLORBAR)->isChecked());
    EXPECT_TRUE(Action(ID_VIEW_GRAPHBAR)->isChecked());
    // The command must go by the bar's real state: as the bar is hidden, one call has to show it.
    ASSERT_TRUE(m_pFrame->OnCommand(ID_VIEW_COLORBAR));
    EXPECT_TRUE(m_pFrame->m_wndColorBar->isVisible());
    EXPECT_TRUE(Action(ID_VIEW_COLORBAR)->isChecked());
}

TEST_F(MainFrameTest, CommandsWithoutHandlersAreDisabledAndTheirKeysDoNothing)
{
    // These ids have an action with texts and keys but no handler, so OnCommand must return false
    // and change nothing.
    for (UINT nID :
         {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_NEXT_PANE, ID_PREV_PANE}) {
        EXPECT_FALSE(Action(nID)->isEnabled()) << nID;
        EXPECT_FALSE(m_pFrame->OnCommand(nID)) << nID;
    }
    // A sample of commands with handlers, to show that the update does not simply gray everything.
    for (UINT nID : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_APP_EXIT, ID_APP_ABOUT,
                     ID_TOOL_LINE, ID_TOOL_BITMAP, ID_COLOR_RED}) {
        EXPECT_TRUE(Action(nID)->isEnabled()) << nID;
    }

    // Delete removes the selection; the keys of the disabled commands leave it alone.
    CDRAVEKDoc* pDoc = m_app.GetDocument();
    // Leaves the new rectangle as the selection, which gives the Delete key something to remove
    // and the other keys something to spare.
    ASSERT_TRUE(m_pFrame->OnCommand(ID_TOOL_RECT));
    ASSERT_EQ(pDoc->GetObjectCount(), 1);
    CDRAVEKView* pView = m_pFrame->GetActiveView();
    // Shortcuts reach the active window only.
    m_pFrame->activateWindow();
    QCoreApplication::processEvents();
    // Fatal, because with an inactive frame the keys below would do nothing and the first half of
    // the check would pass for the wrong reason.
    ASSERT_EQ(QApplication::activeWindow(), m_pFrame);
    pView->setFocus();
    // Shift+Delete is the interesting one: it belongs to the disabled Cut and must not be taken
    // for a plain Delete by the view.
    for (QKeyCombination key :
         {Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_X, Qt::ALT | Qt::Key_Backspace,
          QKeyCombination(Qt::Key_F6), Qt::SHIFT | Qt::Key_F6}) {
        QTest::keyClick(pView, key.key(), key.keyboardModifiers());
    }
    EXPECT_EQ(pDoc->GetObjectCount(), 1);
    EXPECT_NE(pView->m_pSelection, nullptr);
    // The same view and focus as before, so the difference lies in the key alone.
    QTest::keyClick(pView, Qt::Key_Delete);
    EXPECT_EQ(pDoc->GetObjectCount(), 0);
    // The view must drop its pointer together with the object, or it would go on pointing to a
    // removed one.
    EXPECT_EQ(pView->m_pSelection, nullptr);
    // Remove depends on the selection, so the action is refreshed before its state is read.
    m_pFrame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(Action(ID_EDIT_REMOVE)->isEnabled());
}

TEST_F(MainFrameTest, MenusUpdateBeforeTheyOpen)
{
    QAction* pSave = Action(ID_FILE_SAVE);
    // A new, unmodified drawing has nothing to save.
    EXPECT_FALSE(pSave->isEnabled());
    // Changes the document without a command, so the Save action may still be out of date until
    // the menu is about to open.
    m_app.GetDocument()->SetModifiedFlag(TRUE);
    QMenu* pFileMenu = m_pFrame->menuBar()->actions().first()->menu();
    // Emits the signal that Qt sends just before a menu opens; the update is tested without
    // showing a popup that would grab the input.
    emit pFileMenu->aboutToShow();
    EXPECT_TRUE(pSave->isEnabled());

    // The colour marks follow the background while nothing is selected.
    emit pFileMenu->aboutToShow();
    EXPECT_TRUE(Action(ID_COLOR_WHITE)->isChecked());
    EXPECT_FALSE(Action(ID_COLOR_RED)->isChecked());
    // With nothing selected, the colour goes to the background. The marks are read without another
    // aboutToShow, so the command itself must refresh them.
    ASSERT_TRUE(m_pFrame->OnCommand(ID_COLOR_RED));
    EXPECT_TRUE(Action(ID_COLOR_RED)->isChecked());
    // The marks exclude each other: choosing red has to clear white.
    EXPECT_FALSE(Action(ID_COLOR_WHITE)->isChecked());
}

TEST_F(MainFrameTest, NewDrawingTitleAndOnePaneStatusBar)
{
    // The fixture installs no translation through CQtTranslations, so the framework's part of the
    // title is in English.
    EXPECT_EQ(m_pFrame->windowTitle(), "Untitled - DRAVEK");
    EXPECT_TRUE(m_pFrame->isVisible());
    EXPECT_TRUE(m_pFrame->acceptDrops());
    // The active view is the central widget itself, with no pane or splitter between it and the
    // frame.
    EXPECT_EQ(m_pFrame->centralWidget(), m_pFrame->GetActiveView());
    // Nothing but the message area: no indicator panes.
    EXPECT_TRUE(
        m_pFrame->m_wndStatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).isEmpty());
}

} // namespace
