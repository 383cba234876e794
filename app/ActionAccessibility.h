#pragma once
class QAction;
class QString;

// What assistive technology reads from the commands. A tool bar button is named by the word
// of its tool tip ("Novo"); a menu item by its menu text without the mnemonic and without the
// shortcut column ("&Novo\tCtrl+N" is "Novo"), which a screen reader would otherwise spell
// out; the shortcut is told apart, as the item's key binding.
class CActionAccessibility
{
public:
    // tip is the action's tool tip from the resources, empty when it has none; the menu
    // text then stands in, without its mnemonic and shortcut column.
    static void SetAccessibleName(QAction* pAction, const QString& tip);
    // Menu text without mnemonic marks and shortcut column: "&A&juda" is "Ajuda", "&&" one '&'.
    static QString PlainMenuText(const QString& text);
    // Makes menu items (of menu bars and popup menus alike) speak PlainMenuText. Once per
    // program; later calls do nothing.
    static void InstallMenuItemNames();
};
