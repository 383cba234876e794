// Desktop integration: the per-user file type registration, the command line with its
// print verbs, and the channel through which a later start hands its drawing over.
#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "DRAVEKDoc.h"
#include "InstanceChannel.h"
#include "MemFile.h"
#include "ShellRegistration.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kSourceDir = QStringLiteral(DRAVEK_SOURCE_DIR);
const QString kProgram = QStringLiteral(DRAVEK_BINARY_DIR "/app/dravek");
// Generous bounds on waits for the event loop or a child; never a measure of speed.
const int kWaitMs = 20000;

// A private home and runtime directory, so that nothing here touches the real profile,
// desktop or running instance.
class CShellTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        const QByteArray home = m_home->path().toLocal8Bit();
        ASSERT_TRUE(QDir().mkpath(m_home->path() + "/run"));
        ASSERT_EQ(::chmod((home + "/run").constData(), 0700), 0);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_RUNTIME_DIR", home + "/run");
        static int argc = 1;
        static char name[] = "dravek-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CShellTestEnvironment);

// Sets an environment variable for one scope and puts the old value back.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_bWasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~CScopedEnv()
    {
        if (m_bWasSet) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_bWasSet;
    QByteArray m_old;
};

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs f on another thread while this one serves the event loop, and returns its result.
template <typename F> auto RunBeside(F f)
{
    auto future = std::async(std::launch::async, f);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    return future.get();
}

// ---------------------------------------------------------------------------------------
// File type registration

class ShellRegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dataHome.isValid());
        m_env.emplace("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        m_enabled.emplace("DRAVEK_NO_SHELL_REGISTRATION", std::nullopt);
    }

    QString Path(const QString& relative) const { return m_dataHome.path() + "/" + relative; }

    // Every file under the data home with its contents and modification time.
    std::map<QString, std::pair<QByteArray, QDateTime>> Snapshot() const
    {
        std::map<QString, std::pair<QByteArray, QDateTime>> files;
        QDirIterator it(m_dataHome.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path] = {ReadBytes(path), QFileInfo(path).lastModified()};
        }
        return files;
    }

    // Backdates every file, so that a rewrite shows in its time whatever the clock's grain.
    void Backdate() const
    {
        const QDateTime past(QDate(2001, 1, 1), QTime(12, 0));
        for (const auto& [path, file] : Snapshot()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
        }
    }

    QTemporaryDir m_dataHome;
    std::optional<CScopedEnv> m_env;
    std::optional<CScopedEnv> m_enabled;
};

const QString kDesktopFile = "applications/org.dravek.Dravek.desktop";
const QString kMimePackage = "mime/packages/x-dravek.xml";

TEST_F(ShellRegistrationTest, WritesEntryMimeTypeAndIconsForTheRunningProgram)
{
    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());

    const std::optional<QString> program =
        CShellRegistration::QuoteExecArgument(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(program);
    const QByteArray entry = ReadBytes(Path(kDesktopFile));
    EXPECT_EQ(entry, CShellRegistration::DesktopEntry(*program + " %f"));
    EXPECT_TRUE(
        entry.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" %f\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-dravek;\n"));
    EXPECT_EQ(ReadBytes(Path(kMimePackage)), CShellRegistration::MimeTypeXml());

    const QString images = kSourceDir + "/res/images/";
    const std::pair<const char*, const char*> icons[] = {
        {"icons/hicolor/32x32/apps/dravek.png", "icon128.png"},
        {"icons/hicolor/16x16/apps/dravek.png", "icon128-16.png"},
        {"icons/hicolor/32x32/mimetypes/application-x-dravek.png", "icon129.png"},
        {"icons/hicolor/16x16/mimetypes/application-x-dravek.png", "icon129-16.png"},
    };
    for (const auto& [installed, source] : icons) {
        const QByteArray expected = ReadBytes(images + source);
        ASSERT_FALSE(expected.isEmpty()) << source;
        EXPECT_EQ(ReadBytes(Path(installed)), expected) << installed;
    }
}

TEST_F(ShellRegistrationTest, MimePackageNamesTheTypeGlobAndComment)
{
    QXmlStreamReader xml(CShellRegistration::MimeTypeXml());
    QString type, comment, glob;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("mime-type")) {
            type = xml.attributes().value("type").toString();
        } else if (xml.name() == QLatin1String("comment") &&
                   !xml.attributes().hasAttribute("xml:lang")) {
            comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("glob")) {
            glob = xml.attributes().value("pattern").toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(type, "application/x-dravek");
    EXPECT_EQ(comment, "DRAVEK Document");
    EXPECT_EQ(glob, "*.dvk");
}

TEST_F(ShellRegistrationTest, SecondStartWritesAndRunsNothing)
{
    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    Backdate();
    const auto before = Snapshot();
    ASSERT_GE(before.size(), 6u);

    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    // The cache tools' output is in the snapshot too: they did not run either.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ShellRegistrationTest, OnlyAChangedFileIsRewritten)
{
    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    const QByteArray entry = ReadBytes(Path(kDesktopFile));
    {
        QFile stale(Path(kDesktopFile));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("[Desktop Entry]\nExec=/old/place/dravek %f\n");
    }
    Backdate();
    auto expected = Snapshot();
    const QString desktopPath = QFileInfo(Path(kDesktopFile)).filePath();

    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    auto after = Snapshot();
    ASSERT_EQ(after.count(desktopPath), 1u);
    EXPECT_EQ(after[desktopPath].first, entry);
    EXPECT_NE(after[desktopPath].second, expected[desktopPath].second);
    after.erase(desktopPath);
    expected.erase(desktopPath);
    // A changed entry is followed by a fresh desktop-entry cache, where that tool exists.
    const QString desktopCache = QFileInfo(Path("applications/mimeinfo.cache")).filePath();
    after.erase(desktopCache);
    expected.erase(desktopCache);
    EXPECT_EQ(after, expected);
}

TEST_F(ShellRegistrationTest, MimeDatabaseIsUpdatedWhenTheToolIsInstalled)
{
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        GTEST_SKIP() << "update-mime-database is not installed";
    }
    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    EXPECT_TRUE(ReadBytes(Path("mime/types")).contains("application/x-dravek"));
    EXPECT_TRUE(ReadBytes(Path("mime/globs2")).contains("application/x-dravek:*.dvk"));
}

TEST_F(ShellRegistrationTest, SkippedWhenDisabled)
{
    CScopedEnv disabled("DRAVEK_NO_SHELL_REGISTRATION", QByteArray("1"));
    EXPECT_FALSE(CShellRegistration::RegisterShellFileTypes());
    EXPECT_TRUE(Snapshot().empty());
}

TEST(ShellPackagingTest, InstalledFilesMatchWhatTheProgramRegisters)
{
    EXPECT_EQ(ReadBytes(kSourceDir + "/packaging/x-dravek.xml"), CShellRegistration::MimeTypeXml());
    EXPECT_EQ(ReadBytes(kSourceDir + "/packaging/org.dravek.Dravek.desktop"),
              CShellRegistration::DesktopEntry("dravek %f"));
}

struct ExecQuoteCase
{
    const char* program;
    std::optional<QString> exec;
};

TEST(ShellRegistrationQuoteTest, ExecArgumentIsQuotedAndEscaped)
{
    // Inside quotes ", `, $ and \ take a backslash, and the value's string escapes then
    // double each backslash; % is doubled for the field codes.
    const ExecQuoteCase cases[] = {
        {"/usr/bin/dravek", QString(R"("/usr/bin/dravek")")},
        {"/opt/my apps/dravek", QString(R"("/opt/my apps/dravek")")},
        {"/opt/it's;here/dravek", QString(R"("/opt/it's;here/dravek")")},
        {R"(/a"b)", QString(R"("/a\\"b")")},
        {"/a$b`c", QString(R"("/a\\$b\\`c")")},
        {R"(/a\b)", QString(R"("/a\\\\b")")},
        {"/100%/dravek", QString(R"("/100%%/dravek")")},
        {"/a\nb", std::nullopt},
        {"/a\tb", std::nullopt},
    };
    for (const ExecQuoteCase& c : cases) {
        EXPECT_EQ(CShellRegistration::QuoteExecArgument(QString::fromUtf8(c.program)), c.exec)
            << c.program;
    }
}

// ---------------------------------------------------------------------------------------
// Command line

struct CommandLineCase
{
    QStringList args;
    CCommandLineInfo::ShellCommand nCommand;
    QString file;
    QString printer;
    QString driver;
    QString port;
};

TEST(CommandLineInfoTest, ParsesNewOpenAndPrintVerbs)
{
    using C = CCommandLineInfo;
    const CommandLineCase cases[] = {
        {{"dravek"}, C::FileNew, "", "", "", ""},
        {{"dravek", ""}, C::FileNew, "", "", "", ""},
        {{"dravek", "/home/ana/a.dvk"}, C::FileOpen, "/home/ana/a.dvk", "", "", ""},
        {{"dravek", "a b.dvk", "second.dvk"}, C::FileOpen, "a b.dvk", "", "", ""},
        // A path that starts like a flag is still a path.
        {{"dravek", "/pt.dvk"}, C::FileOpen, "/pt.dvk", "", "", ""},
        {{"dravek", "/p", "/home/ana/a.dvk"}, C::FilePrint, "/home/ana/a.dvk", "", "", ""},
        {{"dravek", "/P", "a.dvk"}, C::FilePrint, "a.dvk", "", "", ""},
        {{"dravek", "/p"}, C::FilePrint, "", "", "", ""},
        {{"dravek", "/pt", "a.dvk", "Laser", "winspool", "LPT1:"},
         C::FilePrintTo,
         "a.dvk",
         "Laser",
         "winspool",
         "LPT1:"},
    };
    for (const CommandLineCase& c : cases) {
        CCommandLineInfo info;
        info.ParseCommandLine(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(info.m_nShellCommand, c.nCommand) << what;
        EXPECT_EQ(info.m_strFileName, c.file) << what;
        EXPECT_EQ(info.m_strPrinterName, c.printer) << what;
        EXPECT_EQ(info.m_strDriverName, c.driver) << what;
        EXPECT_EQ(info.m_strPortName, c.port) << what;
        EXPECT_EQ(info.IsPrintCommand(), c.nCommand == C::FilePrint || c.nCommand == C::FilePrintTo)
            << what;
    }
}

TEST(PrintVerbTest, ProgramSaysPrintingIsUnsupportedAndFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString drawing = dir.path() + "/a.dvk";
    {
        QFile file(drawing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList verbs[] = {
        {"/p", drawing},
        {"/pt", drawing, "Laser", "winspool", "LPT1:"},
    };
    for (const QStringList& args : verbs) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DRAVEK_NO_SHELL_REGISTRATION", "1");
        env.insert("DRAVEK_NO_SINGLE_INSTANCE", "1");
        process.setProcessEnvironment(env);
        process.start(kProgram, args);
        // A window would keep it running: ending by itself shows nothing was opened.
        ASSERT_TRUE(process.waitForFinished(kWaitMs)) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardError(), "dravek: printing is not supported\n");
        EXPECT_EQ(process.readAllStandardOutput(), "");
    }
}

// ---------------------------------------------------------------------------------------
// Instance channel

QByteArray Request(quint32 nLength, const QByteArray& payload)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(nLength, bytes.data());
    return bytes + payload;
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strSocket = m_dir.path() + "/channel";
    }

    // Collects the paths that channel reports.
    void Watch(CInstanceChannel& channel)
    {
        QObject::connect(&channel, &CInstanceChannel::openRequested,
                         [this](const QString& path) { m_received.push_back(path); });
    }

    bool Send(const QString& path) const
    {
        const QString socket = m_strSocket;
        return RunBeside([=] { return CInstanceChannel::SendOpenRequest(path, socket); });
    }

    QTemporaryDir m_dir;
    QString m_strSocket;
    std::vector<QString> m_received;
};

TEST_F(InstanceChannelTest, RequestReachesTheRunningInstance)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    const QString paths[] = {
        "/home/ana/a.dvk",
        QString::fromUtf8("/home/ana/Desenhos e esboços/ação \"1\".dvk"),
        "/" + QString(CInstanceChannel::kMaxRequestBytes - 1, 'a'),
    };
    for (const QString& path : paths) {
        m_received.clear();
        EXPECT_TRUE(Send(path));
        EXPECT_EQ(m_received, std::vector<QString>{path});
    }
}

TEST_F(InstanceChannelTest, NoRunningInstanceOrOverlongPathIsRefused)
{
    EXPECT_FALSE(Send("/home/ana/a.dvk"));

    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    EXPECT_FALSE(Send("/" + QString(CInstanceChannel::kMaxRequestBytes, 'a')));
    EXPECT_FALSE(Send(""));
    EXPECT_TRUE(m_received.empty());
}

struct MalformedCase
{
    const char* what;
    QByteArray bytes;
};

TEST_F(InstanceChannelTest, MalformedRequestsAreIgnored)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    const MalformedCase cases[] = {
        {"length over the limit", Request(CInstanceChannel::kMaxRequestBytes + 1, "/a.dvk")},
        {"huge length", Request(0xFFFFFFFFu, "/a.dvk")},
        {"empty path", Request(0, "")},
        {"invalid UTF-8", Request(3, "/\xff\xfe")},
        {"relative path", Request(5, "a.dvk")},
        {"NUL in the path", Request(7, QByteArray("/a\0.dvk", 7))},
        {"bytes after the path", Request(6, "/a.dvkEXTRA")},
    };
    const QString socketName = m_strSocket;
    for (const MalformedCase& c : cases) {
        // The instance hangs up without an answer.
        const QByteArray answer = RunBeside([&c, socketName] {
            QLocalSocket socket;
            socket.connectToServer(socketName);
            if (!socket.waitForConnected(kWaitMs)) {
                return QByteArray("not connected");
            }
            socket.write(c.bytes);
            socket.waitForBytesWritten(kWaitMs);
            if (socket.state() == QLocalSocket::ConnectedState) {
                socket.waitForDisconnected(kWaitMs);
            }
            if (socket.state() != QLocalSocket::UnconnectedState) {
                return QByteArray("still connected");
            }
            return socket.readAll();
        });
        EXPECT_EQ(answer, QByteArray()) << c.what;
        EXPECT_TRUE(m_received.empty()) << c.what;
    }

    // A request cut short by the sender is dropped with its connection.
    RunBeside([socketName] {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        socket.waitForConnected(kWaitMs);
        socket.write(Request(20, "/cut"));
        socket.waitForBytesWritten(kWaitMs);
        socket.disconnectFromServer();
        return 0;
    });

    // The instance still serves well-formed requests, and only those.
    EXPECT_TRUE(Send("/home/ana/a.dvk"));
    EXPECT_EQ(m_received, std::vector<QString>{"/home/ana/a.dvk"});
}

TEST_F(InstanceChannelTest, SocketLeftByACrashedInstanceIsReplaced)
{
    // A bound socket nobody listens on, as a killed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_strSocket);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(m_strSocket));

    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    EXPECT_TRUE(Send("/home/ana/a.dvk"));
    EXPECT_EQ(m_received, std::vector<QString>{"/home/ana/a.dvk"});
}

TEST_F(InstanceChannelTest, ASecondListenerLeavesTheRunningOneAlone)
{
    CInstanceChannel first(m_strSocket, nullptr);
    ASSERT_TRUE(first.Listen());
    Watch(first);
    {
        CInstanceChannel second(m_strSocket, nullptr);
        EXPECT_FALSE(second.Listen());
    }
    EXPECT_TRUE(Send("/home/ana/a.dvk"));
    EXPECT_EQ(m_received, std::vector<QString>{"/home/ana/a.dvk"});
}

TEST_F(InstanceChannelTest, OnlyTheUserCanReachTheSocket)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_strSocket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The real one is named after the user and lives in a directory closed to others.
    const QString name = CInstanceChannel::DefaultSocketName();
    EXPECT_EQ(QFileInfo(name).fileName(), QString("dravek-%1").arg(::getuid()));
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(name).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(InstanceChannelTest, DisabledByEnvironment)
{
    CScopedEnv disabled("DRAVEK_NO_SINGLE_INSTANCE", QByteArray("1"));
    CInstanceChannel channel(nullptr);
    EXPECT_FALSE(channel.Listen());
    EXPECT_FALSE(QFileInfo::exists(CInstanceChannel::DefaultSocketName()));
    EXPECT_FALSE(CInstanceChannel::SendOpenRequest("/home/ana/a.dvk"));
}

// The application answers "save changes?" with No and keeps what else it was told.
class CQuietApp : public CDRAVEKApp
{
public:
    CQuietApp() { m_argv = QStringList{"dravek"}; }
    int DoMessageBox(const QString& text, UINT nType) override
    {
        m_messages.push_back(text);
        return (nType & 0x000F) == MB_YESNOCANCEL ? IDNO : IDOK;
    }
    std::vector<QString> m_messages;
};

TEST_F(InstanceChannelTest, RunningApplicationOpensTheDrawingItIsHanded)
{
    CScopedEnv noRegistration("DRAVEK_NO_SHELL_REGISTRATION", QByteArray("1"));
    CScopedEnv enabled("DRAVEK_NO_SINGLE_INSTANCE", std::nullopt);
    const QString drawing = m_dir.path() + "/handed.dvk";
    {
        // A file of no bytes is an empty drawing.
        QFile file(drawing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CQuietApp app;
    ASSERT_TRUE(app.InitInstance());
    app.GetDocument()->SetModifiedFlag(TRUE);

    EXPECT_TRUE(RunBeside([=] { return CInstanceChannel::SendOpenRequest(drawing); }));
    // The signal is delivered once the event loop runs; the modified drawing was asked about.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QString::fromStdString(app.GetDocument()->GetPathName()) == drawing; },
        kWaitMs));
    EXPECT_EQ(app.m_messages.size(), 1u);
    EXPECT_FALSE(app.GetDocument()->IsModified());
}

// The magic rule of the per-user (and packaged) MIME type, tried on the bytes a drawing
// starts with. Only the match types the rule uses are known here.
bool MagicMatches(const QByteArray& xmlText, const QByteArray& data)
{
    QXmlStreamReader xml(xmlText);
    // Nested matches must all hold; the rule holds when one innermost chain does.
    struct CLevel
    {
        bool bHolds;
        bool bHasInner;
    };
    std::vector<CLevel> chain{{true, false}};
    bool any = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("match")) {
            const QString type = xml.attributes().value("type").toString();
            const qsizetype offset = xml.attributes().value("offset").toInt();
            const QString value = xml.attributes().value("value").toString();
            bool ok = false;
            if (type == "little16" && offset + 2 <= data.size()) {
                const auto expected = value.toUShort(&ok, 0);
                ok = ok && qFromLittleEndian<quint16>(data.constData() + offset) == expected;
            } else if (type == "string") {
                ok = data.mid(offset, value.toLatin1().size()) == value.toLatin1();
            }
            chain.back().bHasInner = true;
            chain.push_back({chain.back().bHolds && ok, false});
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("match")) {
            if (!chain.back().bHasInner) {
                any = any || chain.back().bHolds;
            }
            chain.pop_back();
        }
    }
    return any;
}

TEST(ShellPackagingTest, MagicRuleKnowsADrawingByItsFirstBytes)
{
    const QByteArray xml = CShellRegistration::MimeTypeXml();
    EXPECT_TRUE(xml.contains("<comment xml:lang=\"pt\">Documento do DRAVEK</comment>"));
    EXPECT_TRUE(xml.contains("<generic-icon name=\"image-x-generic\"/>"));
    EXPECT_TRUE(xml.contains("<glob pattern=\"*.dvk\"/>"));

    CDRAVEKDoc doc;
    doc.OnNewDocument();
    CMemFile file;
    doc.WriteToFile(&file);
    const std::vector<BYTE>& bytes = file.GetData();
    const QByteArray drawing(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    EXPECT_TRUE(MagicMatches(xml, drawing));
    // Another schema word still loads, so it is not part of the rule.
    QByteArray otherSchema = drawing;
    otherSchema[2] = 7;
    EXPECT_TRUE(MagicMatches(xml, otherSchema));

    const QByteArray misses[] = {
        QByteArray(),
        drawing.left(15),                                          // the name cut short
        QByteArray("\xff\xff\x01\x00\x0b\x00", 6) + "CCircleObjX", // another class
        QByteArray("\xfe\xff\x01\x00\x0a\x00", 6) + "CCircleObj",
        QByteArray("\xff\xff\x01\x00\x0a\x00", 6) + "CCircleObX",
    };
    for (const QByteArray& miss : misses) {
        EXPECT_FALSE(MagicMatches(xml, miss)) << miss.toHex().toStdString();
    }
}

TEST(ShellPackagingTest, PerUserEntryValidatesWithItsQuotedPath)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QString> program =
        CShellRegistration::QuoteExecArgument("/opt/My \"Apps\"/100%/dravek");
    ASSERT_TRUE(program);
    const QString path = dir.filePath("org.dravek.Dravek.desktop");
    {
        QFile entry(path);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(CShellRegistration::DesktopEntry(*program + " %f"));
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {path});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    // Not even a hint.
    EXPECT_EQ(process.readAll().toStdString(), "");
}

} // namespace
