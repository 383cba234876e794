// The canvas commands: adding shapes, colours with their check marks, removal, restacking,
// loading a picture, and the object context menu with its enable rules.
#include "QtImages.h"
#include "ViewTestSupport.h"

#include "BitmapObj.h"
#include "CircleObj.h"
#include "LineObj.h"
#include "Picture.h"
#include "RectObj.h"
#include "TriangObj.h"
#include "resource.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace viewtest;

namespace {

// Pairs a colour command with the COLORREF it must set. COLORREF holds blue in the high byte and
// red in the low one (0x00BBGGRR), which is why red is 0x0000FF and blue 0xFF0000 in the table
// below.
struct ColorCase
{
    UINT nID;
    COLORREF value;
};
const ColorCase kColors[] = {
    {ID_COLOR_WHITE, 0xFFFFFF},  {ID_COLOR_GRAY, 0x808080},    {ID_COLOR_BLACK, 0x000000},
    {ID_COLOR_RED, 0x0000FF},    {ID_COLOR_GREEN, 0x00FF00},   {ID_COLOR_BLUE, 0xFF0000},
    {ID_COLOR_YELLOW, 0x00FFFF}, {ID_COLOR_MAGENTA, 0xFF00FF}, {ID_COLOR_CYAN, 0xFFFF00},
};

// The tests drive the view through OnCmdMsg instead of real menus: with a null second argument the
// command runs, with a CCmdUI it only reports its state. They then compare m_repaints with the
// expected list, where a rectangle is one repainted area and std::nullopt is the whole view.
class CommandTest : public ViewFixture
{
protected:
    // The check marks of the nine colours, as a menu would show them.
    std::vector<UINT> CheckedColors()
    {
        // IDs are collected in table order, so a caller expecting one mark compares with a
        // one-element vector, which also catches a second mark left on.
        std::vector<UINT> checked;
        for (const ColorCase& c : kColors) {
            // A fresh CCmdUI for each colour keeps one answer from leaking into the next.
            CCmdUI ui(c.nID);
            EXPECT_TRUE(m_view.OnCmdMsg(c.nID, &ui));
            if (ui.m_nCheck == 1) {
                checked.push_back(c.nID);
            }
            // Enabled, either set so or because the command has a handler.
            EXPECT_TRUE(!ui.m_bEnableChanged || ui.m_bEnabled);
        }
        return checked;
    }
    // Adds through the document, not through a command, so the view's selection stays as it was. A
    // test that needs the rectangle selected must call SetSelection itself. The pointer is const;
    // changes go through m_doc.Edit, as in the colour test.
    const CGraphObj* AddRectAt(LONG x, LONG y)
    {
        const CPoint p(x, y);
        return m_doc.AddRect(&p);
    }
};

TEST_F(CommandTest, AddingAShapePlacesItAtTheScrollPositionAndSelectsIt)
{
    struct Case
    {
        UINT nID;
        const CRuntimeClass* kind;
    };
    const Case cases[] = {
        {ID_TOOL_LINE, RUNTIME_CLASS(CLineObj)},       {ID_TOOL_CIRCLE, RUNTIME_CLASS(CCircleObj)},
        {ID_TOOL_TRIANGLE, RUNTIME_CLASS(CTriangObj)}, {ID_TOOL_RECT, RUNTIME_CLASS(CRectObj)},
        {ID_TOOL_BITMAP, RUNTIME_CLASS(CBitmapObj)},
    };
    // The small window leaves room to scroll. The assertion below makes sure the position was
    // really reached, because the expected origins depend on it.
    m_view.resize(300, 200);
    m_view.ScrollTo(120, 340);
    ASSERT_EQ(m_view.GetScrollPosition(), CPoint(120, 340));
    // An object is selected before the first command so that even the first round has an old
    // selection to repaint.
    const CGraphObj* previous = AddRectAt(500, 500);
    m_view.SetSelection(previous);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind->m_lpszClassName);
        // Cleared in each round, so that a set flag afterwards can only come from this command.
        m_doc.SetModifiedFlag(FALSE);
        // Taken before the command runs, while the object is still the selection.
        const CRect previousExtent = ClientExtent(previous);
        m_view.m_repaints.clear();

        EXPECT_TRUE(m_view.OnCmdMsg(c.nID, nullptr));
        // A new shape goes on top of the stack, so the top object is the one the command has just
        // made.
        const CGraphObj* added = m_doc.GetTopObject();
        EXPECT_EQ(added->GetRuntimeClass(), c.kind);
        EXPECT_EQ(added->m_origin, CPoint(120, 340));
        EXPECT_EQ(m_view.m_pSelection, added);
        EXPECT_TRUE(m_doc.IsModified());
        // The order matters: first the area of the object losing the selection, then that of the
        // new one.
        const std::vector<Repaint> expected = {previousExtent, ClientExtent(added)};
        EXPECT_EQ(m_view.m_repaints, expected);
        // Always enabled: there is no update handler.
        CCmdUI ui(c.nID);
        EXPECT_TRUE(m_view.OnCmdMsg(c.nID, &ui));
        EXPECT_TRUE(ui.m_bEnabled);
        // The shape just added is the selection that the next round replaces.
        previous = added;
    }
}

TEST_F(CommandTest, ColoursGoToTheSelectionWithItsCheckMark)
{
    const CGraphObj* obj = AddRectAt(10, 10);
    m_view.SetSelection(obj);
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(testing::Message() << "colour " << c.nID);
        m_doc.SetModifiedFlag(FALSE);
        m_view.m_repaints.clear();
        // Read before the command, as it decides what is expected after it. The rectangle starts
        // out green and white comes first in the table, so each round here is a real change.
        const bool changes = obj->m_color != c.value;
        EXPECT_TRUE(m_view.OnCmdMsg(c.nID, nullptr));
        EXPECT_EQ(obj->m_color, c.value);
        EXPECT_EQ(m_doc.IsModified() != FALSE, changes);
        // Only the selected object's area is repainted, and only when the colour differs.
        EXPECT_EQ(m_view.m_repaints,
                  changes ? std::vector<Repaint>{ClientExtent(obj)} : std::vector<Repaint>{});
        EXPECT_EQ(CheckedColors(), std::vector<UINT>{c.nID});

        // The same colour again changes nothing.
        m_doc.SetModifiedFlag(FALSE);
        m_view.m_repaints.clear();
        m_view.OnCmdMsg(c.nID, nullptr);
        EXPECT_FALSE(m_doc.IsModified());
        EXPECT_TRUE(m_view.m_repaints.empty());
        // With an object selected the background must keep its initial white throughout.
        EXPECT_EQ(m_doc.m_background, 0xFFFFFFu);
    }
    // A colour outside the nine marks none of them.
    CRect unused;
    // Goes round the view's commands, since none of them can set such a colour. SetColor needs a
    // rectangle to report into, which is of no interest here.
    m_doc.Edit(obj)->SetColor(0x123456, &unused);
    EXPECT_TRUE(CheckedColors().empty());
}

TEST_F(CommandTest, ColoursGoToTheBackgroundWithNothingSelected)
{
    AddRectAt(10, 10);
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(testing::Message() << "colour " << c.nID);
        m_doc.SetModifiedFlag(FALSE);
        m_view.m_repaints.clear();
        // The background starts white and white is the first entry, so round one expects no
        // modification and no repaint; the eight later rounds each bring a change.
        const bool changes = m_doc.m_background != c.value;
        m_view.OnCmdMsg(c.nID, nullptr);
        EXPECT_EQ(m_doc.m_background, c.value);
        EXPECT_EQ(m_doc.IsModified() != FALSE, changes);
        // A background change touches the whole canvas, hence std::nullopt instead of a rectangle.
        EXPECT_EQ(m_view.m_repaints,
                  changes ? std::vector<Repaint>{std::nullopt} : std::vector<Repaint>{});
        EXPECT_EQ(CheckedColors(), std::vector<UINT>{c.nID});
        // The enable state is left to the handler's presence.
        CCmdUI ui(c.nID);
        m_view.OnCmdMsg(c.nID, &ui);
        EXPECT_FALSE(ui.m_bEnableChanged);
    }
    // The unselected rectangle still has its initial green, so none of the colours reached it.
    EXPECT_EQ(m_doc.GetTopObject()->m_color, RGB(0, 255, 0));
}

TEST_F(CommandTest, RemovingRepaintsTheOldExtentAndLeavesTheDrawingUnmodified)
{
    const CGraphObj* below = AddRectAt(10, 10);
    const CGraphObj* obj = AddRectAt(60, 60);
    m_view.SetSelection(obj);
    // Must be measured now: after the removal obj may no longer be used.
    const CRect extent = ClientExtent(obj);
    m_doc.SetModifiedFlag(FALSE);
    m_view.m_repaints.clear();

    // Asking for the state comes first and must not remove anything; the null call below does
    // that.
    CCmdUI enabled(ID_EDIT_REMOVE);
    m_view.OnCmdMsg(ID_EDIT_REMOVE, &enabled);
    EXPECT_TRUE(enabled.m_bEnabled);
    m_view.OnCmdMsg(ID_EDIT_REMOVE, nullptr);
    EXPECT_EQ(m_view.m_pSelection, nullptr);
    EXPECT_EQ(m_doc.GetObjectCount(), 1);
    EXPECT_EQ(m_doc.GetTopObject(), below);
    EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{extent});
    EXPECT_FALSE(m_doc.IsModified());

    CCmdUI disabled(ID_EDIT_REMOVE);
    // Preset to TRUE so that the FALSE below proves the handler wrote it.
    disabled.m_bEnabled = TRUE;
    m_view.OnCmdMsg(ID_EDIT_REMOVE, &disabled);
    EXPECT_FALSE(disabled.m_bEnabled);
    m_view.m_repaints.clear();
    m_view.OnCmdMsg(ID_EDIT_REMOVE, nullptr); // nothing selected: nothing happens
    EXPECT_EQ(m_doc.GetObjectCount(), 1);
    EXPECT_TRUE(m_view.m_repaints.empty());
}

TEST_F(CommandTest, RestackingRepaintsNothingAndLeavesTheDrawingUnmodified)
{
    const CGraphObj* bottom = AddRectAt(10, 10);
    const CGraphObj* top = AddRectAt(60, 60);
    m_view.SetSelection(bottom);
    m_doc.SetModifiedFlag(FALSE);
    m_view.m_repaints.clear();

    // Moving the lower of two objects up and down again gives back the starting order, which the
    // checks below confirm from both ends. The moved object stays selected.
    m_view.OnCmdMsg(ID_OBJ_TOP, nullptr);
    EXPECT_EQ(m_doc.GetTopObject(), bottom);
    m_view.OnCmdMsg(ID_OBJ_BOTTOM, nullptr);
    EXPECT_EQ(m_doc.GetTopObject(), top);
    EXPECT_EQ(m_doc.GetBottomObject(), bottom);
    EXPECT_TRUE(m_view.m_repaints.empty());
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_view.m_pSelection, bottom);
}

class PictureCommandTest : public CommandTest
{
protected:
    // The chooser is set on the view class, not on one view, and the lambda from Choose captures
    // this fixture. It has to be taken out before the fixture goes away.
    void TearDown() override { CDRAVEKView::SetPictureFileChooser(nullptr); }

    // A 50 x 40 picture file, and a chooser that offers it or cancels.
    std::string WritePicture()
    {
        QImage image(50, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = m_dir.filePath(QStringLiteral("blue.bmp"));
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(image.save(path, "BMP"));
        return path.toStdString();
    }
    // Each call starts the count at zero again, so m_asked tells how often the chooser ran since
    // the last Choose. An empty optional plays the user cancelling.
    void Choose(std::optional<std::string> answer)
    {
        m_asked = 0;
        // The answer is captured by value because the lambda is called after Choose has returned.
        CDRAVEKView::SetPictureFileChooser([this, answer](const char* filter, const char* ext) {
            ++m_asked;
            m_filter = filter;
            m_ext = ext;
            return answer;
        });
    }

    // Removes the directory with its files when the fixture is destroyed. Tests check isValid
    // first, as creating it can fail.
    QTemporaryDir m_dir;
    int m_asked = 0;
    std::string m_filter; // what the chooser was last given
    std::string m_ext;
};

TEST_F(PictureCommandTest, LoadingAPictureRepaintsAllAndLeavesTheDrawingUnmodified)
{
    ASSERT_TRUE(m_dir.isValid());
    const CPoint at(50, 60);
    // AddBitmap's result is cast down to reach m_rect, which is checked below. The cast itself is
    // unchecked and relies on AddBitmap making a CBitmapObj.
    const auto* picture = static_cast<const CBitmapObj*>(m_doc.AddBitmap(&at));
    m_view.SetSelection(picture);
    m_doc.SetModifiedFlag(FALSE);
    m_view.m_repaints.clear();

    Choose(std::nullopt); // cancelled: nothing changes
    m_view.OnCmdMsg(ID_OBJ_LOADBITMAP, nullptr);
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(m_filter, "Bitmap Files (*.bmp)");
    EXPECT_EQ(m_ext, "bmp");
    // 32 x 32 is the size of a picture object before a file is loaded, and cancelling keeps it.
    EXPECT_EQ(picture->m_rect, CRect(0, 0, 32, 32));
    EXPECT_TRUE(m_view.m_repaints.empty());

    Choose(WritePicture());
    m_view.OnCmdMsg(ID_OBJ_LOADBITMAP, nullptr);
    EXPECT_EQ(m_asked, 1);
    // The rectangle takes the picture's size and is relative to the origin: with the origin still
    // at (50, 60) the object now covers (50, 60)-(100, 100).
    EXPECT_EQ(picture->m_rect, CRect(0, 0, 50, 40));
    EXPECT_EQ(picture->m_origin, CPoint(50, 60));
    EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{std::nullopt});
    EXPECT_FALSE(m_doc.IsModified());

    // Anything but a picture object is not asked for a file.
    m_view.SetSelection(AddRectAt(200, 200));
    m_view.m_repaints.clear();
    m_view.OnCmdMsg(ID_OBJ_LOADBITMAP, nullptr);
    // Choose was not called again, so the count would be 2 had the chooser been opened for the
    // rectangle.
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_view.m_repaints.empty());
}

// A file of another format is decoded by the editor and stored as our 24-bit BMP.
TEST_F(PictureCommandTest, APngFileIsLoadedToo)
{
    ASSERT_TRUE(m_dir.isValid());
    const CPoint at(10, 20);
    const auto* picture = static_cast<const CBitmapObj*>(m_doc.AddBitmap(&at));
    m_view.SetSelection(picture);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    const QString path = m_dir.filePath(QStringLiteral("orange.png"));
    ASSERT_TRUE(image.save(path, "PNG"));

    Choose(path.toStdString());
    m_view.OnCmdMsg(ID_OBJ_LOADBITMAP, nullptr);
    EXPECT_EQ(picture->m_rect, CRect(0, 0, 30, 20));
    EXPECT_EQ(picture->m_origin, CPoint(10, 20));
    ASSERT_NE(picture->m_picture, nullptr);
    // PNG is lossless, so the stored stream must equal the one made directly from the image in
    // memory.
    EXPECT_EQ(picture->m_picture->SaveToStream(), CPicture::SaveToStream(ToImage(image)));
}

// Overlapping rectangles from the bottom up, bodies (20, 20)-(120, 120), (70, 20)-(170, 120)
// and (120, 20)-(220, 120); a picture object on top of them, body (400, 0)-(432, 32).
class ContextMenuTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // The index in m_rects is also the stacking order, 0 being the lowest. A rectangle's body
        // starts 20 units right of and below the point it is added at.
        for (LONG x : {0, 50, 100}) {
            m_rects.push_back(AddRectAt(x, 0));
        }
        const CPoint at(400, 0);
        m_picture = m_doc.AddBitmap(&at);
        // Adding the objects is only preparation; the tests check that the menu itself leaves the
        // flag clear.
        m_doc.SetModifiedFlag(FALSE);
    }

    std::vector<const CGraphObj*> m_rects;
    const CGraphObj* m_picture = nullptr;
};

TEST_F(ContextMenuTest, ItemsAreEnabledByTheSelectionsPlace)
{
    struct Case
    {
        const char* what;
        QPoint click;
        bool top, bottom, load;
    };
    // Bodies decide the hits: (30, 60) lies in rectangle 0 only, (100, 60) in 0 and 1, of which 1
    // is higher, and (410, 10) in the picture.
    const Case cases[] = {
        {"the bottom object", {30, 60}, true, false, false},
        {"an object in the middle", {100, 60}, true, true, false},
        {"the topmost object, a picture", {410, 10}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on across the cases, so each one compares with its value before the
        // click.
        const int shown = m_view.m_menusShown;
        RightClick(c.click);
        ASSERT_EQ(m_view.m_menusShown, shown + 1);
        EXPECT_EQ(m_view.m_menuPos, Viewport()->mapToGlobal(c.click));
        ASSERT_EQ(m_view.m_menuItems.size(), 4u);
        EXPECT_EQ(m_view.m_menuItems[0].text, "Move para o topo");
        EXPECT_EQ(m_view.m_menuItems[1].text, "Move para baixo");
        EXPECT_EQ(m_view.m_menuItems[2].text, "");
        EXPECT_EQ(m_view.m_menuItems[3].text, "Carrega Bitmap");
        EXPECT_EQ(m_view.m_menuItems[0].enabled, c.top);
        EXPECT_EQ(m_view.m_menuItems[1].enabled, c.bottom);
        EXPECT_EQ(m_view.m_menuItems[3].enabled, c.load);
        EXPECT_EQ(m_view.m_menuItems[1].statusTip,
                  "Move o objeto selecionado para baixo de todos outros objetos");
        EXPECT_EQ(m_view.m_menuName, "OBJCTX");
    }
    EXPECT_FALSE(m_doc.IsModified());
}

// Uses the plain fixture because ContextMenuTest already fills the drawing. A single object is top
// and bottom at once, so both moves are disabled, and a rectangle has no picture to load.
TEST_F(CommandTest, TheOnlyObjectCanBeMovedNeitherUpNorDown)
{
    AddRectAt(0, 0);
    RightClick({50, 50});
    ASSERT_EQ(m_view.m_menusShown, 1);
    EXPECT_FALSE(m_view.m_menuItems[0].enabled);
    EXPECT_FALSE(m_view.m_menuItems[1].enabled);
    EXPECT_FALSE(m_view.m_menuItems[3].enabled);
}

TEST_F(ContextMenuTest, RightClickSelectsTheTopmostBodyOrClearsTheSelection)
{
    struct Case
    {
        const char* what;
        int selected; // index into m_rects, -1 for none
        QPoint click;
        int expectSelected;
    };
    // The click at (18, 118) is just left of rectangle 0, whose body starts at x = 20, so it
    // clears the selection. The last click, (130, 60), is inside rectangles 1 and 2; the higher
    // one wins although the other was selected.
    const Case cases[] = {
        {"empty canvas", 0, {50, 200}, -1},
        {"a handle of the selection outside every body", 0, {18, 118}, -1},
        {"an object", -1, {60, 60}, 0},
        {"the selection under an object above it", 1, {130, 60}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CGraphObj* before = c.selected >= 0 ? m_rects[c.selected] : nullptr;
        m_view.SetSelection(before);
        // Cleared after SetSelection, so that only the click's own repaints are compared.
        m_view.m_repaints.clear();
        const int shown = m_view.m_menusShown;

        RightClick(c.click);
        const CGraphObj* expected = c.expectSelected >= 0 ? m_rects[c.expectSelected] : nullptr;
        EXPECT_EQ(m_view.m_pSelection, expected);
        EXPECT_EQ(m_view.m_menusShown, shown + (expected != nullptr ? 1 : 0));
        // Built in the order the view must follow: the old selection first, then the new one, with
        // a missing object adding nothing.
        std::vector<Repaint> repaints;
        if (before != nullptr && before != expected) {
            repaints.push_back(ClientExtent(before));
        }
        if (expected != nullptr && before != expected) {
            repaints.push_back(ClientExtent(expected));
        }
        EXPECT_EQ(m_view.m_repaints, repaints);
    }
}

TEST_F(ContextMenuTest, TheChosenItemIsRoutedAsACommand)
{
    // Plays the user's pick from the menu.
    m_view.m_menuChoice = ID_OBJ_BOTTOM;
    RightClick({200, 60}); // rectangle 2 only
    EXPECT_EQ(m_doc.GetBottomObject(), m_rects[2]);

    // With the frame's routing installed, the command and its update go there.
    std::vector<std::pair<UINT, bool>> routed;
    // Notes each ID and whether it was a state query, then passes it on to the view so that the
    // command still takes effect.
    m_view.m_routeCmd = [&](UINT nID, CCmdUI* pCmdUI) {
        routed.emplace_back(nID, pCmdUI != nullptr);
        return m_view.OnCmdMsg(nID, pCmdUI);
    };
    m_view.m_menuChoice = ID_OBJ_TOP;
    RightClick({200, 60});
    EXPECT_EQ(m_doc.GetTopObject(), m_rects[2]);
    // Opening the menu asks for the state of its three commands, and only then is the choice run,
    // marked false. Rectangle 2 was at the bottom after the first click, so ID_OBJ_TOP is a real
    // move.
    const std::vector<std::pair<UINT, bool>> expected = {
        {ID_OBJ_TOP, true}, {ID_OBJ_BOTTOM, true}, {ID_OBJ_LOADBITMAP, true}, {ID_OBJ_TOP, false}};
    EXPECT_EQ(routed, expected);

    m_view.m_menuChoice = 0; // dismissed: nothing is routed
    routed.clear();
    RightClick({200, 60});
    // These three are the state queries made on opening; a fourth entry would be a command.
    EXPECT_EQ(routed.size(), 3u);
    EXPECT_FALSE(m_doc.IsModified());
}

} // namespace

TEST_F(ContextMenuTest, ChoiceIsDroppedWhenItsObjectWentWhileTheMenuWasOpen)
{
    // Counts chooser calls. Loading would open the chooser, so zero means that the choice was
    // dropped.
    int nAsked = 0;
    CDRAVEKView::SetPictureFileChooser([&](const char*, const char*) {
        ++nAsked;
        return std::optional<std::string>();
    });
    struct Case
    {
        const char* what;
        UINT nChoice;
        std::function<void()> whileOpen;
    };
    const Case cases[] = {
        {"the object removed", ID_OBJ_LOADBITMAP,
         [&] { m_view.OnCmdMsg(ID_EDIT_REMOVE, nullptr); }},
        // The freed address may come back for the new selection.
        {"the object removed and another picture added", ID_OBJ_LOADBITMAP,
         [&] {
             m_view.OnCmdMsg(ID_EDIT_REMOVE, nullptr);
             // The new picture becomes the selection, so a load carried out by mistake would find
             // a picture to work on and raise nAsked.
             m_view.OnCmdMsg(ID_TOOL_BITMAP, nullptr);
         }},
        {"another object selected", ID_OBJ_BOTTOM, [&] { m_view.SetSelection(m_rects[2]); }},
        {"the drawing emptied", ID_OBJ_LOADBITMAP,
         [&] {
             // This empties the drawing, so the pointers in m_rects must not be used from here on.
             // The case has to stay behind the one that selects m_rects[2].
             m_doc.DeleteContents();
             m_doc.OnNewDocument();
             m_view.OnCmdMsg(ID_TOOL_BITMAP, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPoint at(400, 0);
        // Each round needs its own picture on top at the point clicked below, since the earlier
        // cases remove or replace theirs.
        m_picture = m_doc.AddBitmap(&at);
        // Compared only in the ID_OBJ_BOTTOM case. Had the choice gone through there, the picture
        // or rectangle 2 would now be the lowest object.
        const CGraphObj* const pBottom = m_doc.GetBottomObject();
        m_view.m_menuChoice = c.nChoice;
        m_view.m_whileMenuOpen = c.whileOpen;
        RightClick({410, 10});
        EXPECT_EQ(nAsked, 0);
        if (c.nChoice == ID_OBJ_BOTTOM) {
            EXPECT_EQ(m_doc.GetBottomObject(), pBottom);
        }
    }
    m_view.m_whileMenuOpen = nullptr;
    // The chooser refers to the local nAsked and would otherwise stay set after this test has
    // ended.
    CDRAVEKView::SetPictureFileChooser(nullptr);
}

namespace {

// The Menu key as the window system turns it into a context menu event, at the window's
// middle; Shift+F10 as a key pressed through the window. (The offscreen platform makes no
// event of the Menu key: the end-to-end tests press it on a real X server.)
void PressMenuKey(QAbstractScrollArea* pView, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // A key pressed through the window goes to the widget with the focus, so the view must have it
    // first.
    pView->activateWindow();
    pView->setFocus();
    if (key == Qt::Key_Menu) {
        const QPoint middle = pView->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Keyboard, middle, pView->mapToGlobal(middle));
        // sendEvent delivers at once and does not take ownership, so an event on the stack is
        // fine.
        QApplication::sendEvent(pView, &e);
        return;
    }
    QTest::keyClick(pView->window()->windowHandle(), key, modifiers);
}

TEST_F(ContextMenuTest, KeysOpenTheSelectionsMenuAtTheSelectionAndNothingWithout)
{
    // The Shift+F10 press needs the native window, which windowHandle returns only once it has
    // been created.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    struct Key
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {
        {"Menu", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    struct Case
    {
        const char* what;
        int selected; // index into m_rects, -1 for none
        QPoint scroll;
    };
    // The middle rectangle's centre lies on the one above it, which a point-based choice
    // would select instead.
    const Case cases[] = {
        {"a selection under another object", 1, {0, 0}},
        {"a selection scrolled partly out of the window", 2, {150, 90}},
        {"no selection", -1, {0, 0}},
    };
    for (const Key& k : keys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.what) + ", " + c.what);
            m_view.ScrollTo(c.scroll.x(), c.scroll.y());
            const CGraphObj* selected = c.selected >= 0 ? m_rects[size_t(c.selected)] : nullptr;
            m_view.SetSelection(selected);
            const int shown = m_view.m_menusShown;
            // Reset so that a position left by an earlier round cannot pass the check below.
            m_view.m_menuPos = QPoint();

            PressMenuKey(&m_view, k.key, k.modifiers);
            // Rectangle 1 has its centre at (120, 70), where rectangle 2 begins. Choosing by point
            // would select rectangle 2, so an unchanged selection shows that no point was used.
            EXPECT_EQ(m_view.m_pSelection, selected);
            if (selected == nullptr) {
                EXPECT_EQ(m_view.m_menusShown, shown);
                continue;
            }
            ASSERT_EQ(m_view.m_menusShown, shown + 1);
            const CRect r = ClientExtent(selected);
            const QRect client = Viewport()->rect();
            // The menu opens at the centre of the selection, moved into the viewport if needed.
            // Scrolled by (150, 90), rectangle 2's body lies at (-30, -70)-(70, 30) with its
            // centre at (20, -20), so y becomes 0. The int casts give std::clamp arguments of one
            // type.
            const QPoint at(std::clamp(int((r.left + r.right) / 2), client.left(), client.right()),
                            std::clamp(int((r.top + r.bottom) / 2), client.top(), client.bottom()));
            EXPECT_EQ(m_view.m_menuPos, Viewport()->mapToGlobal(at));
            EXPECT_TRUE(client.contains(Viewport()->mapFromGlobal(m_view.m_menuPos)));
        }
    }
    // Without scrolling, click positions and drawing coordinates agree again, as the click below
    // assumes.
    m_view.ScrollTo(0, 0);
    // The mouse keeps choosing by the point it clicks.
    m_view.SetSelection(m_rects[1]);
    RightClick({130, 60});
    EXPECT_EQ(m_view.m_pSelection, m_rects[2]);
}

} // namespace
