// Floating tool bars: a caption with the bar's title and a close box that the View menu's
// check mark follows, and the ways back into the frame.
#include "AppTestSupport.h"
#include "FloatingToolBarWindow.h"
#include "MainFrame.h"
#include "resource.h"

#include <QAction>
#include <QCursor>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Floats and docks the frame's tool bars and checks the window, the dock area and the View menu's
// check mark after each step. A test floats a bar with FloatToolBar or by dragging its handle,
// then finds its window with CFloatingToolBarWindow::Of, which gives null once the bar is docked
// again. Events are processed after a drag or a double click before the result is read. Check
// marks are read through Checked, which refreshes them first.
class FloatingToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        // A fatal failure here makes googletest skip the test body, so no test runs with a null
        // m_pFrame.
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
        m_pFrame->OnIdleUpdateCmdUI();
    }

    // Runs the idle update before reading the action, so the answer reflects the bar as it is now
    // and not as it was at the last update.
    bool Checked(UINT nID)
    {
        m_pFrame->OnIdleUpdateCmdUI();
        return m_pFrame->GetCommandAction(nID)->isChecked();
    }

    CTestApp m_app;
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(FloatingToolBarTest, CloseBoxHidesTheBarAndClearsItsCheckMark)
{
    struct Bar
    {
        QToolBar* pBar;
        UINT nID;
        const char* caption;
        // The side the bar is docked on before it is floated, and so the side the double click
        // must return it to.
        Qt::ToolBarArea home;
    };
    // The main tool bar has an empty title, so its floating window must have an empty caption too.
    const Bar bars[] = {
        {m_pFrame->m_wndGraphBar, ID_VIEW_GRAPHBAR, "Ferramentas Gráficas", Qt::LeftToolBarArea},
        {m_pFrame->m_wndColorBar, ID_VIEW_COLORBAR, "Cores", Qt::BottomToolBarArea},
        {m_pFrame->m_wndToolBar, ID_VIEW_TOOLBAR, "", Qt::TopToolBarArea},
    };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.caption);
        m_pFrame->FloatToolBar(bar.pBar);
        CFloatingToolBarWindow* pWindow = CFloatingToolBarWindow::Of(bar.pBar);
        ASSERT_NE(pWindow, nullptr);
        EXPECT_TRUE(pWindow->isWindow());
        EXPECT_TRUE(pWindow->isVisible());
        EXPECT_EQ(pWindow->windowTitle(), QString::fromUtf8(bar.caption));
        // QMainWindow reports NoToolBarArea for a bar that is not in its layout, so this proves
        // the bar really left the frame.
        EXPECT_EQ(m_pFrame->toolBarArea(bar.pBar), Qt::NoToolBarArea);
        EXPECT_TRUE(Checked(bar.nID));

        // Its buttons' prompts still reach the frame's status bar.
        QWidget* pButton = bar.pBar->widgetForAction(bar.pBar->actions().last());
        // Built by hand as Qt would send it when the mouse enters the button. The button now sits
        // in another top-level window, so the prompt reaches the frame only if it is handed on
        // from there.
        QStatusTipEvent hover(pButton->statusTip());
        QApplication::sendEvent(pButton, &hover);
        EXPECT_EQ(m_pFrame->m_wndStatusBar->currentMessage(), pButton->statusTip());
        // An empty tip is what Qt sends when the mouse leaves; it ends the prompt before the next
        // step.
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(pButton, &leave);

        QTest::mouseClick(pWindow->GetCloseButton(), Qt::LeftButton);
        EXPECT_FALSE(pWindow->isVisible());
        EXPECT_FALSE(Checked(bar.nID));
        // The other bars are shown at this point, either not yet floated or already docked again
        // by an earlier round, so their marks must be untouched.
        for (const Bar& other : bars) {
            if (other.nID != bar.nID) {
                EXPECT_TRUE(Checked(other.nID)) << other.caption;
            }
        }

        // The View menu shows it again where it floated, and hides it again.
        ASSERT_TRUE(m_pFrame->OnCommand(bar.nID));
        EXPECT_TRUE(pWindow->isVisible());
        // Hiding must keep the same window object: a new one would lose the place where the bar
        // floated.
        EXPECT_EQ(CFloatingToolBarWindow::Of(bar.pBar), pWindow);
        EXPECT_TRUE(Checked(bar.nID));
        ASSERT_TRUE(m_pFrame->OnCommand(bar.nID));
        EXPECT_FALSE(pWindow->isVisible());
        EXPECT_FALSE(Checked(bar.nID));
        // Shows the bar once more, because the double click below needs a visible window.
        ASSERT_TRUE(m_pFrame->OnCommand(bar.nID));

        // A double click on the caption docks it on the side it came from.
        QTest::mouseDClick(pWindow, Qt::LeftButton, Qt::NoModifier,
                           pWindow->GetCaptionRect().topLeft() + QPoint(6, 4));
        // Lets queued events run, so that docking finished from the event loop is complete before
        // the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(CFloatingToolBarWindow::Of(bar.pBar), nullptr);
        EXPECT_EQ(bar.pBar->parentWidget(), m_pFrame);
        EXPECT_EQ(m_pFrame->toolBarArea(bar.pBar), bar.home);
        EXPECT_TRUE(bar.pBar->isVisible());
        EXPECT_TRUE(bar.pBar->isMovable());
        EXPECT_TRUE(Checked(bar.nID));
    }
}

TEST_F(FloatingToolBarTest, DraggingTheCaptionOntoAnEdgeDocksThere)
{
    QToolBar* pBar = m_pFrame->m_wndColorBar;
    m_pFrame->FloatToolBar(pBar);
    CFloatingToolBarWindow* pWindow = CFloatingToolBarWindow::Of(pBar);
    ASSERT_NE(pWindow, nullptr);
    QWidget* pCanvas = m_pFrame->centralWidget();
    // A point 6 to the right and 4 below the caption's corner, in window coordinates, so it stays
    // valid after the window has moved.
    const QPoint grip = pWindow->GetCaptionRect().topLeft() + QPoint(6, 4);

    // Let go in the middle of the canvas: it stays floating, moved.
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, grip);
    const QPoint middle = pCanvas->mapToGlobal(pCanvas->rect().center());
    // A move event names no button of its own; the left button in the held buttons is what makes
    // it a drag.
    QMouseEvent move(QEvent::MouseMove, pWindow->mapFromGlobal(middle), middle, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWindow, &move);
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, pWindow->mapFromGlobal(middle));
    QCoreApplication::processEvents();
    ASSERT_EQ(CFloatingToolBarWindow::Of(pBar), pWindow);
    // The grabbed point stays under the cursor: with the middle at (500, 400) and the grip at (8,
    // 6) the window goes to (492, 394).
    EXPECT_EQ(pWindow->pos(), middle - grip);

    // Let go just inside the canvas' right edge: docked on the right.
    const QPoint edge = pCanvas->mapToGlobal(QPoint(pCanvas->width() - 5, pCanvas->height() / 2));
    // No move event comes between press and release here, so the place of the release alone must
    // decide the docking.
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, pWindow->mapFromGlobal(edge));
    QCoreApplication::processEvents();
    EXPECT_EQ(CFloatingToolBarWindow::Of(pBar), nullptr);
    EXPECT_EQ(m_pFrame->toolBarArea(pBar), Qt::RightToolBarArea);
    EXPECT_TRUE(Checked(ID_VIEW_COLORBAR));
}

TEST_F(FloatingToolBarTest, DraggingABarOutByItsHandleFloatsItInACaptionedWindow)
{
    m_pFrame->show();
    QToolBar* pBar = m_pFrame->m_wndGraphBar;
    // Where it starts, then after it was docked elsewhere: it docks back where it came from.
    for (Qt::ToolBarArea area : {Qt::LeftToolBarArea, Qt::TopToolBarArea}) {
        SCOPED_TRACE(int(area));
        // The first round adds the bar where it already is; the second moves it to the top, where
        // it lies horizontally.
        m_pFrame->addToolBar(area, pBar);
        QCoreApplication::processEvents();
        // The handle's place is known to the style only, so the option is filled in as for a
        // movable bar in this area. The horizontal flag tells the style at which end the handle
        // lies.
        QStyleOptionToolBar opt;
        opt.initFrom(pBar);
        opt.features = QStyleOptionToolBar::Movable;
        opt.toolBarArea = area;
        if (pBar->orientation() == Qt::Horizontal) {
            opt.state |= QStyle::State_Horizontal;
        }
        const QRect handle = pBar->style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, pBar);
        // Without a handle the press below would land on nothing that can be dragged.
        ASSERT_FALSE(handle.isEmpty());
        const QPoint grip = handle.center();
        QTest::mousePress(pBar, Qt::LeftButton, Qt::NoModifier, grip);
        // The first step already leaves the bar's line, which unplugs it rather than moving
        // it along.
        const int out = std::max(pBar->width(), pBar->height()) + 10;
        // A bar of 40 by 300 gives 310 for out, which is beyond the bar in both directions. The
        // second step then drags the bar on after it has been unplugged.
        for (const QPoint& step : {QPoint(out, out), QPoint(out + 150, out + 120)}) {
            QTest::mouseMove(pBar, grip + step);
        }
        // The bar has moved under the cursor, so the release point is computed from the cursor's
        // real position; reusing the last step would release somewhere else.
        QTest::mouseRelease(pBar, Qt::LeftButton, Qt::NoModifier,
                            pBar->mapFromGlobal(QCursor::pos()));
        QCoreApplication::processEvents();
        CFloatingToolBarWindow* pWindow = CFloatingToolBarWindow::Of(pBar);
        ASSERT_NE(pWindow, nullptr);
        EXPECT_EQ(pWindow->windowTitle(), QString::fromUtf8("Ferramentas Gráficas"));
        EXPECT_TRUE(pWindow->isVisible());
        EXPECT_TRUE(Checked(ID_VIEW_GRAPHBAR));

        QTest::mouseDClick(pWindow, Qt::LeftButton, Qt::NoModifier,
                           pWindow->GetCaptionRect().topLeft() + QPoint(6, 4));
        QCoreApplication::processEvents();
        // The expected side is the one set in this round, so a bar that returned to its first side
        // would fail at the top.
        EXPECT_EQ(m_pFrame->toolBarArea(pBar), area);
    }
}

TEST_F(FloatingToolBarTest, FrameShortcutsWorkWhileAFloatingBarIsActive)
{
    m_pFrame->show();
    m_pFrame->FloatToolBar(m_pFrame->m_wndColorBar);
    CFloatingToolBarWindow* pWindow = CFloatingToolBarWindow::Of(m_pFrame->m_wndColorBar);
    ASSERT_NE(pWindow, nullptr);
    pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
    // Makes sure the key below starts in the floating window and not in the frame, which would
    // pass without proving anything.
    ASSERT_EQ(QApplication::activeWindow(), pWindow);

    int nTriggered = 0;
    QAction* pNew = m_pFrame->GetCommandAction(ID_FILE_NEW);
    QObject::connect(pNew, &QAction::triggered, [&nTriggered] { ++nTriggered; });
    QTest::keyClick(pWindow, Qt::Key_N, Qt::ControlModifier);
    // Exactly one: the key must neither get lost nor trigger the command twice.
    EXPECT_EQ(nTriggered, 1);
}

} // namespace
