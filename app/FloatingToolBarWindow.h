#pragma once
#include <QPoint>
#include <QWidget>

#include <functional>

class QMainWindow;
class QToolBar;
class QToolButton;

// A small tool window of our own around a tool bar the user has floated: a caption with the
// bar's title and a close box above the bar. Qt floats a bar as a bare frameless window,
// with no caption to name it, close it or dock it back by.
//
// The close box hides the window, and with it the bar; showing the window shows the bar
// again where it floated. A double click on the caption docks the bar on the side it last
// stood; dragging the caption moves the window, and letting go of it over an edge of the
// frame's canvas docks the bar on that side. Where the window system moves windows itself
// (a Wayland compositor moves one only when asked), the drag is handed to it.
class CFloatingToolBarWindow : public QWidget
{
public:
    // Takes pBar out of pFrame's layout and shows it at its present place on the screen.
    CFloatingToolBarWindow(QMainWindow* pFrame, QToolBar* pBar, Qt::ToolBarArea dockArea);

    // The floating window holding pBar, or null when the bar is docked.
    static CFloatingToolBarWindow* Of(const QToolBar* pBar);

    QToolBar* GetBar() const { return m_pBar; }
    Qt::ToolBarArea GetDockArea() const { return m_dockArea; }
    QToolButton* GetCloseButton() const { return m_pCloseButton; }
    // The caption's rectangle, in the window's coordinates.
    QRect GetCaptionRect() const;

    // Puts the bar back into the frame on side area; the window then deletes itself.
    void Dock(Qt::ToolBarArea area);

    // Called after the bar was docked again.
    std::function<void()> m_onDocked;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int CaptionHeight() const;
    // The side of the frame a caption let go at globalPos docks on, or none.
    Qt::ToolBarArea DockAreaAt(const QPoint& globalPos) const;

    QMainWindow* m_pFrame;
    QToolBar* m_pBar;
    Qt::ToolBarArea m_dockArea;
    QToolButton* m_pCloseButton;
    bool m_bDragging = false;
    // The window system was asked to move the window, and took the drag or refused it.
    bool m_bAskedSystemMove = false;
    bool m_bSystemMove = false;
    QPoint m_dragOffset; // from the window's corner to the mouse when the drag began
    QPoint m_pressPos;   // where the caption was pressed, on the screen
};
