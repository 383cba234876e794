// Desktop integration: the per-user file type registration, the command line with its
// print verbs, and the channel through which a later start hands its drawing over.
#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "DRAVEKDoc.h"
#include "InstanceChannel.h"
#include "MemFile.h"
#include "ShellRegistration.h"
#include "X11Activation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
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
#include <span>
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

// The build has to define DRAVEK_SOURCE_DIR as a string literal, since QStringLiteral only takes
// one. The tests read the reference icons and the packaging files from under this folder.
const QString kSourceDir = QStringLiteral(DRAVEK_SOURCE_DIR);
// The literal from the build and the path after it are joined by the preprocessor, so this names
// the real program in the build tree. The tests that start a child process need that program to be
// built already.
const QString kProgram = QStringLiteral(DRAVEK_BINARY_DIR "/app/dravek");
// Generous bounds on waits for the event loop or a child; never a measure of speed.
const int kWaitMs = 20000;

// A private home and runtime directory, so that nothing here touches the real profile,
// desktop or running instance.
class CShellTestEnvironment : public ::testing::Environment
{
public:
    // Runs once before the first test. The variables are set for the whole process and not through
    // CScopedEnv, so they also reach every child whose environment is taken from
    // QProcessEnvironment::systemEnvironment().
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        const QByteArray home = m_home->path().toLocal8Bit();
        ASSERT_TRUE(QDir().mkpath(m_home->path() + "/run"));
        // The instance channel takes a runtime folder only when it is closed to others; with mode
        // 0755 it would go to the fallback under the temporary folder instead, as
        // SocketDirectoryIsPrivateToTheUser shows.
        ASSERT_EQ(::chmod((home + "/run").constData(), 0700), 0);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_RUNTIME_DIR", home + "/run");
        // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so
        // both must outlast this function. Static storage does that, and the array ends in a null
        // pointer as argv must.
        static int argc = 1;
        static char name[] = "dravek-test";
        static char* argv[] = {name, nullptr};
        // Created last, after the variables above, so that whatever Qt looks up from the
        // environment at start already points into the private home.
        m_app = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        // The application goes first, while its home folder still exists; resetting m_home deletes
        // that folder with everything in it.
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
    // An empty optional means the variable is to be unset, which differs from setting it to an
    // empty value. The old state is read in the initializer list, before the body changes
    // anything. Scopes on the same name may nest: they end in reverse order, so each one puts back
    // what the one outside it had set.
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
        // The flag is needed because qgetenv gives an empty array both for an unset variable and
        // for an empty one; without it an unset variable would come back as set but empty.
        if (m_bWasSet) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers here pass string
    // literals.
    const char* m_name;
    bool m_bWasSet;
    QByteArray m_old;
};

// A file that cannot be opened and a file of no bytes both give an empty array. A test that
// compares two results must therefore make sure that the expected one is not empty, or two absent
// files would count as equal.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs f on another thread while this one serves the event loop, and returns its result.
template <typename F> auto RunBeside(F f)
{
    // The launch policy is spelled out because a deferred task would never report ready to
    // wait_for, and the wait below would run to its bound. A real thread is also what lets f block
    // on an answer that this thread's event loop has to give.
    auto future = std::async(std::launch::async, f);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    // Blocks until f has ended, even if the wait above gave up. That is why f may capture locals
    // of the caller by reference: it cannot outlive this call. An exception thrown in f comes out
    // here.
    return future.get();
}

// ---------------------------------------------------------------------------------------
// File type registration

class ShellRegistrationTest : public ::testing::Test
{
protected:
    // Three variables decide what registration does: where the user's data goes, where an
    // installed entry is looked for, and whether it runs at all. Each is held in an optional
    // member, so it stays changed for the length of the test and is put back when the fixture is
    // destroyed.
    void SetUp() override
    {
        ASSERT_TRUE(m_dataHome.isValid());
        ASSERT_TRUE(m_system.isValid());
        m_env.emplace("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        // A system data folder of the test's own, where nothing is installed yet.
        m_dataDirs.emplace("XDG_DATA_DIRS", m_system.path().toLocal8Bit());
        // Unset for the test, so that registration runs even if the suite itself was started with
        // it turned off.
        m_enabled.emplace("DRAVEK_NO_SHELL_REGISTRATION", std::nullopt);
    }

    QString Path(const QString& relative) const { return m_dataHome.path() + "/" + relative; }

    // Registers and lets the cache tools finish.
    static bool Register()
    {
        // RegisterShellFileTypes starts the cache tools and returns without waiting for them.
        // Callers compare the files afterwards, so the helper count has to reach zero first;
        // otherwise a tool could still be writing while a snapshot is taken or the folder is
        // deleted.
        const bool bOk = CShellRegistration::RegisterShellFileTypes();
        EXPECT_TRUE(QTest::qWaitFor([] { return CShellRegistration::GetRunningHelperCount() == 0; },
                                    kWaitMs));
        return bOk;
    }

    // A folder put first on PATH with shell scripts standing in for the cache tools.
    void FakeTools(const std::map<QString, QByteArray>& scripts)
    {
        // The keys must be the exact names of the tools, as they are found by searching PATH. An
        // ASSERT in here only leaves this function, so after a failure the test itself goes on.
        ASSERT_TRUE(m_tools.isValid());
        for (const auto& [name, body] : scripts) {
            QFile file(m_tools.path() + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + body + "\n");
            file.close();
            // The owner's execute bit is needed for the script to be found and started as a
            // program; the "#!/bin/sh" line then picks its interpreter.
            ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner));
        }
        // The old PATH stays behind the new folder, so the scripts can still use touch and sleep.
        // The argument is evaluated before the scoped variable is built, so qgetenv reads the
        // value from before the change.
        m_path.emplace("PATH", m_tools.path().toLocal8Bit() + ":" + qgetenv("PATH"));
    }

    // Every file under the data home with its contents and modification time.
    std::map<QString, std::pair<QByteArray, QDateTime>> Snapshot() const
    {
        // The map is ordered by path, so two snapshots can be compared with ==, whatever order the
        // folder walk gives. The filter has no QDir::Hidden, so files whose names begin with a dot
        // are not seen.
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
        // Any time well in the past will do: a file written later gets the current time and
        // differs from it, even when two writes fall within one tick of the file system's clock.
        const QDateTime past(QDate(2001, 1, 1), QTime(12, 0));
        for (const auto& [path, file] : Snapshot()) {
            QFile f(path);
            // ReadWrite does not cut the file, so its contents stay as they are; WriteOnly would
            // empty it. setFileTime needs the file to be open.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
        }
    }

    // The folders are declared before the scoped variables on purpose of destruction order:
    // members go in reverse, so PATH and the XDG variables have their old values back before the
    // folders they pointed to are deleted.
    QTemporaryDir m_dataHome;
    QTemporaryDir m_system;
    QTemporaryDir m_tools;
    std::optional<CScopedEnv> m_env;
    std::optional<CScopedEnv> m_dataDirs;
    std::optional<CScopedEnv> m_enabled;
    std::optional<CScopedEnv> m_path;
};

// These names are relative to a data folder and go through Path() or behind a system folder. This
// one is built before main runs, so DesktopFileName() has to work without a QApplication.
const QString kDesktopFile = "applications/" + CShellRegistration::DesktopFileName();
const QString kMimePackage = "mime/packages/org.dravek.Dravek.xml";
const QString kAppIcon32 = "icons/hicolor/32x32/apps/org.dravek.Dravek.png";
// The base name has to equal the icon name in the MIME package, since a desktop finds the icon by
// that name; MimePackageNamesTheTypeGlobAndComment checks the other side of the pair.
const QString kDocIcon16 =
    "icons/hicolor/16x16/mimetypes/org.dravek.Dravek.application-x-dravek.png";

TEST_F(ShellRegistrationTest, WritesEntryMimeTypeAndIconsForTheRunningProgram)
{
    ASSERT_TRUE(Register());

    // The registered program is the process that calls, so in this test the entry names the test
    // executable and not the dravek binary.
    const std::optional<QString> program =
        CShellRegistration::QuoteExecArgument(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(program);
    // The installed entry's keys, marked as the user's own copy.
    QByteArray entry = ReadBytes(Path(kDesktopFile));
    // The mark begins and ends with a newline. Replacing it with a single newline takes out
    // exactly one line and joins its neighbours, so the rest can be compared with DesktopEntry().
    const QByteArray mark = "\nX-DRAVEK-Per-User=true\n";
    ASSERT_TRUE(entry.startsWith("[Desktop Entry]" + mark)) << entry.toStdString();
    // QByteArray::replace changes entry in place, so the checks that follow look at the text
    // without the mark.
    EXPECT_EQ(entry.replace(mark, "\n"), CShellRegistration::DesktopEntry(*program + " %f"));
    EXPECT_TRUE(
        entry.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" %f\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-dravek;\n"));
    EXPECT_EQ(ReadBytes(Path(kMimePackage)), CShellRegistration::MimeTypeXml());

    const QString images = kSourceDir + "/res/images/";
    const std::pair<const char*, const char*> icons[] = {
        {"icons/hicolor/32x32/apps/org.dravek.Dravek.png", "icon128.png"},
        {"icons/hicolor/16x16/apps/org.dravek.Dravek.png", "icon128-16.png"},
        {"icons/hicolor/32x32/mimetypes/org.dravek.Dravek.application-x-dravek.png", "icon129.png"},
        {"icons/hicolor/16x16/mimetypes/org.dravek.Dravek.application-x-dravek.png",
         "icon129-16.png"},
    };
    for (const auto& [installed, source] : icons) {
        const QByteArray expected = ReadBytes(images + source);
        // Without this a wrong source path would make both sides empty and the comparison would
        // pass.
        ASSERT_FALSE(expected.isEmpty()) << source;
        EXPECT_EQ(ReadBytes(Path(installed)), expected) << installed;
    }
}

TEST_F(ShellRegistrationTest, MimePackageNamesTheTypeGlobAndComment)
{
    // Walks the elements and keeps the last value seen for each name. Comments that carry xml:lang
    // are translations and are passed over, so only the default text is compared.
    QXmlStreamReader xml(CShellRegistration::MimeTypeXml());
    QString type, comment, glob, icon;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("mime-type")) {
            type = xml.attributes().value("type").toString();
        } else if (xml.name() == QLatin1String("icon")) {
            icon = xml.attributes().value("name").toString();
        } else if (xml.name() == QLatin1String("comment") &&
                   !xml.attributes().hasAttribute("xml:lang")) {
            comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("glob")) {
            glob = xml.attributes().value("pattern").toString();
        }
    }
    // atEnd() is also true after a parse error, so the loop ends quietly on broken XML; only this
    // check tells the two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(type, "application/x-dravek");
    EXPECT_EQ(comment, "DRAVEK Document");
    EXPECT_EQ(glob, "*.dvk");
    // The name the drawing's icon is installed and registered under.
    EXPECT_EQ(icon, "org.dravek.Dravek.application-x-dravek");
}

TEST_F(ShellRegistrationTest, FilesEarlierVersionsWroteUnderOtherNamesAreRemoved)
{
    const QString images = kSourceDir + "/res/images/";
    // What 1.1 wrote: its MIME package is today's without the icon line.
    QByteArray oldMime = CShellRegistration::MimeTypeXml();
    // The text must match the line in MimeTypeXml() down to its indentation. If it does not,
    // replace changes nothing and the old package is simply today's.
    oldMime.replace("    <icon name=\"org.dravek.Dravek.application-x-dravek\"/>\n", "");
    const std::vector<std::pair<QString, QByteArray>> earlier = {
        {"mime/packages/x-dravek.xml", oldMime},
        {"icons/hicolor/32x32/apps/dravek.png", ReadBytes(images + "icon128.png")},
        {"icons/hicolor/16x16/apps/dravek.png", ReadBytes(images + "icon128-16.png")},
        {"icons/hicolor/32x32/mimetypes/application-x-dravek.png",
         ReadBytes(images + "icon129.png")},
        {"icons/hicolor/16x16/mimetypes/application-x-dravek.png",
         ReadBytes(images + "icon129-16.png")},
    };
    // Under the same names, but not what the program wrote: the user's, kept.
    const std::vector<std::pair<QString, QByteArray>> own = {
        {"mime/packages/x-dravek.xml", "<mime-info/>\n"},
        {"icons/hicolor/32x32/apps/dravek.png", "my own icon"},
    };
    // Clearing out old names must not depend on whether an installed copy is found, so both
    // situations go through the same steps.
    for (const bool bInstalled : {false, true}) {
        SCOPED_TRACE(bInstalled ? "installed" : "not installed");
        QTemporaryDir system;
        ASSERT_TRUE(system.isValid());
        if (bInstalled) {
            ASSERT_TRUE(QDir().mkpath(system.path() + "/applications"));
            // The temporary QFile creates an empty file and closes it at the end of the statement.
            // The entry's contents do not matter here; its presence in a listed data folder makes
            // the program count as installed.
            QFile(system.path() + "/" + kDesktopFile).open(QIODevice::WriteOnly);
        }
        CScopedEnv dataDirs("XDG_DATA_DIRS", system.path().toLocal8Bit());
        // The program's own old files come first and are expected to go. Then the user's files are
        // written under two of the same names and must stay, so the decision has to rest on the
        // contents and not on the name.
        for (const auto* pFiles : {&earlier, &own}) {
            for (const auto& [name, bytes] : *pFiles) {
                ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
                ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(name)).path()));
                QFile file(Path(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(bytes);
            }
            const bool bOurs = pFiles == &earlier;
            ASSERT_TRUE(Register());
            for (const auto& [name, bytes] : *pFiles) {
                EXPECT_EQ(QFileInfo::exists(Path(name)), !bOurs) << name.toStdString();
            }
            // Shows that the call did its normal work as well: the package under today's name
            // exists only when no installed copy takes its place.
            EXPECT_EQ(QFileInfo::exists(Path(kMimePackage)), !bInstalled);
        }
        for (const auto& [name, bytes] : own) {
            QFile::remove(Path(name));
        }
    }
}

TEST_F(ShellRegistrationTest, SecondStartWritesAndRunsNothing)
{
    ASSERT_TRUE(Register());
    Backdate();
    const auto before = Snapshot();
    // One entry, one MIME package and four icons make six; the cache tools may add more. The bound
    // keeps the comparison below from passing on an empty folder.
    ASSERT_GE(before.size(), 6u);

    ASSERT_TRUE(Register());
    // The cache tools' output is in the snapshot too: they did not run either.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ShellRegistrationTest, OnlyAChangedFileIsRewritten)
{
    ASSERT_TRUE(Register());
    // Taken from the first run as the expected contents. The stale text written next has a
    // different Exec and no per-user mark, and it is still expected to be replaced, since no
    // installed copy is present.
    const QByteArray entry = ReadBytes(Path(kDesktopFile));
    {
        QFile stale(Path(kDesktopFile));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("[Desktop Entry]\nExec=/old/place/dravek %f\n");
    }
    // Comes after the stale entry is written, so that this file is backdated too. A new time on it
    // later can then only come from registration.
    Backdate();
    auto expected = Snapshot();
    const QString desktopPath = QFileInfo(Path(kDesktopFile)).filePath();

    ASSERT_TRUE(Register());
    auto after = Snapshot();
    // operator[] on a map adds an empty element for an unknown key, so the key's presence is
    // checked before it is used below.
    ASSERT_EQ(after.count(desktopPath), 1u);
    EXPECT_EQ(after[desktopPath].first, entry);
    EXPECT_NE(after[desktopPath].second, expected[desktopPath].second);
    after.erase(desktopPath);
    expected.erase(desktopPath);
    // A changed entry is followed by a fresh desktop-entry cache, where that tool exists.
    const QString desktopCache = QFileInfo(Path("applications/mimeinfo.cache")).filePath();
    // The desktop cache may be rewritten or newly made by the tool, so it is left out of both
    // sides. erase does nothing for an absent key, which covers systems without the tool. The MIME
    // caches stay in the comparison: with the package unchanged they must not be touched.
    after.erase(desktopCache);
    expected.erase(desktopCache);
    EXPECT_EQ(after, expected);
}

TEST_F(ShellRegistrationTest, MimeDatabaseIsUpdatedWhenTheToolIsInstalled)
{
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        GTEST_SKIP() << "update-mime-database is not installed";
    }
    ASSERT_TRUE(Register());
    EXPECT_TRUE(ReadBytes(Path("mime/types")).contains("application/x-dravek"));
    // A line of globs2 has the form weight:type:pattern. The check leaves out the weight and looks
    // only for the type followed by its pattern.
    EXPECT_TRUE(ReadBytes(Path("mime/globs2")).contains("application/x-dravek:*.dvk"));
}

TEST_F(ShellRegistrationTest, SkippedWhenDisabled)
{
    // Lies inside the fixture's own setting of the same variable, and ends before it.
    CScopedEnv disabled("DRAVEK_NO_SHELL_REGISTRATION", QByteArray("1"));
    EXPECT_FALSE(CShellRegistration::RegisterShellFileTypes());
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(ShellRegistrationTest, CacheToolsRunInTheBackgroundAndAHungOneIsKilled)
{
    const QString started = m_tools.path() + "/started";
    const QString release = m_tools.path() + "/release";
    const QString finished = m_tools.path() + "/finished";
    const QString hung = m_tools.path() + "/hung.pid";
    // The first script reports that it started, polls for the release file and then reports its
    // end, so the test decides when it finishes. The second writes its process id and then uses
    // exec, which turns the shell itself into sleep: the id in the file is that of the process
    // that hangs, with no shell in between.
    FakeTools({
        {"update-mime-database", "touch '" + started.toUtf8() + "'\nwhile [ ! -e '" +
                                     release.toUtf8() + "' ]; do sleep 0.05; done\ntouch '" +
                                     finished.toUtf8() + "'"},
        {"update-desktop-database", "echo $$ > '" + hung.toUtf8() + "'\nexec sleep 600"},
    });
    // Both tools are still at work when registering returns: it waited for neither.
    ASSERT_TRUE(CShellRegistration::RegisterShellFileTypes());
    // Read straight after a direct call to RegisterShellFileTypes. Register() could not be used
    // here, as it waits until no helper is left.
    EXPECT_EQ(CShellRegistration::GetRunningHelperCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, kWaitMs));
    EXPECT_FALSE(QFileInfo::exists(finished));
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(finished); }, kWaitMs));

    // The one that never ends is killed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadBytes(hung).trimmed().isEmpty(); }, kWaitMs));
    // The wait above is for contents and not for the file alone: the shell creates the file for
    // the redirection before echo has written to it, so an early read could find it empty.
    const pid_t pid = pid_t(ReadBytes(hung).trimmed().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return CShellRegistration::GetRunningHelperCount() == 0; }, kWaitMs));
    // Signal 0 is not delivered and only asks whether the process exists. A process that was
    // killed but not yet collected by its parent still exists, so this also needs the helper to
    // have been reaped. The script would sleep for 600 seconds, far beyond the 20 second wait, so
    // it cannot have ended by itself.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(ShellRegistrationTest, LinksInPlaceOfOurFilesAreReplacedNotFollowed)
{
    const QString victim = m_system.path() + "/precious";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own\n");
    }
    for (const QString& name : {kMimePackage, kDesktopFile}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(name)).path()));
        // The first argument is the target and the second the link. The target lies outside the
        // data home, so a write that followed the link would show up in the victim's contents.
        ASSERT_TRUE(QFile::link(victim, Path(name)));
    }
    ASSERT_TRUE(Register());
    EXPECT_EQ(ReadBytes(victim), "the user's own\n");
    for (const QString& name : {kMimePackage, kDesktopFile}) {
        const QFileInfo info(Path(name));
        EXPECT_FALSE(info.isSymLink()) << name.toStdString();
        EXPECT_TRUE(info.isFile()) << name.toStdString();
        // A file first written under a private temporary name often keeps mode 0600; the finished
        // one must be readable by others like any ordinary data file.
        EXPECT_TRUE(info.permissions() & QFileDevice::ReadOther) << name.toStdString();
    }
    EXPECT_EQ(ReadBytes(Path(kMimePackage)), CShellRegistration::MimeTypeXml());
    // Nothing half-written is left beside them.
    EXPECT_EQ(QDir(Path("mime/packages")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"org.dravek.Dravek.xml"});
}

TEST_F(ShellRegistrationTest, RelativeDataHomeIsIgnored)
{
    QTemporaryDir home;
    QTemporaryDir work;
    ASSERT_TRUE(home.isValid() && work.isValid());
    CScopedEnv homeEnv("HOME", home.path().toLocal8Bit());
    const QString oldCurrent = QDir::currentPath();
    // Makes the current folder an empty one that can be inspected: if a relative value were used,
    // the folders would be created right here.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The first value also looks like an option, which matters for a path that is handed to a tool
    // as an argument. The last two, empty and unset, must lead to the same default as the relative
    // ones.
    const std::optional<QByteArray> values[] = {QByteArray("--help"), QByteArray("rel/share"),
                                                QByteArray(""), std::nullopt};
    for (const std::optional<QByteArray>& value : values) {
        SCOPED_TRACE(value ? value->toStdString() : "unset");
        CScopedEnv dataHome("XDG_DATA_HOME", value);
        EXPECT_EQ(CShellRegistration::DataHome(), home.path() + "/.local/share");
        EXPECT_TRUE(Register());
        EXPECT_TRUE(QFileInfo::exists(home.path() + "/.local/share/" + kMimePackage));
        EXPECT_TRUE(QDir(work.path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }
    // The old folder has to be current again before the temporary one is deleted. The loop uses
    // only EXPECT, which does not leave the test, so this is reached even after a failed check.
    QDir::setCurrent(oldCurrent);
}

struct InstalledCase
{
    const char* what;
    // XDG_DATA_DIRS: "SYS" stands for a folder holding the installed entry.
    QByteArray dataDirs;
    bool bInstalled;
};

TEST_F(ShellRegistrationTest, NothingIsRegisteredPerUserWhenTheProgramIsInstalled)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    ASSERT_TRUE(QDir().mkpath(system.path() + "/applications"));
    QFile(system.path() + "/" + kDesktopFile).open(QIODevice::WriteOnly);
    const QString oldCurrent = QDir::currentPath();
    // The parent of the system folder becomes current, so the relative name in the third case
    // really leads to a folder with an entry in it. It is then refused for being relative and not
    // because nothing is there.
    ASSERT_TRUE(QDir::setCurrent(system.path() + "/.."));
    const QByteArray sys = system.path().toLocal8Bit();
    const QByteArray relative = QFileInfo(system.path()).fileName().toLocal8Bit();
    // The second case ends in a colon, which adds an empty element to the list that must do no
    // harm. The last one lists the data home itself: it holds an entry from the earlier
    // registration, and that one must not count as installed.
    const InstalledCase cases[] = {
        {"installed", sys, true},
        {"installed in a later folder", m_system.path().toLocal8Bit() + ":" + sys + ":", true},
        {"only a relative folder holds it", relative, false},
        {"not installed", m_system.path().toLocal8Bit(), false},
        // Our own copy is no installed one.
        {"the data home listed", m_dataHome.path().toLocal8Bit(), false},
    };
    const QString log = m_tools.path() + "/log";
    FakeTools({{"update-mime-database", "echo mime \"$1\" >> '" + log.toUtf8() + "'"},
               {"update-desktop-database", "echo desktop \"$1\" >> '" + log.toUtf8() + "'"}});
    const QString oldName = "applications/dravek.desktop";
    const QByteArray oldEntry = "[Desktop Entry]\nType=Application\nName=DRAVEK\n"
                                "Exec=\"/opt/old/dravek\" %f\nIcon=dravek\nTerminal=false\n"
                                "MimeType=application/x-dravek;\n"
                                "Categories=Graphics;VectorGraphics;\n";
    for (const InstalledCase& c : cases) {
        SCOPED_TRACE(c.what);
        // What an earlier start wrote, under both names, and the tools' log cleared.
        CScopedEnv dataDirs("XDG_DATA_DIRS", m_system.path().toLocal8Bit());
        // Registers with no installed copy in sight, so every round starts with a full set of
        // per-user files that the second call can keep or remove.
        ASSERT_TRUE(Register());
        // As the version before the mark wrote it.
        {
            QFile file(Path(oldName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(oldEntry);
        }
        // Only the runs of the second registration are to be in the log. Register() has waited for
        // the helpers, so none of the first round can write to it after this.
        QFile::remove(log);

        // A second scope on a variable that is already changed; it ends first and gives back the
        // value of the outer one.
        CScopedEnv installed("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(!CShellRegistration::InstalledDesktopEntry().isEmpty(), c.bInstalled);
        EXPECT_TRUE(Register());
        const bool bPerUser = !c.bInstalled;
        EXPECT_EQ(QFileInfo::exists(Path(kDesktopFile)), bPerUser);
        EXPECT_EQ(QFileInfo::exists(Path(kMimePackage)), bPerUser);
        EXPECT_EQ(QFileInfo::exists(Path(kAppIcon32)), bPerUser);
        EXPECT_EQ(QFileInfo::exists(Path(kDocIcon16)), bPerUser);
        // The entry under the old name has to go in either case. The second half of the condition
        // only matters if the two names are ever the same, when the file is today's own entry.
        EXPECT_EQ(QFileInfo::exists(Path(oldName)), bPerUser && oldName == kDesktopFile);
        // The caches hear of what went.
        const QByteArray ran = ReadBytes(log);
        // The MIME tool runs only if the package changed. With an installed copy the package is
        // removed, so it runs; without one the package is already up to date and the tool must
        // stay out of the log.
        EXPECT_EQ(ran.contains("mime " + Path("mime").toUtf8()), c.bInstalled) << ran.toStdString();
        // The old entry went or was rewritten either way.
        EXPECT_TRUE(ran.contains("desktop " + Path("applications").toUtf8()));
    }

    // Files of the same names that the program did not write are the user's: kept.
    CScopedEnv installed("XDG_DATA_DIRS", sys);
    // Written over or in place of the program's files while the installed entry is still in
    // effect. In that state registration removes files, so this shows that it first compares what
    // it is about to remove.
    std::vector<std::pair<QString, QByteArray>> own = {
        {kDesktopFile, "[Desktop Entry]\nType=Application\nName=My DRAVEK\nExec=dravek %f\n"},
        {kMimePackage, "<mime-info/>\n"},
        {kAppIcon32, "my own icon"},
    };
    if (oldName != kDesktopFile) {
        own.emplace_back(oldName,
                         "[Desktop Entry]\nType=Application\nName=DRAVEK\nExec=dravek --mine %f\n");
    }
    for (const auto& [name, bytes] : own) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(name)).path()));
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    EXPECT_TRUE(Register());
    for (const auto& [name, bytes] : own) {
        EXPECT_EQ(ReadBytes(Path(name)), bytes) << name.toStdString();
    }
    QDir::setCurrent(oldCurrent);
}

TEST(ShellPackagingTest, InstalledFilesMatchWhatTheProgramRegisters)
{
    EXPECT_EQ(ReadBytes(kSourceDir + "/packaging/x-dravek.xml"), CShellRegistration::MimeTypeXml());
    // The installed entry starts the program by its bare name, found through PATH, where the
    // per-user one has the full quoted path. The rest of the text has one source for both.
    EXPECT_EQ(ReadBytes(kSourceDir + "/packaging/org.dravek.Dravek.desktop"),
              CShellRegistration::DesktopEntry("dravek %f"));
}

struct ExecQuoteCase
{
    const char* program;
    // Empty when the path cannot be written as an Exec value and is refused, as with a newline or
    // a tab in it.
    std::optional<QString> exec;
};

// Two rounds of escaping add up. A double quote first gets one backslash, which the second round
// doubles, so two stand before it. A backslash becomes two in the first round and four in the
// second. A semicolon, a space or an apostrophe needs nothing more than the surrounding quotes.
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
    // The full argument list with the program's name at index 0, as the parser expects it. The
    // strings below are empty where the command line gives no such value.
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
    // A verb has to match a whole argument, in either case of letters: "/P" prints, while
    // "/pt.dvk" is a file. An empty argument counts as none, and a second file name is ignored.
    // "/p" without a file is still the print command, with an empty file name.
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
        // Opening creates the file. It has to exist so that the failure below comes from the print
        // verb and not from a drawing that cannot be found.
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
        // Without this the child could take part in the instance channel; each run has to answer
        // for itself.
        env.insert("DRAVEK_NO_SINGLE_INSTANCE", "1");
        process.setProcessEnvironment(env);
        process.start(kProgram, args);
        // A window would keep it running: ending by itself shows nothing was opened.
        ASSERT_TRUE(process.waitForFinished(kWaitMs)) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        // Compared as a whole, so any other warning on the error stream fails the test too.
        EXPECT_EQ(process.readAllStandardError(), "dravek: printing is not supported\n");
        EXPECT_EQ(process.readAllStandardOutput(), "");
    }
}

TEST(InfoOptionTest, VersionAndHelpAreAnsweredWithoutADisplay)
{
    struct Case
    {
        const char* option;
        const char* firstLine;
    };
    const Case cases[] = {
        {"--version", "dravek " DRAVEK_VERSION},
        {"--help", "usage: dravek [drawing.dvk]"},
        {"-h", "usage: dravek [drawing.dvk]"},
    };
    for (const Case& c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing to show a window on: a QApplication would abort here.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            // Works on the child's copy of the environment only; the test process keeps its own
            // display settings.
            env.remove(name);
        }
        process.setProcessEnvironment(env);
        process.start(kProgram, {c.option});
        ASSERT_TRUE(process.waitForFinished(kWaitMs)) << c.option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(process.exitCode(), 0) << c.option;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // Section 0 to 0 is the text before the first newline. The help may go on for more lines,
        // and only its first is fixed here.
        EXPECT_EQ(out.section('\n', 0, 0), c.firstLine) << c.option;
        EXPECT_TRUE(out.endsWith('\n')) << c.option;
        EXPECT_EQ(process.readAllStandardError(), "") << c.option;
    }
}

// ---------------------------------------------------------------------------------------
// Instance channel

QByteArray Request(quint32 nLength, const QByteArray& payload)
{
    // A request is a four-byte length, most significant byte first, and then the path in UTF-8:
    // for "/a.dvk" the bytes 00 00 00 06 and the six characters. The length is a parameter of its
    // own so that tests can state one that does not fit the payload.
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
        // A full path, so the tests that pass it on do not depend on the runtime folder or the
        // display.
        m_strSocket = m_dir.path() + "/channel";
    }

    // Collects the paths that channel reports.
    void Watch(CInstanceChannel& channel)
    {
        // The signal also carries a token; Qt lets a slot take fewer arguments and drops the rest.
        // The connection ends with the channel, which is a local of the test and so goes before
        // the fixture that the lambda writes to.
        QObject::connect(&channel, &CInstanceChannel::openRequested,
                         [this](const QString& path) { m_received.push_back(path); });
    }

    bool Send(const QString& path) const
    {
        // A local copy for the lambda to capture by value. Using the member directly would capture
        // the fixture's pointer and read it from the other thread.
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
    // The second path has spaces, quotes and characters of more than one byte. The third is a
    // slash and kMaxRequestBytes - 1 letters, exactly the longest allowed;
    // NoRunningInstanceOrOverlongPathIsRefused tries one byte more.
    const QString paths[] = {
        "/home/ana/a.dvk",
        QString::fromUtf8("/home/ana/Desenhos e esboços/ação \"1\".dvk"),
        "/" + QString(CInstanceChannel::kMaxRequestBytes - 1, 'a'),
    };
    for (const QString& path : paths) {
        m_received.clear();
        EXPECT_TRUE(Send(path));
        // Checked without further waiting: the signal must have come while Send was serving the
        // event loop.
        EXPECT_EQ(m_received, std::vector<QString>{path});
    }
}

TEST_F(InstanceChannelTest, ActivationTokenReachesTheRunningInstanceWithThePath)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    std::vector<std::pair<QString, QString>> received;
    QObject::connect(
        &channel, &CInstanceChannel::openRequested,
        [&](const QString& path, const QString& token) { received.emplace_back(path, token); });
    const QString socket = m_strSocket;
    const std::pair<QString, QString> requests[] = {
        {"/home/ana/a.dvk", "7f3c9a1e_TIME5"},
        {"/home/ana/b.dvk", ""},
    };
    for (const auto& [path, token] : requests) {
        received.clear();
        EXPECT_TRUE(
            RunBeside([=] { return CInstanceChannel::SendOpenRequest(path, socket, token); }));
        EXPECT_EQ(received, (std::vector<std::pair<QString, QString>>{{path, token}}));
    }
}

TEST_F(InstanceChannelTest, SecondStartHandsOverTheTokenItWasStartedWith)
{
    // Both sides work out the socket's name from the environment. This folder, made private by
    // QTemporaryDir, and the display name below are passed on to the child, so the two arrive at
    // the same name without being told it.
    CScopedEnv runtime("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    CScopedEnv enabled("DRAVEK_NO_SINGLE_INSTANCE", std::nullopt);
    CScopedEnv wayland("WAYLAND_DISPLAY", QByteArray("wayland-token-test"));
    CInstanceChannel channel(nullptr);
    ASSERT_TRUE(channel.Listen());
    std::vector<std::pair<QString, QString>> received;
    QObject::connect(
        &channel, &CInstanceChannel::openRequested,
        [&](const QString& path, const QString& token) { received.emplace_back(path, token); });
    struct Case
    {
        const char* variable;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_ACTIVATION_TOKEN", "wl-7f3c_9a1e", "wl-7f3c_9a1e"},
        {"DESKTOP_STARTUP_ID", "launcher-42-host_TIME1234", "launcher-42-host_TIME1234"},
        {"XDG_ACTIVATION_TOKEN", "not a token", ""},
        {nullptr, nullptr, ""},
    };
    const QString drawing = m_dir.path() + "/handed.dvk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.value : "no token");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Both variables are cleared first, since the desktop that started the tests may have left
        // a token of its own in either.
        env.remove("XDG_ACTIVATION_TOKEN");
        env.remove("DESKTOP_STARTUP_ID");
        if (c.variable != nullptr) {
            env.insert(c.variable, c.value);
        }
        process.setProcessEnvironment(env);
        process.start(kProgram, {drawing});
        // The channel answers from this loop while the second start waits.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].first, drawing);
        // An unusable token is left out, but the drawing is still handed over: with "not a token"
        // the path arrives and the token is empty.
        EXPECT_EQ(received[0].second, c.expected);
        received.clear();
    }
}

TEST_F(InstanceChannelTest, NoRunningInstanceOrOverlongPathIsRefused)
{
    EXPECT_FALSE(Send("/home/ana/a.dvk"));

    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    // The slash and kMaxRequestBytes letters come to one byte over the limit. The channel is
    // listening by now, so the refusal is due to the path alone.
    EXPECT_FALSE(Send("/" + QString(CInstanceChannel::kMaxRequestBytes, 'a')));
    EXPECT_FALSE(Send(""));
    EXPECT_TRUE(m_received.empty());
}

TEST(InstanceChannelRequestTest, ActivationTokenTravelsWithThePathWithinBounds)
{
    // The length in a request counts bytes and not characters: this path has 18 characters, but
    // two of them take two bytes each, so the length is 20.
    const QString path = QString::fromUtf8("/home/ana/ação.dvk");
    const QString longest(int(CInstanceChannel::kMaxTokenBytes), 'x');
    struct Case
    {
        const char* what;
        QString token;
        QString expected; // the token that arrives; empty when it is left out
    };
    const Case cases[] = {
        {"none", "", ""},
        {"a Wayland token", "7f3c9a1e-50b2-4d1e-9c8a-0e1d2f3a4b5c",
         "7f3c9a1e-50b2-4d1e-9c8a-0e1d2f3a4b5c"},
        {"an X11 startup id", "kwin-1234-host_TIME98765", "kwin-1234-host_TIME98765"},
        {"the longest", longest, longest},
        {"one byte too long", longest + "x", ""},
        {"a space", "two words", ""},
        {"a control character", "line\nbreak", ""},
        {"not ASCII", QString::fromUtf8("ação"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = CInstanceChannel::EncodeRequest(path, c.token);
        ASSERT_FALSE(bytes.isEmpty());
        // The 8 stands for the two four-byte lengths, one before the path and one before the
        // token.
        EXPECT_LE(bytes.size(), 8 + qsizetype(path.toUtf8().size()) +
                                    qsizetype(CInstanceChannel::kMaxTokenBytes));
        if (c.expected.isEmpty()) {
            // What every earlier start sent: nothing after the path.
            EXPECT_EQ(bytes, Request(quint32(path.toUtf8().size()), path.toUtf8()));
        }
        // Passed again to every call below. They are compared only after the complete request, so
        // what an incomplete one leaves in them does not matter.
        QString gotPath, gotToken;
        EXPECT_EQ(CInstanceChannel::DecodeRequest(bytes, &gotPath, &gotToken),
                  CInstanceChannel::Decoded::Complete);
        EXPECT_EQ(gotPath, path);
        EXPECT_EQ(gotToken, c.expected);
        // Every shorter beginning waits for the rest; one byte more is refused.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            ASSERT_EQ(CInstanceChannel::DecodeRequest(bytes.left(n), &gotPath, &gotToken),
                      CInstanceChannel::Decoded::Incomplete)
                << n;
        }
        // The sender writes one request per connection, so anything behind its end makes the whole
        // of it malformed rather than the start of another.
        EXPECT_EQ(CInstanceChannel::DecodeRequest(bytes + "x", &gotPath, &gotToken),
                  CInstanceChannel::Decoded::Malformed);
    }
    // Without a path there is no request at all, even when the token is a good one.
    EXPECT_TRUE(CInstanceChannel::EncodeRequest("", "token").isEmpty());
}

TEST(X11ActivationTest, StartupIdGivesItsTimeAndItsRemoveMessage)
{
    struct Case
    {
        const char* id;
        unsigned long time;
        const char* remove;
    };
    // The time is the number after the last "_TIME", so "a_TIME1_TIME77" gives 77. It must fit in
    // 32 bits: 4294967296 is one too many and gives 0, as do trailing letters or no time at all.
    // In the message the id is put in quotes, and a quote or backslash inside it takes a
    // backslash.
    const Case cases[] = {
        {"launcher-42-host_TIME1234", 1234, R"(remove: ID="launcher-42-host_TIME1234")"},
        {"no-time", 0, R"(remove: ID="no-time")"},
        {"a_TIME1_TIME77", 77, R"(remove: ID="a_TIME1_TIME77")"},
        {"over_TIME4294967296", 0, R"(remove: ID="over_TIME4294967296")"},
        {"bad_TIME12x", 0, R"(remove: ID="bad_TIME12x")"},
        {R"(q"u\te)", 0, R"(remove: ID="q\"u\\te")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CX11Activation::TimestampOf(c.id), c.time) << c.id;
        EXPECT_EQ(CX11Activation::RemoveMessage(c.id), QByteArray(c.remove)) << c.id;
    }
}

QByteArray RequestWithToken(const QByteArray& path, quint32 nTokenLength, const QByteArray& token)
{
    // The top bit of the path length says that a token follows: a path of 6 bytes is announced as
    // 0x80000006. Then come the token's own four-byte length and its bytes. As in Request, the
    // token length may be stated wrongly on purpose.
    QByteArray bytes = Request(quint32(path.size()) | 0x80000000u, path);
    QByteArray header(4, '\0');
    qToBigEndian(nTokenLength, header.data());
    return bytes + header + token;
}

TEST(InstanceChannelRequestTest, MalformedTokensAreRefused)
{
    // In each case one thing is wrong and the rest is well formed. The NUL needs the explicit size
    // of 3, or the array would end at it. "abcdef" with a stated length of 3 leaves three bytes
    // over. None may come back as Incomplete, which would keep the connection waiting for more.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty token", RequestWithToken("/a.dvk", 0, "")},
        {"token length over the limit",
         RequestWithToken("/a.dvk", CInstanceChannel::kMaxTokenBytes + 1,
                          QByteArray(int(CInstanceChannel::kMaxTokenBytes) + 1, 'a'))},
        {"huge token length", RequestWithToken("/a.dvk", 0xFFFFFFFFu, "abc")},
        {"a space in the token", RequestWithToken("/a.dvk", 3, "a b")},
        {"a NUL in the token", RequestWithToken("/a.dvk", 3, QByteArray("a\0b", 3))},
        {"a byte over 0x7F", RequestWithToken("/a.dvk", 2, "\xc3\xa7")},
        {"bytes after the token", RequestWithToken("/a.dvk", 3, "abcdef")},
        {"a relative path", RequestWithToken("a.dvk", 3, "abc")},
    };
    for (const auto& [what, bytes] : cases) {
        QString path, token;
        EXPECT_EQ(CInstanceChannel::DecodeRequest(bytes, &path, &token),
                  CInstanceChannel::Decoded::Malformed)
            << what;
    }
}

TEST(InstanceChannelRequestTest, StartupTokenIsTheOneOfTheOwnWindowSystemFirstAndIsForgotten)
{
    struct Case
    {
        // An empty optional leaves the variable unset, which the scoped variables in the loop take
        // as it is.
        std::optional<QByteArray> wayland, x11;
        const char* expected;
    };
    const Case cases[] = {
        {QByteArray("wl-token"), QByteArray("x-id_TIME1"), "wl-token"},
        {std::nullopt, QByteArray("x-id_TIME1"), "x-id_TIME1"},
        {QByteArray("not a token"), QByteArray("x-id_TIME1"), "x-id_TIME1"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        CScopedEnv wayland("XDG_ACTIVATION_TOKEN", c.wayland);
        CScopedEnv x11("DESKTOP_STARTUP_ID", c.x11);
        // Without an argument the Wayland variable is asked first. If its value is not a valid
        // token the other one is tried, so the third case gives the X11 id and not an empty token.
        EXPECT_EQ(CInstanceChannel::StartupActivationToken(), c.expected);
        // A start on X11 takes the X11 one first.
        const bool bX11Valid = c.x11 && CInstanceChannel::IsValidToken(QString::fromLatin1(*c.x11));
        EXPECT_EQ(CInstanceChannel::StartupActivationToken(true),
                  bX11Valid ? QString::fromLatin1(*c.x11) : QString::fromUtf8(c.expected));
        // Both variables are cleared whichever one was used, so that a child started later cannot
        // inherit a spent token. The scoped variables put the outer values back at the end of the
        // round.
        CInstanceChannel::ForgetStartupActivationToken();
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    }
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
    // The stated lengths match the payload except where the length is what is being tried: the
    // relative path has 5 bytes, the one with a NUL has 7, and "/a.dvkEXTRA" announces 6 and so
    // leaves five over.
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
            // Created in the worker thread, because a Qt socket belongs to the thread that makes
            // it and the blocking waits below must run there. The instance is served meanwhile by
            // the main thread's loop.
            QLocalSocket socket;
            socket.connectToServer(socketName);
            if (!socket.waitForConnected(kWaitMs)) {
                return QByteArray("not connected");
            }
            socket.write(c.bytes);
            socket.waitForBytesWritten(kWaitMs);
            // The instance may already have hung up during the write, and there is then no
            // disconnection left to wait for.
            if (socket.state() == QLocalSocket::ConnectedState) {
                socket.waitForDisconnected(kWaitMs);
            }
            if (socket.state() != QLocalSocket::UnconnectedState) {
                return QByteArray("still connected");
            }
            // Bytes that arrived before the hang-up can still be read, so an answer would show
            // here. The two texts returned above keep a failed connection or one left open from
            // looking like the expected silence.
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
        // Announces 20 bytes and sends 4, so the instance is still waiting for 16 when the sender
        // goes.
        socket.write(Request(20, "/cut"));
        socket.waitForBytesWritten(kWaitMs);
        socket.disconnectFromServer();
        return 0;
    });

    // The instance still serves well-formed requests, and only those.
    EXPECT_TRUE(Send("/home/ana/a.dvk"));
    // Exactly one path: neither the malformed requests nor the one cut short were reported late.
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
    // Strictly less, so that at least one byte of the zeroed address remains behind the path to
    // end it.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    // Closing the descriptor does not remove the file that bind made, so the name stays taken
    // although a connection to it would be refused. Listen must tell this from a socket that is
    // being served, the case of ASecondListenerLeavesTheRunningOneAlone.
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
        // Lives in a block of its own so that it is destroyed before the request is sent: neither
        // its failed attempt nor its end may take away the first one's socket file.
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
    // The mask 077 covers all bits for the group and for others; none of them may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The real one is named after the user and lives in a directory closed to others.
    const QString name = CInstanceChannel::DefaultSocketName();
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QString("dravek-%1-").arg(::getuid())));
    // The socket's mode alone is not enough: whoever may write to the folder could swap the socket
    // for another, so the folder's owner and mode are checked as well.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(name).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

struct SocketDirCase
{
    // Names the case in failure messages. The enumerators of the three unscoped enums below all
    // land in this struct's scope, so their names must differ from one another.
    const char* what;
    // What XDG_RUNTIME_DIR is: a folder made for the case, or a value as it stands.
    enum
    {
        privateDir,
        openDir,
        linkToPrivateDir,
        foreignDir,
        unset,
        relative,
    } runtime;
    // What is already at the fallback: nothing, a folder of mode 0755, or a link.
    enum
    {
        none,
        openFallback,
        linkFallback,
    } fallback;
    // Where the socket is expected: the runtime folder, the fallback, or nowhere.
    enum
    {
        inRuntime,
        inFallback,
        nowhere,
    } expected;
};

TEST_F(InstanceChannelTest, SocketDirectoryIsPrivateToTheUser)
{
    const SocketDirCase cases[] = {
        {"a private runtime folder", SocketDirCase::privateDir, SocketDirCase::none,
         SocketDirCase::inRuntime},
        {"a runtime folder others may enter", SocketDirCase::openDir, SocketDirCase::none,
         SocketDirCase::inFallback},
        {"a link to a private folder", SocketDirCase::linkToPrivateDir, SocketDirCase::none,
         SocketDirCase::inFallback},
        {"another user's folder", SocketDirCase::foreignDir, SocketDirCase::none,
         SocketDirCase::inFallback},
        {"no runtime folder", SocketDirCase::unset, SocketDirCase::none, SocketDirCase::inFallback},
        {"a relative runtime folder", SocketDirCase::relative, SocketDirCase::none,
         SocketDirCase::inFallback},
        {"a fallback others may enter", SocketDirCase::unset, SocketDirCase::openFallback,
         SocketDirCase::nowhere},
        {"a fallback that is a link", SocketDirCase::unset, SocketDirCase::linkFallback,
         SocketDirCase::nowhere},
    };
    for (const SocketDirCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves this one case out for an ordinary user; the others still run.
        if (c.runtime == SocketDirCase::foreignDir && ::geteuid() != 0) {
            continue; // only root can give a folder away
        }
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString tmp = scratch.path() + "/tmp";
        ASSERT_TRUE(QDir().mkpath(tmp));
        CScopedEnv tmpdir("TMPDIR", tmp.toLocal8Bit());
        // The place used when the runtime folder is not acceptable: a folder named after the user
        // id inside the temporary folder, which TMPDIR moves into the scratch folder of this case.
        const QString fallback = tmp + QString("/dravek-%1").arg(::getuid());
        const QString runtime = scratch.path() + "/run";
        const QString target = scratch.path() + "/target";
        ASSERT_TRUE(QDir().mkpath(target));
        // Private in itself, so a link to it can only be refused for being a link.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);

        // By default the path of the runtime folder, whether or not anything is created there;
        // only the unset and relative cases change it.
        std::optional<QByteArray> value = runtime.toLocal8Bit();
        switch (c.runtime) {
        case SocketDirCase::privateDir:
        case SocketDirCase::openDir:
        case SocketDirCase::foreignDir:
            ASSERT_TRUE(QDir().mkpath(runtime));
            ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(),
                              c.runtime == SocketDirCase::openDir ? 0755 : 0700),
                      0);
            if (c.runtime == SocketDirCase::foreignDir) {
                // Any owner other than the current user would do. The mode was set to 0700 before,
                // so the owner is the only thing wrong with this folder.
                ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
            }
            break;
        case SocketDirCase::linkToPrivateDir:
            ASSERT_TRUE(QFile::link(target, runtime));
            break;
        case SocketDirCase::unset:
            value.reset();
            break;
        case SocketDirCase::relative:
            value = QByteArray("run");
            break;
        }
        CScopedEnv runtimeEnv("XDG_RUNTIME_DIR", value);
        if (c.fallback == SocketDirCase::openFallback) {
            ASSERT_TRUE(QDir().mkpath(fallback));
            ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0755), 0);
        } else if (c.fallback == SocketDirCase::linkFallback) {
            ASSERT_TRUE(QFile::link(target, fallback));
        }

        // Looking up the folder also creates it: in the cases that end in the fallback nothing is
        // there beforehand, and the checks below need a real folder.
        const QString dir = CInstanceChannel::RuntimeDirectory();
        switch (c.expected) {
        case SocketDirCase::inRuntime:
            EXPECT_EQ(dir, runtime);
            break;
        case SocketDirCase::inFallback: {
            EXPECT_EQ(dir, fallback);
            struct stat st
            {
            };
            // lstat looks at the entry itself, so a link would not pass for the folder it leads
            // to.
            ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            break;
        }
        case SocketDirCase::nowhere:
            EXPECT_EQ(dir, QString());
            // With no acceptable folder there is no socket name either, rather than one in a place
            // that others can reach.
            EXPECT_EQ(CInstanceChannel::DefaultSocketName(), QString());
            break;
        }
        // What was there is left as it was.
        EXPECT_EQ(QFileInfo(target).permissions() & QFileDevice::ReadOther,
                  QFileDevice::Permissions());
        if (c.fallback == SocketDirCase::openFallback) {
            // A folder found open is turned down and not quietly closed: its mode must still be
            // the 0755 set above.
            EXPECT_TRUE(QFileInfo(fallback).permissions() & QFileDevice::ReadOther);
        }
    }
}

struct FlatpakDirCase
{
    const char* what;
    // Set as FLATPAK_ID; an empty optional stands for a start outside Flatpak.
    std::optional<QByteArray> flatpakId;
    // What app/<id> in the runtime folder is: missing, a private folder, one others may
    // enter, or a link to a private folder.
    enum
    {
        missing,
        privateDir,
        openDir,
        link,
    } shared;
    // The runtime folder itself is open: the shared one alone decides.
    bool bOpenRuntime;
    // The expected result: the shared folder when true, the plain runtime folder otherwise.
    bool bShared;
};

TEST_F(InstanceChannelTest, InsideFlatpakTheSocketIsInTheFolderAllInstancesShare)
{
    const QByteArray id = "org.dravek.Dravek";
    const FlatpakDirCase cases[] = {
        {"in Flatpak", id, FlatpakDirCase::privateDir, false, true},
        {"in Flatpak, an open runtime folder", id, FlatpakDirCase::privateDir, true, true},
        {"outside Flatpak", std::nullopt, FlatpakDirCase::privateDir, false, false},
        {"no shared folder", id, FlatpakDirCase::missing, false, false},
        {"a shared folder others may enter", id, FlatpakDirCase::openDir, false, false},
        {"a link as the shared folder", id, FlatpakDirCase::link, false, false},
        {"an id that climbs out", QByteArray("../org.dravek.Dravek"), FlatpakDirCase::privateDir,
         false, false},
        {"an id with a slash", QByteArray("org.dravek/Dravek"), FlatpakDirCase::privateDir, false,
         false},
        {"an empty id", QByteArray(""), FlatpakDirCase::privateDir, false, false},
    };
    for (const FlatpakDirCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString runtime = scratch.path() + "/run";
        // Built from the case's own id, even a bad one, so that the folder it leads to really
        // exists. "../org.dravek.Dravek" for example ends up beside app in the runtime folder.
        // Such an id is then refused for its form and not for want of a folder.
        const QString shared = runtime + "/app/" + QString::fromUtf8(c.flatpakId.value_or(id));
        const QString target = scratch.path() + "/target";
        for (const QString& dir : {runtime, target}) {
            ASSERT_TRUE(QDir().mkpath(dir));
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
        }
        if (c.bOpenRuntime) {
            // Mode 0755 would rule out the runtime folder if it were to hold the socket itself.
            // With a private shared folder inside it, it is still expected to work.
            ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(shared).path()));
        switch (c.shared) {
        case FlatpakDirCase::missing:
            break;
        case FlatpakDirCase::privateDir:
        case FlatpakDirCase::openDir:
            ASSERT_TRUE(QDir().mkpath(shared));
            ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(),
                              c.shared == FlatpakDirCase::openDir ? 0755 : 0700),
                      0);
            break;
        case FlatpakDirCase::link:
            ASSERT_TRUE(QFile::link(target, shared));
            break;
        }
        CScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        CScopedEnv flatpak("FLATPAK_ID", c.flatpakId);
        // Fixes the display part of the socket name to "_0" for the comparison below, whatever
        // display the tests run on.
        CScopedEnv x11("DISPLAY", QByteArray(":0"));
        CScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);

        // Otherwise the same place as outside Flatpak.
        const QString expected = c.bShared ? shared : runtime;
        EXPECT_EQ(CInstanceChannel::RuntimeDirectory(), expected);
        EXPECT_EQ(CInstanceChannel::DefaultSocketName(),
                  expected + QString("/dravek-%1-_0").arg(::getuid()));
    }
}

struct DisplayCase
{
    std::optional<QByteArray> wayland;
    std::optional<QByteArray> x11;
    QString id;
};

TEST_F(InstanceChannelTest, SocketNameCarriesTheDisplay)
{
    // The Wayland name wins over the X11 one, and an empty value counts as unset. On X11 the
    // screen number is dropped, so ":0" and ":0.1" share an instance. Slashes and colons become
    // underscores, so "../../x:0" turns into ".._.._x_0", a single file name that cannot lead out
    // of the folder.
    const DisplayCase cases[] = {
        {std::nullopt, QByteArray(":0"), "_0"},
        {std::nullopt, QByteArray(":0.1"), "_0"}, // a screen of display :0
        {std::nullopt, QByteArray(":1"), "_1"},
        {std::nullopt, QByteArray("localhost:10.0"), "localhost_10"},
        {std::nullopt, QByteArray("host/unix:3"), "host_unix_3"},
        {std::nullopt, QByteArray("../../x:0"), ".._.._x_0"},
        {QByteArray("wayland-1"), QByteArray(":0"), "wayland-1"},
        {QByteArray("/run/user/1000/wayland-0"), std::nullopt, "_run_user_1000_wayland-0"},
        {std::nullopt, std::nullopt, "nodisplay"},
        {QByteArray(""), QByteArray(""), "nodisplay"},
    };
    for (const DisplayCase& c : cases) {
        CScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        CScopedEnv x11("DISPLAY", c.x11);
        EXPECT_EQ(CInstanceChannel::DisplayId(), c.id);
        EXPECT_EQ(CInstanceChannel::DefaultSocketName(),
                  CInstanceChannel::RuntimeDirectory() +
                      QString("/dravek-%1-%2").arg(::getuid()).arg(c.id));
    }
    // Long names are cut short but stay apart.
    const QByteArray stem(100, 'w');
    CScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    // The two names are alike in their first 100 characters and differ only in the digit after
    // them. Simply cutting them to 40 would make them equal, so the short form has to depend on
    // the whole name.
    QString ids[2];
    for (int i = 0; i < 2; ++i) {
        CScopedEnv x11("DISPLAY", stem + QByteArray::number(i) + ":0");
        ids[i] = CInstanceChannel::DisplayId();
        EXPECT_LE(ids[i].size(), 40);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(InstanceChannelTest, StartsOnTwoDisplaysDoNotMeet)
{
    CScopedEnv enabled("DRAVEK_NO_SINGLE_INSTANCE", std::nullopt);
    CScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    // emplace destroys the old scope before it builds the new one, so the original value is back
    // for a moment and is what the new scope saves. However often the display is changed here, the
    // end of the test restores the original.
    std::optional<CScopedEnv> display;
    display.emplace("DISPLAY", QByteArray(":1"));
    CInstanceChannel first(nullptr);
    ASSERT_TRUE(first.Listen());
    Watch(first);

    display.emplace("DISPLAY", QByteArray(":2"));
    // The first channel is running, but under the name for display 1; a start on display 2 finds
    // nobody.
    EXPECT_FALSE(RunBeside([] { return CInstanceChannel::SendOpenRequest("/home/ana/a.dvk"); }));
    CInstanceChannel second(nullptr);
    EXPECT_TRUE(second.Listen()) << "the second display gets a channel of its own";

    // Naming a screen leads back to the channel of display 1, although a second channel is now
    // running too.
    display.emplace("DISPLAY", QByteArray(":1.0"));
    EXPECT_TRUE(RunBeside([] { return CInstanceChannel::SendOpenRequest("/home/ana/b.dvk"); }));
    EXPECT_EQ(m_received, std::vector<QString>{"/home/ana/b.dvk"});
}

// Clients connected from this thread that send nothing.
std::vector<std::unique_ptr<QLocalSocket>> ConnectIdle(const QString& socketName, int nCount)
{
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int i = 0; i < nCount; ++i) {
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(socketName);
        // Blocks this thread, so a channel living in it cannot accept meanwhile. The connection
        // still succeeds, because the system completes it in the queue of the listening socket;
        // the channel sees the clients once the event loop runs.
        EXPECT_TRUE(sockets.back()->waitForConnected(kWaitMs));
    }
    return sockets;
}

TEST_F(InstanceChannelTest, IdleClientsAreDroppedAndOnlyAFewServedAtOnce)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);

    // Up to the bound every client is held; the one past it is hung up on at once.
    auto idle = ConnectIdle(m_strSocket, CInstanceChannel::kMaxPendingClients + 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return idle.back()->state() == QLocalSocket::UnconnectedState; }, kWaitMs));
    // The client past the bound was turned away without costing one of the earlier ones its place.
    EXPECT_EQ(channel.GetClientCount(), CInstanceChannel::kMaxPendingClients);
    for (int i = 0; i < CInstanceChannel::kMaxPendingClients; ++i) {
        EXPECT_EQ(idle[size_t(i)]->state(), QLocalSocket::ConnectedState) << i;
    }
    idle.clear();
    // Dropping the sockets closes the connections, but the channel learns of it only through the
    // event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel.GetClientCount() == 0; }, kWaitMs));
    EXPECT_TRUE(Send("/home/ana/a.dvk"));

    // A client that stops halfway through its request is dropped after a while.
    channel.SetClientTimeout(100);
    QLocalSocket slow;
    slow.connectToServer(m_strSocket);
    ASSERT_TRUE(slow.waitForConnected(kWaitMs));
    // Four of twenty announced bytes and then silence. The client stays connected, so only the
    // shortened timeout can end this, where in MalformedRequestsAreIgnored the sender itself hung
    // up.
    slow.write(Request(20, "/cut"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return slow.state() == QLocalSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(slow.readAll(), QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return channel.GetClientCount() == 0; }, kWaitMs));
    EXPECT_TRUE(Send("/home/ana/b.dvk"));
    EXPECT_EQ(m_received, (std::vector<QString>{"/home/ana/a.dvk", "/home/ana/b.dvk"}));
}

TEST_F(InstanceChannelTest, ListensAgainWhenTheServerStopsOrItsSocketGoes)
{
    CInstanceChannel channel(m_strSocket, nullptr);
    ASSERT_TRUE(channel.Listen());
    Watch(channel);
    EXPECT_TRUE(channel.EnsureListening());

    // As Qt does when accepting fails: the server closes and its socket goes.
    channel.findChild<QLocalServer*>()->close();
    // Makes sure that closing the server really removed its file, so the next call has something
    // to restore.
    ASSERT_FALSE(QFileInfo::exists(m_strSocket));
    EXPECT_TRUE(channel.EnsureListening());
    EXPECT_TRUE(Send("/home/ana/a.dvk"));

    // The socket file removed behind the server's back.
    ASSERT_TRUE(QFile::remove(m_strSocket));
    // The server object still believes it is listening here, so the check has to look at the
    // socket file and not only at the server's own state.
    EXPECT_TRUE(channel.EnsureListening());
    EXPECT_TRUE(Send("/home/ana/b.dvk"));
    EXPECT_EQ(m_received, (std::vector<QString>{"/home/ana/a.dvk", "/home/ana/b.dvk"}));

    // Removed, and another instance took the name meanwhile: that one keeps it.
    ASSERT_TRUE(QFile::remove(m_strSocket));
    CInstanceChannel other(m_strSocket, nullptr);
    ASSERT_TRUE(other.Listen());
    std::vector<QString> otherReceived;
    QObject::connect(&other, &CInstanceChannel::openRequested,
                     [&](const QString& path) { otherReceived.push_back(path); });
    // The name is in use by a live instance, so the first channel must give up rather than replace
    // the file, and the request below goes to the other one.
    EXPECT_FALSE(channel.EnsureListening());
    EXPECT_TRUE(QFileInfo::exists(m_strSocket));
    EXPECT_TRUE(Send("/home/ana/c.dvk"));
    EXPECT_EQ(otherReceived, std::vector<QString>{"/home/ana/c.dvk"});
}

TEST_F(InstanceChannelTest, DisabledByEnvironment)
{
    CScopedEnv disabled("DRAVEK_NO_SINGLE_INSTANCE", QByteArray("1"));
    CInstanceChannel channel(nullptr);
    EXPECT_FALSE(channel.Listen());
    // Turned off means no trace: no socket is made, and sending does not look for another instance
    // either.
    EXPECT_FALSE(QFileInfo::exists(CInstanceChannel::DefaultSocketName()));
    EXPECT_FALSE(CInstanceChannel::SendOpenRequest("/home/ana/a.dvk"));
}

// The application answers "save changes?" with No and keeps what else it was told.
class CQuietApp : public CDRAVEKApp
{
public:
    // The argument list of a plain start without a drawing, instead of the test program's own.
    CQuietApp() { m_argv = QStringList{"dravek"}; }
    int DoMessageBox(const QString& text, UINT nType) override
    {
        m_messages.push_back(text);
        // The low four bits of a message box type select its buttons. A Yes/No/Cancel box gets No,
        // so replacing a modified drawing goes on without a save dialog; all others get OK.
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
    // Makes the application ask before it replaces the drawing, so that the count of messages
    // below proves the question was put.
    app.GetDocument()->SetModifiedFlag(TRUE);

    EXPECT_TRUE(RunBeside([=] { return CInstanceChannel::SendOpenRequest(drawing); }));
    // The signal is delivered once the event loop runs; the modified drawing was asked about.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QString::fromStdString(app.GetDocument()->GetPathName()) == drawing; },
        kWaitMs));
    // One message in all: the question about the changes, and no complaint about opening the file
    // of no bytes.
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
        // Whether this match and all those around it hold.
        bool bHolds;
        // Set once a match is found inside this one. Such a level decides nothing alone; only its
        // innermost matches do.
        bool bHasInner;
    };
    // The first level stands for the rule itself and holds from the start, so the outermost
    // matches have a parent to build on and back() always finds an element.
    std::vector<CLevel> chain{{true, false}};
    bool any = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("match")) {
            const QString type = xml.attributes().value("type").toString();
            // Reads a single number. A range such as 0:16 would fail to convert and give 0, so the
            // rule has to use plain offsets.
            const qsizetype offset = xml.attributes().value("offset").toInt();
            const QString value = xml.attributes().value("value").toString();
            bool ok = false;
            if (type == "little16" && offset + 2 <= data.size()) {
                // Base 0 lets the prefix decide, so both 0x notation and decimal are read. The
                // bounds check before it keeps the two-byte read inside the data.
                const auto expected = value.toUShort(&ok, 0);
                ok = ok && qFromLittleEndian<quint16>(data.constData() + offset) == expected;
            } else if (type == "string") {
                // mid gives a shorter array when the data ends early, which then differs from the
                // value, so no bounds check is needed.
                ok = data.mid(offset, value.toLatin1().size()) == value.toLatin1();
            }
            chain.back().bHasInner = true;
            // A level holds only if its parent does, so a failed outer match rules out all inside
            // it. If A holds and contains B, which fails, and C, which holds, the rule matches
            // through C.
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
    // Taken from a document the program has just written, so the rule is tried on the real format
    // and not on bytes typed in by hand.
    const std::vector<BYTE>& bytes = file.GetData();
    const QByteArray drawing(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    EXPECT_TRUE(MagicMatches(xml, drawing));
    // Another schema word still loads, so it is not part of the rule.
    QByteArray otherSchema = drawing;
    // Changes the low byte of the second 16-bit word. The copy gets its own data at this write, so
    // drawing stays as it was for the cases below.
    otherSchema[2] = 7;
    EXPECT_TRUE(MagicMatches(xml, otherSchema));

    // The beginning is six bytes of header and the ten letters of CCircleObj, 16 in all, so the
    // first 15 lack the last letter. The other cases change one part each: the length to 0x0b with
    // a longer name, the first word, and the last letter of the name. The size of 6 is given
    // because the header contains zero bytes.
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
    // A path with a space, double quotes and a percent sign, so that quoting, both rounds of
    // escaping and the doubled percent all have to satisfy the validator.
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
    // Puts the error stream into the same output, so the last check sees whatever the validator
    // prints, wherever it prints it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {path});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    // Not even a hint.
    EXPECT_EQ(process.readAll().toStdString(), "");
}

} // namespace
