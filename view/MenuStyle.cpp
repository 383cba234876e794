/*
 * Lets a menu highlight disabled items and gives checked items a tick drawn here. Apply installs a
 * style on one menu, and Qt then calls styleHint and drawControl as it runs and paints that menu.
 * Whatever is not handled here goes on to the base style.
 */
#include "MenuStyle.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

#include <algorithm>

CMenuStyle::CMenuStyle() = default;

void CMenuStyle::Apply(QMenu* pMenu)
{
    // setStyle does not take ownership, so the menu is made the parent and deletes the style with
    // itself.
    auto* pStyle = new CMenuStyle;
    pStyle->setParent(pMenu);
    pMenu->setStyle(pStyle);
}

int CMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // Lets the selection rest on disabled items, which is when drawControl needs its own
    // highlight.
    if (hint == SH_Menu_AllowActiveAndDisabled) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect CMenuStyle::CheckMarkRect(const QRect& itemRect)
{
    // Four pixels stay free above and below within the limits: a row 20 high at top 0 gives side
    // 12, on rows 4 to 15.
    const int side = std::clamp(itemRect.height() - 8, 8, 14);
    return QRect(itemRect.left() + 5, itemRect.center().y() - side / 2 + 1, side, side);
}

void CMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* pItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || pItem == nullptr ||
        pItem->menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The caller's option is const, so the check state is cleared in a copy, after bCheckMark has
    // been read from it.
    QStyleOptionMenuItem item(*pItem);
    const bool bEnabled = (item.state & State_Enabled) != 0;
    const bool bSelected = (item.state & State_Selected) != 0;
    const bool bCheckMark = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
    // The base style draws the text; the indicator, if any, is drawn here.
    item.checkType = QStyleOptionMenuItem::NotCheckable;
    item.checked = false;
    if (bSelected && !bEnabled) {
        // Most styles highlight enabled items only.
        painter->fillRect(item.rect, item.palette.brush(QPalette::Active, QPalette::Highlight));
    }
    // Drawn after the highlight and before the tick, so the text covers the one and the tick
    // covers the item.
    QProxyStyle::drawControl(element, &item, painter, widget);
    if (!bCheckMark) {
        return;
    }
    QColor colour = item.palette.color(QPalette::Active, QPalette::Text);
    // Disabled is tested first, so a selected disabled item keeps the disabled text colour.
    if (!bEnabled) {
        colour = item.palette.color(QPalette::Disabled, QPalette::Text);
    } else if (bSelected) {
        colour = item.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    const QRectF r = CheckMarkRect(item.rect);
    QPainterPath tick;
    tick.moveTo(r.left() + 0.15 * r.width(), r.top() + 0.5 * r.height());
    tick.lineTo(r.left() + 0.4 * r.width(), r.top() + 0.78 * r.height());
    tick.lineTo(r.left() + 0.88 * r.width(), r.top() + 0.18 * r.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}
