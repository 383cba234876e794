// The About box and the command that shows it.
#include "AboutDialog.h"
#include "AppTestSupport.h"
#include "MainFrame.h"
#include "QtImages.h"
#include "resource.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

TEST(AboutDialogTest, ShowsIconVersionCreditAndDefaultOK)
{
    CAboutDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Sobre DRAVEK");

    const QPixmap icon = dlg.m_wndIcon->pixmap();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.toImage(),
              QImage(":/res/images/icon128.png").convertToFormat(icon.toImage().format()));

    // Shown character for character: no mnemonic or markup processing.
    EXPECT_EQ(dlg.m_wndVersion->text(), QString::fromUtf8("DRAVEK Versão 1.1"));
    EXPECT_EQ(dlg.m_wndVersion->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.m_wndCredit->text().split('\n').size(), 3);

    EXPECT_EQ(dlg.m_btnOK->text(), "OK");
    EXPECT_TRUE(dlg.m_btnOK->isDefault());

    // Every control fits inside the box.
    for (QWidget* pControl :
         {static_cast<QWidget*>(dlg.m_wndIcon), static_cast<QWidget*>(dlg.m_wndVersion),
          static_cast<QWidget*>(dlg.m_wndCredit), static_cast<QWidget*>(dlg.m_btnOK)}) {
        EXPECT_TRUE(dlg.rect().contains(pControl->geometry()))
            << pControl->metaObject()->className();
    }
    EXPECT_GE(dlg.m_wndVersion->width(), dlg.m_wndVersion->sizeHint().width());
    EXPECT_GE(dlg.m_wndCredit->height(), dlg.m_wndCredit->sizeHint().height());

    // Enter presses the default button; both close the box as accepted.
    for (bool bByKey : {true, false}) {
        dlg.setResult(QDialog::Rejected);
        dlg.show();
        if (bByKey) {
            QTest::keyClick(&dlg, Qt::Key_Return);
        } else {
            dlg.m_btnOK->click();
        }
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << bByKey;
        EXPECT_FALSE(dlg.isVisible()) << bByKey;
    }
}

TEST(AboutDialogTest, AboutCommandShowsTheBoxModally)
{
    ClearProfile();
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    QString caption;
    bool bModal = false;
    Qt::WindowFlags flags;
    // Answered from inside its own modal loop, as a user would.
    QTimer::singleShot(0, [&] {
        QWidget* pBox = QApplication::activeModalWidget();
        ASSERT_NE(pBox, nullptr);
        caption = pBox->windowTitle();
        bModal = pBox->isModal();
        flags = pBox->windowFlags();
        static_cast<QDialog*>(pBox)->accept();
    });
    ASSERT_TRUE(app.GetMainWnd()->OnCommand(ID_APP_ABOUT));
    EXPECT_EQ(caption, "Sobre DRAVEK");
    EXPECT_TRUE(bModal);
    // A box of fixed size, as shown: a title with the window menu and a close box, and
    // nothing to minimize or maximize.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
}

} // namespace
