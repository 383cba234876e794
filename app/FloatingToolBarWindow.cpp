/*
 * Wraps a floated tool bar in a frameless tool window that draws its own caption, and puts the bar
 * back into the frame later. The constructor takes the bar out of the frame and reparents it here;
 * Dock reverses that and ends the window's life, while the close box merely hides both. A press on
 * the caption starts a drag, moves shift the window or hand it to the window system, and the
 * release asks DockAreaAt for a side. Mouse handlers defer Dock through a zero timer tied to this
 * window, so it runs after they have returned.
 */
#include "FloatingToolBarWindow.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
// Width of the edge on all four sides. The layout margins, the caption rectangle and the
// constructor's first move all use it and must agree.
constexpr int kBorder = 2;
// How far inside the canvas a dropped caption still docks on the nearest side.
constexpr int kDockZone = 24;
} // namespace

CFloatingToolBarWindow::CFloatingToolBarWindow(QMainWindow* pFrame, QToolBar* pBar,
                                               Qt::ToolBarArea dockArea)
    : QWidget(pFrame, Qt::Tool | Qt::FramelessWindowHint), m_pFrame(pFrame), m_pBar(pBar),
      m_dockArea(dockArea)
{
    setWindowTitle(pBar->windowTitle());
    // Read before the bar is reparented, which changes what its position is relative to. A bar
    // that is a window already has a screen position; a docked one has to be mapped.
    const QPoint barPos = pBar->isWindow() ? pBar->pos() : pBar->mapToGlobal(QPoint(0, 0));

    m_pCloseButton = new QToolButton(this);
    m_pCloseButton->setObjectName("close");
    m_pCloseButton->setAutoRaise(true);
    m_pCloseButton->setFocusPolicy(Qt::NoFocus);
    // Two pixels less than the caption, so that resizeEvent can leave one free above and one
    // below.
    const int side = CaptionHeight() - 2;
    m_pCloseButton->setFixedSize(side, side);
    // A cross in the caption's text colour: the style's own close icon hardly shows on it.
    QPixmap cross(side - 6, side - 6);
    cross.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter painter(&cross);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::HighlightedText), 2.0));
        painter.drawLine(QPointF(1, 1), QPointF(cross.width() - 1, cross.height() - 1));
        painter.drawLine(QPointF(1, cross.height() - 1), QPointF(cross.width() - 1, 1));
    }
    m_pCloseButton->setIcon(QIcon(cross));
    m_pCloseButton->setIconSize(cross.size());
    connect(m_pCloseButton, &QToolButton::clicked, this, &QWidget::hide);

    // Out of the frame's layout while it floats here; a bar in a window of its own cannot
    // be dragged by its handle, so the handle goes too.
    pFrame->removeToolBar(pBar);
    pBar->setParent(this);
    pBar->setMovable(false);
    pBar->setOrientation(Qt::Horizontal);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(kBorder, kBorder + CaptionHeight(), kBorder, kBorder);
    // The window takes its size from the bar's size hint and follows it when that changes; the
    // user cannot resize it.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    pLayout->addWidget(pBar);
    // Removing and reparenting the bar both hide it, so it needs an explicit show.
    pBar->show();

    // Offsets the window so that the bar itself stays put. With a caption 20 high, a bar at (100,
    // 200) gives a window at (98, 178).
    move(barPos - QPoint(kBorder, kBorder + CaptionHeight()));
    show();
}

CFloatingToolBarWindow* CFloatingToolBarWindow::Of(const QToolBar* pBar)
{
    // A docked bar has the frame as its parent and a parentless one has null; the cast gives null
    // for both. pBar itself must not be null.
    return dynamic_cast<CFloatingToolBarWindow*>(pBar->parentWidget());
}

int CFloatingToolBarWindow::CaptionHeight() const
{
    return fontMetrics().height() + 4;
}

QRect CFloatingToolBarWindow::GetCaptionRect() const
{
    return QRect(kBorder, kBorder, width() - 2 * kBorder, CaptionHeight());
}

void CFloatingToolBarWindow::Dock(Qt::ToolBarArea area)
{
    hide();
    m_pBar->setMovable(true);
    m_pBar->setOrientation(area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea
                               ? Qt::Vertical
                               : Qt::Horizontal);
    // This makes the frame the bar's parent again, so the bar survives the deletion of this window
    // below.
    m_pFrame->addToolBar(area, m_pBar);
    m_pBar->show();
    // By now Of gives null for the bar, yet this window still exists while the callback runs.
    if (m_onDocked) {
        m_onDocked();
    }
    deleteLater();
}

bool CFloatingToolBarWindow::event(QEvent* event)
{
    // The prompts of the bar's buttons belong in the frame's status bar; a window of its
    // own would stop them here.
    if (event->type() == QEvent::StatusTip) {
        QCoreApplication::sendEvent(m_pFrame, event);
        return true;
    }
    return QWidget::event(event);
}

void CFloatingToolBarWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect caption = GetCaptionRect();
    // right() is the last pixel inside the caption, so one pixel stays free beside the button. For
    // a caption from 2 to 101 and a button 18 wide, x is 83 and the button ends at 100.
    m_pCloseButton->move(caption.right() - m_pCloseButton->width(), caption.top() + 1);
    m_pCloseButton->raise();
}

void CFloatingToolBarWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one past the rectangle's width and height, hence the shrinking.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect caption = GetCaptionRect();
    // The Active colours are asked for by name, so the caption looks the same when the window
    // lacks focus.
    painter.fillRect(caption, palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    QRect text = caption.adjusted(4, 0, -(m_pCloseButton->width() + 4), 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
}

void CFloatingToolBarWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton &&
        GetCaptionRect().contains(event->position().toPoint())) {
        m_bDragging = true;
        m_bAskedSystemMove = false;
        m_bSystemMove = false;
        m_pressPos = event->globalPosition().toPoint();
        // Keeps the grabbed point under the mouse when the window is moved by hand.
        m_dragOffset = m_pressPos - pos();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CFloatingToolBarWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        const QPoint globalPos = event->globalPosition().toPoint();
        // Asked only once the mouse has really moved: the window system takes the mouse,
        // and a double click on the caption would never arrive.
        if (!m_bAskedSystemMove &&
            (globalPos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_bAskedSystemMove = true;
            // A refusal, or no native window yet, leaves this false, and the code below moves the
            // window for the rest of the drag.
            m_bSystemMove = windowHandle() != nullptr && windowHandle()->startSystemMove();
        }
        if (!m_bSystemMove) {
            move(globalPos - m_dragOffset);
        }
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CFloatingToolBarWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        const Qt::ToolBarArea area = DockAreaAt(event->globalPosition().toPoint());
        if (area != Qt::NoToolBarArea) {
            // Not from inside the window's own event handler, which docking deletes.
            QTimer::singleShot(0, this, [this, area] { Dock(area); });
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CFloatingToolBarWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton &&
        GetCaptionRect().contains(event->position().toPoint())) {
        // The release that ends the double click then finds no drag and does not choose a side by
        // position.
        m_bDragging = false;
        QTimer::singleShot(0, this, [this] { Dock(m_dockArea); });
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

Qt::ToolBarArea CFloatingToolBarWindow::DockAreaAt(const QPoint& globalPos) const
{
    QWidget* pCentral = m_pFrame->centralWidget();
    if (pCentral == nullptr || !m_pFrame->isVisible()) {
        return Qt::NoToolBarArea;
    }
    // Over the frame below its menu bar, and outside the canvas or near its edge.
    QRect frame(m_pFrame->mapToGlobal(QPoint(0, 0)), m_pFrame->size());
    if (QMenuBar* pMenuBar = m_pFrame->menuBar()) {
        // setTop keeps the bottom edge, so this cuts the menu bar off the rectangle instead of
        // shifting it.
        frame.setTop(frame.top() + pMenuBar->height());
    }
    if (!frame.contains(globalPos)) {
        return Qt::NoToolBarArea;
    }
    const QRect canvas(pCentral->mapToGlobal(QPoint(0, 0)), pCentral->size());
    // Signed distances inward from each canvas edge, in the same order as areas. Beyond an edge
    // its value is negative, so a point over the docked bars around the canvas qualifies too.
    const int distances[] = {globalPos.x() - canvas.left(), canvas.right() - globalPos.x(),
                             globalPos.y() - canvas.top(), canvas.bottom() - globalPos.y()};
    const Qt::ToolBarArea areas[] = {Qt::LeftToolBarArea, Qt::RightToolBarArea, Qt::TopToolBarArea,
                                     Qt::BottomToolBarArea};
    // The first smallest wins a tie, so (5, 5) inside the canvas docks left, not top. A smallest
    // distance of 23 docks and 24 does not.
    const int nearest =
        int(std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances));
    return distances[nearest] < kDockZone ? areas[nearest] : Qt::NoToolBarArea;
}
