/*
 * Builds a small fixed-size dialog once, in the constructor, with each control placed by
 * MapDialogRect from font-relative units. The controls are children of the dialog, which destroys
 * them, and the button closes it through accept.
 */
#include "AboutDialog.h"

#include "DialogFlags.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {
const char* const kCaption = "Sobre DRAVEK";
const char* const kVersion = "DRAVEK Versão 1.1";
const char* const kCredit = "Editor de desenho vetorial.\n"
                            "Linhas, círculos, triângulos,\n"
                            "retângulos e bitmaps.";
} // namespace

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(kFixedDialogFlags);

    m_wndIcon = new QLabel(this);
    QIcon icon(":/res/images/icon128.png");
    // The pixmap is asked for at 32 by 32 whatever the font, while the label around it scales with
    // the dialog units.
    m_wndIcon->setPixmap(icon.pixmap(32, 32));
    m_wndIcon->setGeometry(MapDialogRect(11, 17, 21, 20));

    // Plain text: the version line shows every character as it stands.
    m_wndVersion = new QLabel(this);
    m_wndVersion->setTextFormat(Qt::PlainText);
    m_wndVersion->setText(QString::fromUtf8(kVersion));
    m_wndVersion->setGeometry(MapDialogRect(40, 10, 119, 8));

    m_wndCredit = new QLabel(this);
    m_wndCredit->setTextFormat(Qt::PlainText);
    m_wndCredit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_wndCredit->setText(QString::fromUtf8(kCredit));
    m_wndCredit->setGeometry(MapDialogRect(40, 25, 118, 28));

    m_btnOK = new QPushButton("OK", this);
    m_btnOK->setDefault(true);
    m_btnOK->setGeometry(MapDialogRect(178, 7, 50, 14));
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(MapDialogRect(0, 0, 235, 66).size());
}

QRect CAboutDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    QFontMetrics fm(font());
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The 52 letters' width over 26 is twice the average, so adding 1 before halving rounds to
    // nearest: 364 gives 14, then 7. Multiplying before dividing below keeps the fraction until
    // last: 50 units become 50 * 7 / 4 = 87 pixels.
    int baseX = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
    int baseY = fm.height();
    return QRect(x * baseX / 4, y * baseY / 8, cx * baseX / 4, cy * baseY / 8);
}
