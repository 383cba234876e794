#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The About box, dialog resource 100: the application icon, the version line, a short
// credit text and a default OK button. Laid out in dialog units of its own font, as the
// resource gives them.
class CAboutDialog : public QDialog
{
public:
    explicit CAboutDialog(QWidget* parent = nullptr);

    QLabel* m_wndIcon;
    QLabel* m_wndVersion;
    QLabel* m_wndCredit;
    QPushButton* m_btnOK;

private:
    // Dialog units to pixels: a quarter of the average character width across, an
    // eighth of the character height down.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;
};
