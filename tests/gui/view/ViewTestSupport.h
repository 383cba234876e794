#pragma once
// Shared by the canvas view tests: the application object, a view that records what it
// asks to repaint and which menu it would show, and mouse helpers that go through the
// real widget.
#include "CmdUI.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "GraphObj.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace viewtest {

class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "dravek-view-test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

inline ::testing::Environment* const g_qtApp =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// One repaint request: a client rectangle, or the whole client area.
using Repaint = std::optional<CRect>;

struct MenuItemSeen
{
    std::string text; // empty for a separator
    bool enabled;
    std::string statusTip;
};

class CTestView : public CDRAVEKView
{
public:
    std::vector<Repaint> m_repaints;
    int m_menusShown = 0;
    std::vector<MenuItemSeen> m_menuItems;
    QPoint m_menuPos;
    std::string m_menuName;
    UINT m_menuChoice = 0;
    // Runs while the menu would be open, as anything may while its loop runs.
    std::function<void()> m_whileMenuOpen;

    BOOL IsCaptured() const { return m_bCaptured; }
    void ScrollTo(int x, int y)
    {
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
    }

protected:
    void InvalidateClient(const CRect* pClientRect) override
    {
        m_repaints.push_back(pClientRect != nullptr ? Repaint(*pClientRect) : std::nullopt);
        CDRAVEKView::InvalidateClient(pClientRect);
    }
    UINT TrackPopupMenu(QMenu& menu, const QPoint& globalPos) override
    {
        ++m_menusShown;
        m_menuPos = globalPos;
        m_menuName = menu.objectName().toStdString();
        m_menuItems.clear();
        for (QAction* a : menu.actions()) {
            m_menuItems.push_back({a->isSeparator() ? std::string() : a->text().toStdString(),
                                   a->isEnabled(), a->statusTip().toStdString()});
        }
        if (m_whileMenuOpen) {
            m_whileMenuOpen();
        }
        return m_menuChoice;
    }
};

// A shown view over a new drawing.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_view.SetDocument(&m_doc);
        m_view.resize(400, 300);
        m_view.show();
        m_view.OnInitialUpdate();
        m_view.m_repaints.clear();
    }

    QWidget* Viewport() { return m_view.viewport(); }

    void Press(QPoint client)
    {
        QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, client);
    }
    void Move(QPoint client) { QTest::mouseMove(Viewport(), client); }
    void Release(QPoint client)
    {
        QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, client);
    }
    // A move with no button held, as the pointer passing over the window.
    void Hover(QPoint client)
    {
        QMouseEvent e(QEvent::MouseMove, client, Viewport()->mapToGlobal(client), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &e);
    }
    void RightClick(QPoint client)
    {
        QContextMenuEvent e(QContextMenuEvent::Mouse, client, Viewport()->mapToGlobal(client));
        QApplication::sendEvent(Viewport(), &e);
    }

    // An object's extent as the client area shows it.
    CRect ClientExtent(const CGraphObj* obj)
    {
        CRect r;
        obj->GetBoundRect(r);
        const CPoint scroll = m_view.GetScrollPosition();
        r.OffsetRect(-scroll.x, -scroll.y);
        return r;
    }

    CDRAVEKDoc m_doc;
    CTestView m_view;
};

} // namespace viewtest
