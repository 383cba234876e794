#pragma once
class QAction;
class QString;

// Names an action for assistive technology by the word of its tool tip ("Novo"), not by
// its menu text, whose shortcut column ("&Novo\tCtrl+N") a screen reader would spell out.
class CActionAccessibility
{
public:
    // tip is the action's tool tip from the resources, empty when it has none; the menu
    // text then stands in, without its mnemonic and shortcut column.
    static void SetAccessibleName(QAction* pAction, const QString& tip);
};
