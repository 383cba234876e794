// What assistive technology reads from the main window: its tool bars, menus and canvas.
#include "ActionAccessibility.h"
#include "AppTestSupport.h"
#include "DRAVEKView.h"
#include "MainFrame.h"
#include "resource.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString AccessibleName(QObject* pObject)
{
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pObject);
    return pInterface != nullptr ? pInterface->text(QAccessible::Name) : QString("<none>");
}

class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before InitInstance, so that what an earlier test stored in the profile does not
        // reach this application.
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
    }

    CTestApp m_app;
    // Null until SetUp has run; to be used only while m_app lives.
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(AccessibilityTest, ToolBarButtonsAreNamedByTheirToolTipWord)
{
    struct Case
    {
        UINT nID;
        const char* name;
    };
    const Case cases[] = {
        {ID_FILE_NEW, "Novo"},   {ID_FILE_OPEN, "Abrir"},    {ID_FILE_SAVE, "Salvar"},
        {ID_APP_ABOUT, "Sobre"}, {ID_COLOR_RED, "Vermelho"},
    };
    for (const Case& c : cases) {
        QAction* pAction = m_pFrame->GetCommandAction(c.nID);
        ASSERT_NE(pAction, nullptr) << c.nID;
        QToolBar* pBar = nullptr;
        // Finds the bar that holds the action, because widgetForAction gives null for an action
        // that was not added to the bar asked.
        for (QToolBar* bar :
             {m_pFrame->m_wndToolBar, m_pFrame->m_wndGraphBar, m_pFrame->m_wndColorBar}) {
            if (bar->actions().contains(pAction)) {
                pBar = bar;
            }
        }
        ASSERT_NE(pBar, nullptr) << c.nID;
        EXPECT_EQ(AccessibleName(pBar->widgetForAction(pAction)).toStdString(), c.name);
    }

    // Every button of every bar: its tool tip's word, never a mnemonic or shortcut column.
    for (QToolBar* bar :
         {m_pFrame->m_wndToolBar, m_pFrame->m_wndGraphBar, m_pFrame->m_wndColorBar}) {
        for (QAction* pAction : bar->actions()) {
            if (pAction->isSeparator()) {
                continue;
            }
            const QString name = AccessibleName(bar->widgetForAction(pAction));
            // Comparing with the tool tip catches a button that falls back to its menu text, which
            // for New would be "&Novo", a tab and "Ctrl+N".
            EXPECT_EQ(name, pAction->toolTip()) << pAction->text().toStdString();
            EXPECT_FALSE(name.contains('\t') || name.contains('&')) << name.toStdString();
        }
    }
}

TEST_F(AccessibilityTest, MenusKeepTheirTextsAndShortcutColumn)
{
    // The action keeps its text as the menus draw it, with "&" before the mnemonic and the
    // shortcut column after the tab. Cleaning belongs to the accessible name alone, so it must not
    // alter the action.
    QAction* pNew = m_pFrame->GetCommandAction(ID_FILE_NEW);
    EXPECT_EQ(pNew->text(), "&Novo\tCtrl+N");
    EXPECT_EQ(pNew->toolTip(), "Novo");
    // An action with no tool tip is named by its menu text, cleaned.
    QAction* pExit = m_pFrame->GetCommandAction(ID_APP_EXIT);
    EXPECT_EQ(pExit->iconText(), "Sair");
}

// The interface of each item of a menu, menu bar items first.
std::vector<QAccessibleInterface*> MenuItems(QMenuBar* pBar)
{
    std::vector<QAccessibleInterface*> items;
    QAccessibleInterface* pBarInterface = QAccessible::queryAccessibleInterface(pBar);
    for (int i = 0; i < pBarInterface->childCount(); ++i) {
        items.push_back(pBarInterface->child(i));
    }
    for (QAction* pMenuAction : pBar->actions()) {
        // Goes one level down only: items inside a submenu are not collected. A null interface
        // ends the inner loop at once.
        QAccessibleInterface* pMenu = QAccessible::queryAccessibleInterface(pMenuAction->menu());
        for (int i = 0; pMenu != nullptr && i < pMenu->childCount(); ++i) {
            items.push_back(pMenu->child(i));
        }
    }
    return items;
}

// An item without an action interface gives the marker "<no actions>", so that it cannot be
// mistaken for an item that has actions but no shortcut, which gives an empty list.
QStringList KeyBindings(QAccessibleInterface* pItem)
{
    QAccessibleActionInterface* pActions = pItem->actionInterface();
    return pActions != nullptr
               ? pActions->keyBindingsForAction(QAccessibleActionInterface::pressAction())
               : QStringList{"<no actions>"};
}

TEST_F(AccessibilityTest, MenuItemsAreNamedWithoutMnemonicOrShortcutWhichIsTheirKeyBinding)
{
    struct Case
    {
        const char* name;
        const char* keyBinding; // empty for none
    };
    const Case cases[] = {
        {"Arquivo", ""},      {"Ajuda", ""}, {"Novo", "Ctrl+N"},
        {"Salvar", "Ctrl+S"}, {"Sair", ""},  {"Barra de Ferramentas", ""},
    };
    const std::vector<QAccessibleInterface*> items = MenuItems(m_pFrame->menuBar());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = std::find_if(items.begin(), items.end(), [&](QAccessibleInterface* p) {
            return p->text(QAccessible::Name) == QString::fromUtf8(c.name);
        });
        ASSERT_NE(it, items.end());
        // No key binding means an empty list, not a list with one empty string in it; the two
        // compare as different.
        const QStringList expected =
            *c.keyBinding != '\0' ? QStringList{c.keyBinding} : QStringList{};
        EXPECT_EQ(KeyBindings(*it), expected);
        EXPECT_EQ((*it)->role(), QAccessible::MenuItem);
    }
    for (QAccessibleInterface* pItem : items) {
        const QString name = pItem->text(QAccessible::Name);
        EXPECT_FALSE(name.contains('\t') || name.contains('&')) << name.toStdString();
        // Works in both directions: a separator must have no name, and an item without a name must
        // be a separator.
        EXPECT_EQ(pItem->role() == QAccessible::Separator, name.isEmpty()) << name.toStdString();
    }

    // Choosing an item through its interface runs the command, as a click would.
    auto colorBarItem = std::find_if(items.begin(), items.end(), [](QAccessibleInterface* p) {
        return p->text(QAccessible::Name) == "Barra de Cores";
    });
    ASSERT_NE(colorBarItem, items.end());
    // isVisibleTo tells whether the bar would show along with the frame, so the check does not
    // depend on the frame itself being on screen.
    const bool bShown = m_pFrame->m_wndColorBar->isVisibleTo(m_pFrame);
    (*colorBarItem)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(m_pFrame->m_wndColorBar->isVisibleTo(m_pFrame), bShown);
}

TEST_F(AccessibilityTest, PlainMenuTextDropsMnemonicsAndTheShortcutColumn)
{
    // "&A&juda" has more than one mark to drop, "&&" stands for one literal "&" and must survive
    // as such, and in "Fim&" the mark is the last character, with nothing after it to underline.
    const std::pair<const char*, const char*> cases[] = {
        {"&Novo\tCtrl+N", "Novo"},           {"&A&juda", "Ajuda"}, {"Sai&r", "Sair"},
        {"Salvar && sair", "Salvar & sair"}, {"Fim&", "Fim"},      {"", ""},
    };
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(CActionAccessibility::PlainMenuText(text), plain) << text;
    }
}

TEST_F(AccessibilityTest, CanvasBarsAndTheirExtensionButtonsHaveNames)
{
    // The view is a scroll area whose viewport is a widget of its own, so both have to carry the
    // name.
    EXPECT_EQ(AccessibleName(m_pFrame->GetActiveView()), QString::fromUtf8("Área de desenho"));
    EXPECT_EQ(AccessibleName(m_pFrame->GetActiveView()->viewport()),
              QString::fromUtf8("Área de desenho"));
    const std::pair<QToolBar*, const char*> bars[] = {
        {m_pFrame->m_wndToolBar, "Barra de Ferramentas"},
        {m_pFrame->m_wndGraphBar, "Ferramentas Gráficas"},
        {m_pFrame->m_wndColorBar, "Cores"},
    };
    for (const auto& [pBar, name] : bars) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AccessibleName(pBar), QString::fromUtf8(name));
        // Every button of the bar is named, the extension button too.
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pBar);
        bool bExtension = false;
        for (int i = 0; i < pInterface->childCount(); ++i) {
            QAccessibleInterface* pChild = pInterface->child(i);
            // Either sign is enough to know a separator: its role, or the class name of Qt's own
            // separator widget. It has no name to check.
            if (pChild->role() == QAccessible::Separator ||
                pChild->object()->inherits("QToolBarSeparator")) {
                continue;
            }
            const QString childName = pChild->text(QAccessible::Name);
            EXPECT_FALSE(childName.isEmpty()) << pChild->object()->metaObject()->className();
            // Qt gives this object name to the button that opens the items that do not fit in the
            // bar. Its name must begin with the bar's, as in "Cores: mais botões", so that the
            // extension buttons of the three bars can be told apart.
            if (pChild->object()->objectName() == "qt_toolbar_ext_button") {
                bExtension = true;
                EXPECT_EQ(childName, QString::fromUtf8(name) + QString::fromUtf8(": mais botões"));
            }
        }
        // Without this the test would still pass if no child had that object name and the
        // extension button had never been checked.
        EXPECT_TRUE(bExtension);
    }
    // The caption a floating standard bar shows stays empty.
    EXPECT_EQ(m_pFrame->m_wndToolBar->windowTitle(), "");
}

} // namespace
