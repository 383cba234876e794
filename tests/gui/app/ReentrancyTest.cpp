// Requests that arrive while a modal loop runs: they wait for it to end, and what the
// loop held on to is checked before it is used. Driven through a real file dialog and
// the real channel, from another thread and from a second start of the program.
#include "AppTestSupport.h"
#include "BitmapObj.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "File.h"
#include "GraphObj.h"
#include "InstanceChannel.h"
#include "MainFrame.h"
#include "ModalRunner.h"
#include "Point.h"
#include "QtImages.h"
#include "RecentFileList.h"
#include "Rect.h"
#include "resource.h"

#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(DRAVEK_BINARY_DIR "/app/dravek");
// Generous bounds on waits for the event loop or a child; never a measure of speed.
const int kWaitMs = 20000;

CRect BoundsOf(const CGraphObj* obj)
{
    CRect r;
    obj->GetBoundRect(r);
    return r;
}

QSize PictureSize(const CBitmapObj* obj)
{
    const raster::Image image = obj->GetPictureImage();
    return QSize(image.width(), image.height());
}

// The real file dialogs, the message boxes answered with No and remembered together with
// what was modal when each was asked.
class CDialogApp : public CDRAVEKApp
{
public:
    struct Message
    {
        QString text;
        bool bOverModal;
    };

    CDialogApp() { m_argv = QStringList{"dravek"}; }

    int DoMessageBox(const QString& text, UINT nType) override
    {
        m_messages.push_back({text, QApplication::activeModalWidget() != nullptr});
        if (m_whileMessageShows) {
            m_whileMessageShows(text);
        }
        return (nType & 0x000F) == MB_YESNOCANCEL ? IDNO : IDOK;
    }

    std::vector<Message> m_messages;
    // Runs while a message would be on the screen, as anything may while its loop runs.
    std::function<void(const QString&)> m_whileMessageShows;
};

class ReentrancyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qunsetenv("DRAVEK_NO_SINGLE_INSTANCE");
        m_app = std::make_unique<CDialogApp>();
        ASSERT_TRUE(m_app->InitInstance());

        WriteDrawing(Path("other.dvk"), 2);
        WriteDrawing(Path("third.dvk"), 3);
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(Path("pic.bmp"), "BMP"));

        // A picture object on top, selected and modified.
        ASSERT_TRUE(Frame()->OnCommand(ID_TOOL_BITMAP));
        m_pPicture = static_cast<const CBitmapObj*>(Doc()->GetTopObject());
        m_defaultBounds = BoundsOf(m_pPicture);
        ASSERT_NE(m_defaultBounds.Width(), 7);
    }

    void TearDown() override
    {
        m_app.reset();
        qputenv("DRAVEK_NO_SINGLE_INSTANCE", "1");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    CDRAVEKDoc* Doc() const { return m_app->GetDocument(); }
    CMainFrame* Frame() const { return m_app->GetMainWnd(); }
    QString PathName() const { return QString::fromStdString(Doc()->GetPathName()); }

    // Runs "Carrega Bitmap" on the selection, calling inside with the open dialog, and
    // picks the picture file in it afterwards.
    void LoadPictureWhile(const std::function<void()>& inside)
    {
        bool bRan = false;
        QTimer::singleShot(0, Frame(), [&] {
            QFileDialog* pDialog = nullptr;
            const bool bShown = QTest::qWaitFor(
                [&] {
                    pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    return pDialog != nullptr && pDialog->isVisible();
                },
                kWaitMs);
            EXPECT_TRUE(bShown);
            if (!bShown) {
                return;
            }
            inside();
            bRan = true;
            // Typed into the dialog's name field and confirmed, as a user picks a file.
            auto* pEdit = pDialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(pEdit, nullptr);
            pEdit->setText(Path("pic.bmp"));
            QTest::keyClick(pEdit, Qt::Key_Return);
        });
        ASSERT_TRUE(Frame()->OnCommand(ID_OBJ_LOADBITMAP));
        ASSERT_TRUE(bRan);
    }

    // A second start of the program with a drawing on its command line; its exit code.
    int StartSecondInstance(const QString& drawing)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DRAVEK_NO_SHELL_REGISTRATION", "1");
        env.remove("DRAVEK_NO_SINGLE_INSTANCE");
        process.setProcessEnvironment(env);
        process.start(kProgram, {drawing});
        // The running instance must answer while the child waits, so the loop keeps going.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs));
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static bool SendFromAnotherThread(const QString& drawing)
    {
        auto future = std::async(std::launch::async,
                                 [drawing] { return CInstanceChannel::SendOpenRequest(drawing); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWaitMs));
        return future.get();
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    std::unique_ptr<CDialogApp> m_app;
    const CBitmapObj* m_pPicture = nullptr;
    CRect m_defaultBounds;
};

TEST_F(ReentrancyTest, OpenRequestsWaitForThePictureDialogAndThenRunInOrder)
{
    LoadPictureWhile([&] {
        EXPECT_EQ(StartSecondInstance(Path("other.dvk")), 0);
        EXPECT_TRUE(SendFromAnotherThread(Path("third.dvk")));
        // Both were taken and wait: the drawing and the object under the dialog are intact.
        EXPECT_TRUE(m_app->HasPendingReplacements());
        EXPECT_TRUE(m_app->m_messages.empty());
        EXPECT_EQ(PathName(), QString());
        EXPECT_EQ(Doc()->GetTopObject(), m_pPicture);
    });
    // The picture went into the object that was there all along.
    EXPECT_EQ(PictureSize(m_pPicture), QSize(7, 5));

    // Then the requests, in the order they came, each asking about unsaved changes once
    // no dialog is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
    EXPECT_EQ(PathName(), Path("third.dvk"));
    EXPECT_EQ(int(Doc()->GetObjectCount()), 3);
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    EXPECT_TRUE(m_app->m_messages[0].text.startsWith("Save changes to "));
    EXPECT_FALSE(m_app->m_messages[0].bOverModal);
    const CRecentFileList& recent = *m_app->GetRecentFileList();
    ASSERT_GE(recent.GetCount(), 2);
    EXPECT_EQ(recent[0], Path("third.dvk"));
    EXPECT_EQ(recent[1], Path("other.dvk"));
}

TEST_F(ReentrancyTest, PictureIsNotLoadedIntoAnObjectGoneWhileTheDialogWasUp)
{
    struct Case
    {
        const char* what;
        std::function<void(CMainFrame*)> replace;
    };
    const Case cases[] = {
        {"object removed", [](CMainFrame* pFrame) { pFrame->OnCommand(ID_EDIT_REMOVE); }},
        // The new object may take the freed address: the pointer alone proves nothing.
        {"object removed and a new picture added",
         [](CMainFrame* pFrame) {
             pFrame->OnCommand(ID_EDIT_REMOVE);
             pFrame->OnCommand(ID_TOOL_BITMAP);
         }},
        {"drawing emptied and refilled",
         [](CMainFrame* pFrame) {
             pFrame->GetActiveDocument()->DeleteContents();
             pFrame->GetActiveDocument()->OnNewDocument();
             pFrame->OnCommand(ID_TOOL_BITMAP);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(NewDocument(*m_app));
        ASSERT_TRUE(Frame()->OnCommand(ID_TOOL_BITMAP));
        m_pPicture = static_cast<const CBitmapObj*>(Doc()->GetTopObject());
        LoadPictureWhile([&] { c.replace(Frame()); });
        for (const CGraphObj* pObj : Doc()->Stack()) {
            EXPECT_EQ(BoundsOf(pObj).Size(), m_defaultBounds.Size());
            EXPECT_NE(PictureSize(static_cast<const CBitmapObj*>(pObj)), QSize(7, 5));
        }
    }
}

TEST_F(ReentrancyTest, CommandsThatReplaceTheDrawingWaitForTheDialog)
{
    LoadPictureWhile([&] {
        Frame()->OnCommand(ID_FILE_NEW);
        EXPECT_TRUE(m_app->HasPendingReplacements());
        EXPECT_EQ(Doc()->GetTopObject(), m_pPicture);
    });
    EXPECT_EQ(PictureSize(m_pPicture), QSize(7, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
    EXPECT_EQ(int(Doc()->GetObjectCount()), 0);
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    EXPECT_FALSE(m_app->m_messages[0].bOverModal);
}

// Counts the times a widget is hidden, as closing it does.
class CHideCounter : public QObject
{
public:
    explicit CHideCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_nHidden += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
    int m_nHidden = 0;
};

// A dialog or menu run by hand instead of through CModalRunner is none of our counted
// loops, but Qt knows it is up: a close of the window and an open request from another
// start that arrive inside it wait until it ends, as they do for one the runner runs, and
// only then ask about the unsaved drawing.
TEST_F(ReentrancyTest, LoopsRunAnyWayHoldOffOpenRequestsAndTheCloseQuestion)
{
    using Inside = std::function<void()>;
    struct Way
    {
        const char* what;
        std::function<void(const Inside&)> run;
    };
    const Way ways[] = {
        {"dialog through the runner",
         [this](const Inside& inside) {
             QDialog dialog(Frame());
             QTimer::singleShot(0, &dialog, [&] {
                 inside();
                 dialog.reject();
             });
             CModalRunner::Exec(dialog);
         }},
        {"dialog exec'd by hand",
         [this](const Inside& inside) {
             QDialog dialog(Frame());
             QTimer::singleShot(0, &dialog, [&] {
                 inside();
                 dialog.reject();
             });
             dialog.exec();
         }},
        {"menu exec'd by hand",
         [this](const Inside& inside) {
             QMenu menu(Frame());
             menu.addAction(QStringLiteral("item"));
             QTimer::singleShot(0, &menu, [&] {
                 inside();
                 menu.close();
             });
             menu.exec(Frame()->mapToGlobal(QPoint(20, 20)));
         }},
        {"window-modal dialog opened by hand, running no loop of its own",
         [this](const Inside& inside) {
             QDialog dialog(Frame());
             dialog.open();
             inside();
             dialog.reject();
         }},
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    CHideCounter hides(Frame());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        m_app->m_messages.clear();
        hides.m_nHidden = 0;
        bool bRan = false;
        way.run([&] {
            bRan = true;
            EXPECT_FALSE(Frame()->close());
            EXPECT_TRUE(SendFromAnotherThread(Path("other.dvk")));
            // Longer than the queue takes to look again at a loop it did not start.
            QTest::qWait(300);
            EXPECT_TRUE(m_app->HasPendingReplacements());
            EXPECT_TRUE(m_app->m_messages.empty());
            EXPECT_EQ(PathName(), QString());
            EXPECT_EQ(Doc()->GetTopObject(), m_pPicture);
            EXPECT_TRUE(Frame()->isVisible());
        });
        ASSERT_TRUE(bRan);
        // Then in order, each asking about the drawing still modified (No): the close
        // closes the window, the request opens its drawing and brings the window back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
        ASSERT_EQ(m_app->m_messages.size(), 2u);
        for (const CDialogApp::Message& message : m_app->m_messages) {
            EXPECT_TRUE(message.text.startsWith("Save changes to ")) << message.text.toStdString();
            EXPECT_FALSE(message.bOverModal);
        }
        EXPECT_EQ(hides.m_nHidden, 1);
        EXPECT_EQ(PathName(), Path("other.dvk"));
        EXPECT_TRUE(Frame()->isVisible());

        // The next way starts again from a modified drawing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
        ASSERT_TRUE(NewDocument(*m_app));
        ASSERT_TRUE(Frame()->OnCommand(ID_TOOL_BITMAP));
        m_pPicture = static_cast<const CBitmapObj*>(Doc()->GetTopObject());
    }
}

TEST_F(ReentrancyTest, OpenRequestDuringADragWaitsForTheReleaseAndThenAsksToSave)
{
    CDRAVEKView* pView = Frame()->GetActiveView();
    QWidget* pViewport = pView->viewport();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    const CRect bounds = BoundsOf(m_pPicture);
    const QPoint from((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    const QPoint to = from + QPoint(40, 30);
    Doc()->SetModifiedFlag(FALSE);

    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(pViewport, to);
    ASSERT_TRUE(m_app->IsDragInProgress());
    EXPECT_TRUE(SendFromAnotherThread(Path("other.dvk")));
    // Taken and waiting: the drawing and the drag go on.
    EXPECT_TRUE(m_app->HasPendingReplacements());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_app->IsDragInProgress());
    EXPECT_EQ(PathName(), QString());
    EXPECT_EQ(Doc()->GetTopObject(), m_pPicture);
    EXPECT_TRUE(m_app->m_messages.empty());

    // The release commits the drag, and only then is the request served: it finds the
    // moved picture unsaved and asks about it.
    CRect boundsWhenAsked;
    bool bDraggingWhenAsked = true;
    m_app->m_whileMessageShows = [&](const QString&) {
        bDraggingWhenAsked = m_app->IsDragInProgress();
        boundsWhenAsked = BoundsOf(m_pPicture);
    };
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    EXPECT_TRUE(m_app->m_messages[0].text.startsWith("Save changes to "));
    EXPECT_FALSE(bDraggingWhenAsked);
    CRect moved = bounds;
    moved.OffsetRect(40, 30);
    EXPECT_EQ(boundsWhenAsked, moved);
    EXPECT_EQ(PathName(), Path("other.dvk"));
}

TEST_F(ReentrancyTest, HandOverWhileTheFirstStartReportsItsFailedOpenIsOpenedAfterwards)
{
    m_app.reset(); // this test's own first start
    m_app = std::make_unique<CDialogApp>();
    m_app->m_argv = QStringList{"dravek", Path("missing.dvk")};
    int nSecondExit = -1;
    m_app->m_whileMessageShows = [&](const QString& text) {
        if (!text.contains("missing.dvk")) {
            return;
        }
        // While the box is up, as a real one would be, a second start hands its drawing over.
        QDialog box;
        CModalRunner::CShown shown(box);
        nSecondExit = StartSecondInstance(Path("other.dvk"));
    };
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_EQ(nSecondExit, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
    EXPECT_EQ(PathName(), Path("other.dvk"));
    EXPECT_EQ(int(Doc()->GetObjectCount()), 2);
    EXPECT_TRUE(Frame()->isVisible());
    ASSERT_EQ(m_app->m_messages.size(), 1u);

    // Without a hand-over the failed open still ends the program.
    m_app.reset();
    m_app = std::make_unique<CDialogApp>();
    m_app->m_argv = QStringList{"dravek", Path("missing.dvk")};
    EXPECT_FALSE(m_app->InitInstance());
}

TEST_F(ReentrancyTest, HandOverRestoresAMinimizedWindowKeepingItMaximized)
{
    Frame()->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    ASSERT_TRUE(Frame()->windowState() & Qt::WindowMinimized);
    const QString socket = CInstanceChannel::DefaultSocketName();
    const QString drawing = Path("other.dvk");
    auto future = std::async(std::launch::async, [=] {
        return CInstanceChannel::SendOpenRequest(drawing, socket, "startup-token_TIME42");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return PathName() == drawing; }, kWaitMs));
    EXPECT_TRUE(future.get());
    EXPECT_FALSE(Frame()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Frame()->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Frame()->isVisible());
    // Only a Wayland window system takes the token; it is never left for child programs.
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

} // namespace
