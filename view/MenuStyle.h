#pragma once
#include <QProxyStyle>

class QMenu;

// The look the program's menus keep from the original desktop: a disabled item can be
// highlighted, so its prompt reaches the status bar, though choosing it does nothing; and a
// checked item shows a bare check mark where an unchecked one shows nothing, instead of a
// check box beside every item.
class CMenuStyle : public QProxyStyle
{
public:
    CMenuStyle();

    // Gives menu a style of its own, owned by the menu.
    static void Apply(QMenu* pMenu);

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

    // Where the check mark of an item drawn in rect goes.
    static QRect CheckMarkRect(const QRect& itemRect);
};
