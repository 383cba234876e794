// The menus as they open on the screen: the prompt of the highlighted item, enabled or not,
// in the status bar, and check marks only beside checked items.
#include "AppTestSupport.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "MainFrame.h"
#include "MenuStyle.h"
#include "QtImages.h"
#include "resource.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

// Drives the real main window with mouse events and compares what its menus and status bar show
// with tables of expected texts. The fixture starts the application on a cleared profile for each
// test, looks menus and items up by their exact text, and hovers items with a simulated mouse so
// that prompts reach the status bar as they would for a user. The first two tests cover prompts
// and disabled items in the menu bar and the context menu. The last one renders menus to images
// and looks for check marks pixel by pixel.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString U8(const char* text)
{
    return QString::fromUtf8(text);
}

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before InitInstance: a recent file left in the profile would break the
        // expectation of an empty recent files list.
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
        m_pFrame->activateWindow();
        QCoreApplication::processEvents();
        m_pFrame->OnIdleUpdateCmdUI();
    }

    QString Status() const { return m_pFrame->m_wndStatusBar->currentMessage(); }

    // Matches the raw title, so the '&' of a mnemonic is part of the key. A miss is recorded as a
    // test failure and returns null, because a function with a return value cannot use the ASSERT
    // macros; the caller has to stop on null.
    QMenu* MenuBarPopup(const QString& title) const
    {
        for (QAction* pAction : m_pFrame->menuBar()->actions()) {
            if (pAction->text() == title) {
                return pAction->menu();
            }
        }
        ADD_FAILURE() << title.toStdString();
        return nullptr;
    }

    // The text must match in full, including '&' and the tab with the shortcut, as in
    // "&Salvar\tCtrl+S". A miss is recorded and gives null, as in MenuBarPopup.
    QAction* ItemOf(QMenu* pMenu, const QString& text) const
    {
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->text() == text) {
                return pAction;
            }
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    // The mouse onto an item of an open menu; the status bar's text then.
    QString HoverPrompt(QMenu* pMenu, QAction* pItem)
    {
        // The geometry is in the menu's own coordinates, so the menu must already be open and laid
        // out. Events are processed before the status is read, and the active action is checked so
        // that a prompt is not credited to the wrong item.
        QTest::mouseMove(pMenu, pMenu->actionGeometry(pItem).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(pMenu->activeAction(), pItem) << pItem->text().toStdString();
        return Status();
    }

    CTestApp m_app;
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(MenuTest, MainMenuItemsShowTheirPromptsEnabledOrNot)
{
    struct Hover
    {
        const char* menu;
        const char* item;
        bool enabled;
        const char* prompt;
    };
    const Hover hovers[] = {
        // An unmodified drawing cannot be saved; the list of recent files is empty.
        {"&Arquivo", "&Salvar\tCtrl+S", false, "Salva o desenho em arquivo"},
        {"&Arquivo", "Arquivos Recentes", false, "Abre este arquivo"},
        {"&Arquivo", "&Abrir...\tCtrl+O", true, "Abre um arquivo existente"},
        {"&Editar", "&Desfazer\tCtrl+Z", false, "Desfaz a última operação"},
        {"&Editar", "&Recortar\tCtrl+X", false,
         "Recorta o ítem selecionado e guarda para uso futuro"},
        {"&Editar", "&Copiar\tCtrl+C", false, "Copia o ítem selecionado e guarda para uso futuro"},
        {"&Editar", "Co&lar\tCtrl+V", false, "Recupera o que foi armazenado"},
        {"&Editar", "Remover\tDel", false, "Remove o objeto selecionado"},
    };
    for (const Hover& hover : hovers) {
        SCOPED_TRACE(hover.item);
        QMenuBar* pBar = m_pFrame->menuBar();
        QMenu* pMenu = MenuBarPopup(U8(hover.menu));
        ASSERT_NE(pMenu, nullptr);
        // A real click on the title opens the menu, so the usual opening steps run before any item
        // is read.
        QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier,
                          pBar->actionGeometry(pMenu->menuAction()).center());
        ASSERT_TRUE(pMenu->isVisible());
        QAction* pItem = ItemOf(pMenu, U8(hover.item));
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->isEnabled(), hover.enabled);
        EXPECT_EQ(HoverPrompt(pMenu, pItem), U8(hover.prompt));

        // A click on a disabled item does nothing and leaves the menu open.
        if (!hover.enabled) {
            // The spy counts triggered signals from the item itself, so it catches a disabled item
            // that fires even if its command would have no visible effect.
            QSignalSpy triggered(pItem, &QAction::triggered);
            QTest::mouseClick(pMenu, Qt::LeftButton, Qt::NoModifier,
                              pMenu->actionGeometry(pItem).center());
            EXPECT_EQ(triggered.count(), 0);
            EXPECT_TRUE(pMenu->isVisible());
        }
        pMenu->close();
        // Off the menu and any tool bar button that was beneath it.
        QCoreApplication::processEvents();
        // "Pronto" is the text with nothing hovered. Checking it on each round also shows that the
        // next prompt is not left over from this one.
        QWidget* pCanvas = m_pFrame->GetActiveView()->viewport();
        QTest::mouseMove(pCanvas, pCanvas->rect().center());
        QCoreApplication::processEvents();
        EXPECT_EQ(Status(), "Pronto");
    }
}

TEST_F(MenuTest, ContextMenuItemsShowTheirPrompts)
{
    CDRAVEKDoc* pDoc = m_app.GetDocument();
    CDRAVEKView* pView = m_pFrame->GetActiveView();
    // Two rectangles at the same place; the one on top is under the mouse.
    ASSERT_TRUE(m_pFrame->OnCommand(ID_TOOL_RECT));
    ASSERT_TRUE(m_pFrame->OnCommand(ID_TOOL_RECT));
    // The rectangle just added is the selected one, so the selection identifies the upper of the
    // two.
    const CGraphObj* pTop = pView->m_pSelection;
    QPoint at;
    // Walks the diagonal until the upper rectangle is hit. QPoint(0, 0) counts as null, so a hit
    // at d = 0 does not end the search and d = 1 is tried next; a point still null after the loop
    // means nothing was found.
    for (int d = 0; d < 200 && at.isNull(); ++d) {
        if (pDoc->ObjectAt(CPoint(d, d)) == pTop) {
            at = QPoint(d, d);
        }
    }
    ASSERT_FALSE(at.isNull());

    struct Seen
    {
        std::string text;
        bool enabled;
        QString prompt;
    };
    std::vector<Seen> seen;
    QString afterwards;
    // Queued before the event is sent, because a menu that runs its own event loop holds sendEvent
    // until it closes. The checks then run inside that loop, and closing the menu at their end
    // lets the test go on. The lambda captures locals by reference, so it must run before the test
    // returns.
    QTimer::singleShot(0, [&] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (pMenu == nullptr) {
            ADD_FAILURE() << "no context menu";
            return;
        }
        for (QAction* pItem : pMenu->actions()) {
            if (!pItem->isSeparator()) {
                seen.push_back(
                    {pItem->text().toStdString(), pItem->isEnabled(), HoverPrompt(pMenu, pItem)});
            }
        }
        // Choosing the disabled first item does nothing.
        QTest::mouseClick(pMenu, Qt::LeftButton, Qt::NoModifier,
                          pMenu->actionGeometry(pMenu->actions().first()).center());
        pMenu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pView->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pView->viewport(), &event);
    QCoreApplication::processEvents();

    // Separators were skipped, so three counts real items only. The assertion also guards the
    // indexing below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Move para o topo");
    // The selected rectangle is already on top, so it can only be moved down.
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_EQ(seen[0].prompt, "Move o objeto selecionado para o topo");
    EXPECT_EQ(seen[1].text, "Move para baixo");
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_EQ(seen[1].prompt, "Move o objeto selecionado para baixo de todos outros objetos");
    EXPECT_EQ(seen[2].text, "Carrega Bitmap");
    EXPECT_FALSE(seen[2].enabled);
    EXPECT_EQ(seen[2].prompt, "Carraga um novo bitmap de arquivo");
    EXPECT_EQ(Status(), "Pronto");
    // Neither hovering nor the click on the disabled item changed the order.
    EXPECT_TRUE(pDoc->IsTop(pTop));
}

// The leftmost strip of an item, where a check box or check mark would stand.
QImage IndicatorArea(QMenu* pMenu, const QImage& image, const QString& text)
{
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->text() == text) {
            // Skips two pixels at the left and one at the top and bottom, then takes a strip 20
            // pixels wide. For an item at left 1 with height 22 that is x from 3 to 22 and 20
            // rows.
            const QRect item = pMenu->actionGeometry(pAction);
            // Inside the menu's frame, left of the text.
            return image.copy(item.left() + 2, item.top() + 1, 20, item.height() - 2);
        }
    }
    ADD_FAILURE() << text.toStdString();
    return QImage();
}

// Compares exactly and stops at the first pixel that differs, naming its place and colour in the
// failure. An image without pixels counts as plain; IndicatorArea returns one only after recording
// a failure.
testing::AssertionResult IsPlain(const QImage& area, QRgb background)
{
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (area.pixel(x, y) != background) {
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                   << QColor(area.pixel(x, y)).name().toStdString();
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(MenuTest, OnlyCheckedItemsShowAMark)
{
    // Nothing selected: the background's colour, white, carries the mark.
    struct Shown
    {
        const char* menu;
        const char* checked;
        std::vector<const char*> unchecked;
    };
    const Shown menus[] = {
        {"Cores", "Branco", {"Cinza", "Preto", "Vermelho", "Cyan"}},
        {"&Mostra", "&Status Bar", {"Barra de Cores"}},
    };
    // Leaves the colour bar's item unchecked, so that the same menu holds one checked and one
    // unchecked item.
    ASSERT_TRUE(m_pFrame->OnCommand(ID_VIEW_COLORBAR));
    for (const Shown& shown : menus) {
        SCOPED_TRACE(shown.menu);
        QMenu* pMenu = MenuBarPopup(U8(shown.menu));
        ASSERT_NE(pMenu, nullptr);
        // The menu is never opened here, so the signal is sent by hand to let its listeners bring
        // the check states up to date before the picture is taken.
        emit pMenu->aboutToShow();
        ASSERT_TRUE(ItemOf(pMenu, U8(shown.checked))->isChecked());
        pMenu->adjustSize();
        const QImage image = pMenu->grab().toImage();
        // The menu's own background, right of every item's text.
        const QRect first = pMenu->actionGeometry(pMenu->actions().first());
        const QRgb background = image.pixel(first.right() - 2, first.center().y());
        // A visible mark here also proves that the strip lies where marks are drawn, without which
        // the plain strips below would mean little.
        EXPECT_FALSE(IsPlain(IndicatorArea(pMenu, image, U8(shown.checked)), background));
        for (const char* text : shown.unchecked) {
            SCOPED_TRACE(text);
            // An item that cannot be checked would look plain for the wrong reason.
            ASSERT_TRUE(ItemOf(pMenu, U8(text))->isCheckable());
            EXPECT_FALSE(ItemOf(pMenu, U8(text))->isChecked());
            EXPECT_TRUE(IsPlain(IndicatorArea(pMenu, image, U8(text)), background));
        }
    }
    EXPECT_NE(dynamic_cast<CMenuStyle*>(MenuBarPopup("Cores")->style()), nullptr);
}

} // namespace
