// What assistive technology reads from the main window's tool bars.
#include "AppTestSupport.h"
#include "MainFrame.h"
#include "resource.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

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
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
    }

    CTestApp m_app;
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
            EXPECT_EQ(name, pAction->toolTip()) << pAction->text().toStdString();
            EXPECT_FALSE(name.contains('\t') || name.contains('&')) << name.toStdString();
        }
    }
}

TEST_F(AccessibilityTest, MenusKeepTheirTextsAndShortcutColumn)
{
    QAction* pNew = m_pFrame->GetCommandAction(ID_FILE_NEW);
    EXPECT_EQ(pNew->text(), "&Novo\tCtrl+N");
    EXPECT_EQ(pNew->toolTip(), "Novo");
    // An action with no tool tip is named by its menu text, cleaned.
    QAction* pExit = m_pFrame->GetCommandAction(ID_APP_EXIT);
    EXPECT_EQ(pExit->iconText(), "Sair");
}

} // namespace
