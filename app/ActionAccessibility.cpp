#include "ActionAccessibility.h"

#include <QAction>
#include <QString>

void CActionAccessibility::SetAccessibleName(QAction* pAction, const QString& tip)
{
    QString name = tip;
    if (name.isEmpty()) {
        name = pAction->text().section('\t', 0, 0);
        name.remove('&');
    }
    // A tool bar button takes its text, and so its accessible name, from the icon text;
    // menus keep the full text.
    pAction->setIconText(name.trimmed());
}
