/*
 * Gives menu items an accessible interface of their own, through a factory that Qt calls when it
 * is asked about an object. The factory finds the menu or menu bar an action stands in and pairs
 * the two in one item, which reads its state live from both and keeps no copy. Names go through
 * PlainMenuText, which SetAccessibleName also uses when a command has no tip. InstallMenuItemNames
 * has to run before the factory can answer.
 */
#include "ActionAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>

namespace {
// One item of a menu bar or popup menu. Qt's own item would take the whole menu text for
// its name; everything else is told as Qt tells it.
class CMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CMenuItemAccessible(QWidget* pOwner, QAction* pAction) : m_pOwner(pOwner), m_pAction(pAction) {}

    bool isValid() const override { return m_pOwner != nullptr && m_pAction != nullptr; }
    QObject* object() const override { return m_pAction; }
    QWindow* window() const override
    {
        return m_pOwner != nullptr ? m_pOwner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_pOwner != nullptr ? QAccessible::queryAccessibleInterface(m_pOwner) : nullptr;
    }
    // A submenu is the item's one child.
    int childCount() const override { return SubMenu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && SubMenu() != nullptr ? QAccessible::queryAccessibleInterface(SubMenu())
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* pChild) const override
    {
        // Compared by the object behind the interface, not by the interface pointer, since the
        // child is looked up anew through Qt and not kept here.
        return pChild != nullptr && SubMenu() != nullptr && pChild->object() == SubMenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (m_pAction == nullptr) {
            return QString();
        }
        switch (t) {
        case QAccessible::Name:
            return CActionAccessibility::PlainMenuText(m_pAction->text());
        case QAccessible::Description:
            return m_pAction->statusTip();
        case QAccessible::Accelerator:
            // A shortcut wins over the mnemonic, and of several shortcuts only the first is told
            // here; keyBindingsForAction lists them all.
            return !m_pAction->shortcut().isEmpty()
                       ? m_pAction->shortcut().toString(QKeySequence::NativeText)
                       : MnemonicKey();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QRect r;
        if (auto* pMenu = qobject_cast<QMenu*>(m_pOwner.data())) {
            r = pMenu->actionGeometry(m_pAction);
        } else if (auto* pBar = qobject_cast<QMenuBar*>(m_pOwner.data())) {
            r = pBar->actionGeometry(m_pAction);
        } else {
            return r;
        }
        // actionGeometry answers in the owner's coordinates, while accessibility wants screen
        // coordinates, so the corner is mapped and the size kept. An owner that is gone or of
        // another kind has already returned an empty rectangle.
        return QRect(m_pOwner->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        return m_pAction != nullptr && m_pAction->isSeparator() ? QAccessible::Separator
                                                                : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The return must come before the lines below, which use both pointers unchecked. It also
        // keeps two null pointers from comparing equal in the active action test.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.disabled = !m_pAction->isEnabled();
        s.invisible = !m_pAction->isVisible() || !m_pOwner->isVisible();
        s.offscreen = s.invisible;
        s.checkable = m_pAction->isCheckable();
        s.checked = m_pAction->isChecked();
        s.hasPopup = SubMenu() != nullptr;
        if (ActiveAction() == m_pAction) {
            s.focused = true;
            s.hotTracked = true;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the action base is needed before the pointer becomes void*: with two base
        // classes that part lies at another address than the object itself, and the caller casts
        // back without knowing the full type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        if (m_pAction == nullptr || m_pAction->isSeparator() || !m_pAction->isEnabled()) {
            return {};
        }
        // An item offers a single action, and doAction accepts just the one that matches: opening
        // for an item with a submenu, pressing for the others.
        return SubMenu() != nullptr ? QStringList{showMenuAction()} : QStringList{pressAction()};
    }
    void doAction(const QString& actionName) override
    {
        if (!isValid() || !m_pAction->isEnabled()) {
            return;
        }
        if (actionName == pressAction() && SubMenu() == nullptr) {
            m_pAction->trigger();
        } else if (actionName == showMenuAction() && SubMenu() != nullptr) {
            // The request works as a toggle: an open submenu is hidden, otherwise the item is made
            // the active one of its owner.
            if (SubMenu()->isVisible()) {
                SubMenu()->hide();
            } else if (auto* pBar = qobject_cast<QMenuBar*>(m_pOwner.data())) {
                pBar->setActiveAction(m_pAction);
            } else if (auto* pMenu = qobject_cast<QMenu*>(m_pOwner.data())) {
                pMenu->setActiveAction(m_pAction);
            }
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        QStringList keys;
        // Keys are told for pressing only, so an item with a submenu gets none for its show
        // action. With Ctrl+C and Ctrl+Ins set, the list has two entries.
        if (m_pAction != nullptr && actionName == pressAction()) {
            for (const QKeySequence& key : m_pAction->shortcuts()) {
                keys.append(key.toString(QKeySequence::NativeText));
            }
        }
        return keys;
    }

private:
    QMenu* SubMenu() const { return m_pAction != nullptr ? m_pAction->menu<QMenu*>() : nullptr; }
    QAction* ActiveAction() const
    {
        if (auto* pMenu = qobject_cast<QMenu*>(m_pOwner.data())) {
            return pMenu->activeAction();
        }
        if (auto* pBar = qobject_cast<QMenuBar*>(m_pOwner.data())) {
            return pBar->activeAction();
        }
        return nullptr;
    }
    // "Alt+A" for "&Arquivo": how a menu bar item is reached from the keyboard.
    QString MnemonicKey() const
    {
        // The sequence is empty when the text marks no letter, and the accelerator is then empty
        // too. The caller has already checked the action for null.
        const QKeySequence mnemonic = QKeySequence::mnemonic(m_pAction->text());
        return mnemonic.isEmpty() ? QString() : mnemonic.toString(QKeySequence::NativeText);
    }

    // Guarded pointers, because a client can hold this interface longer than the menu or the
    // action lives. They turn null when the object is destroyed, and isValid then reports false.
    QPointer<QWidget> m_pOwner;
    QPointer<QAction> m_pAction;
};

QAccessibleInterface* MenuItemFactory(const QString& key, QObject* pObject)
{
    // Qt tries the class names of an object from the most derived upwards, so subclasses of
    // QAction arrive here too, and the cast below relies on this key. Null leaves the object to
    // other factories.
    if (key != QLatin1String("QAction")) {
        return nullptr;
    }
    auto* pAction = static_cast<QAction*>(pObject);
    // Asked for an item of a menu: the menu it stands in (an action of a menu is in one).
    for (QObject* pAssociated : pAction->associatedObjects()) {
        if (qobject_cast<QMenu*>(pAssociated) != nullptr ||
            qobject_cast<QMenuBar*>(pAssociated) != nullptr) {
            // The first menu or menu bar found becomes the owner, even if the action stands in
            // several. An action found in none, such as one on a tool bar alone, falls through to
            // null. Qt takes ownership of the returned interface.
            return new CMenuItemAccessible(static_cast<QWidget*>(pAssociated), pAction);
        }
    }
    return nullptr;
}
} // namespace

void CActionAccessibility::SetAccessibleName(QAction* pAction, const QString& tip)
{
    QString name = tip;
    if (name.isEmpty()) {
        name = PlainMenuText(pAction->text());
    }
    // A tool bar button takes its text, and so its accessible name, from the icon text;
    // menus keep the full text.
    pAction->setIconText(name.trimmed());
}

QString CActionAccessibility::PlainMenuText(const QString& text)
{
    // Cut at the first tab before the marks are handled; a text without a tab is kept whole.
    const QString label = text.section('\t', 0, 0);
    QString plain;
    plain.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == '&') {
            // "&&" stands for one '&'; a lone one marks the next letter.
            if (i + 1 < label.size() && label.at(i + 1) == '&') {
                plain += '&';
                // Steps over the second '&' so that it is not read as a mark itself: "&&&A" gives
                // "&A". A lone '&' at the very end is dropped, the length test keeping the
                // look-ahead inside the text.
                ++i;
            }
            continue;
        }
        plain += label.at(i);
    }
    return plain.trimmed();
}

void CActionAccessibility::InstallMenuItemNames()
{
    // The initialiser of a function static runs on the first call only, which is what makes
    // repeated calls harmless.
    static const bool s_installed = [] {
        QAccessible::installFactory(&MenuItemFactory);
        return true;
    }();
    (void)s_installed;
}
