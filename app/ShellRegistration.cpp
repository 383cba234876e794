#include "ShellRegistration.h"

#include "Strings.h"
#include "resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <functional>

// The icons come from the resources of a static library: name the initialiser so that
// it is linked in even when nothing else uses them.
static void InitShellResources()
{
    Q_INIT_RESOURCE(dravek_res);
}

namespace {
// Every name begins with the application id, as the installed files' names do (the only
// names a Flatpak exports), so that the two never differ.
const char kDesktopFileName[] = "org.dravek.Dravek.desktop";
const char kMimePackageName[] = "org.dravek.Dravek.xml";
const char kAppIconName[] = "org.dravek.Dravek";
const char kDocIconName[] = "org.dravek.Dravek.application-x-dravek";
// The names earlier versions gave the per-user entry, MIME package and icons.
const char kOldDesktopFileName[] = "dravek.desktop";
const char kOldMimePackageName[] = "x-dravek.xml";
const char kOldAppIconName[] = "dravek";
const char kOldDocIconName[] = "application-x-dravek";

int g_nRunningHelpers = 0;

QString ResString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

enum class CWriteResult
{
    unchanged,
    written,
    failed,
};

QByteArray ReadRegularFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) {
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes data to path unless a regular file there already holds exactly that. The new
// file is made beside it and renamed over it, so a link at path is replaced rather than
// followed, and a reader never sees half a file.
CWriteResult WriteIfChanged(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    if (!info.isSymLink() && info.isFile() && info.size() == data.size() &&
        ReadRegularFile(path) == data) {
        return CWriteResult::unchanged;
    }
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir)) {
        return CWriteResult::failed;
    }
    // A hidden name with a suffix no desktop tool reads, should it be left behind.
    QTemporaryFile file(dir + "/." + info.fileName() + ".XXXXXX");
    if (!file.open() || file.write(data) != data.size() || !file.flush() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        return CWriteResult::failed;
    }
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        return CWriteResult::failed;
    }
    file.setAutoRemove(false);
    return CWriteResult::written;
}

QByteArray ReadResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a desktop cache tool on dir in the background when it is installed; its absence
// is not a failure. A tool that hangs is killed after a while.
void StartHelper(const QString& name, const QString& dir)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty() || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto* pProcess = new QProcess(QCoreApplication::instance());
    pProcess->setProgram(program);
    pProcess->setArguments({dir});
    pProcess->setStandardInputFile(QProcess::nullDevice());
    pProcess->setStandardOutputFile(QProcess::nullDevice());
    pProcess->setStandardErrorFile(QProcess::nullDevice());
    ++g_nRunningHelpers;
    QObject::connect(pProcess, &QObject::destroyed, [] { --g_nRunningHelpers; });
    QObject::connect(pProcess, &QProcess::finished, pProcess, &QObject::deleteLater);
    QObject::connect(pProcess, &QProcess::errorOccurred, pProcess,
                     [pProcess](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             pProcess->deleteLater();
                         }
                     });
    QTimer::singleShot(CShellRegistration::kHelperTimeoutMs, pProcess, [pProcess] {
        if (pProcess->state() != QProcess::NotRunning) {
            pProcess->kill();
        }
    });
    pProcess->start();
}

// The entry an earlier version wrote for the user, whatever program it named: only the
// Exec line varies.
bool IsOldPerUserEntry(const QByteArray& entry)
{
    static const QByteArray kOldLines[] = {
        "[Desktop Entry]",
        "Type=Application",
        "Name=DRAVEK",
        "Icon=dravek",
        "Terminal=false",
        "MimeType=application/x-dravek;",
        "Categories=Graphics;VectorGraphics;",
    };
    QList<QByteArray> lines = entry.split('\n');
    if (lines.isEmpty() || !lines.last().isEmpty()) {
        return false;
    }
    lines.removeLast();
    int nExec = 0;
    QList<QByteArray> rest;
    for (const QByteArray& line : lines) {
        if (line.startsWith("Exec=")) {
            ++nExec;
        } else {
            rest.append(line);
        }
    }
    return nExec == 1 && rest == QList<QByteArray>(std::begin(kOldLines), std::end(kOldLines));
}

bool IsOurPerUserEntry(const QByteArray& entry)
{
    return entry.startsWith("[Desktop Entry]\n" + QByteArray(CShellRegistration::kPerUserKey) +
                            "=true\n") ||
           IsOldPerUserEntry(entry);
}

// The entry written for the user: the installed one's keys with the mark of ours.
QByteArray PerUserEntry(const QString& strExec)
{
    QByteArray entry = CShellRegistration::DesktopEntry(strExec);
    const QByteArray group = "[Desktop Entry]\n";
    if (entry.startsWith(group)) {
        entry.insert(group.size(), QByteArray(CShellRegistration::kPerUserKey) + "=true\n");
    }
    return entry;
}

// The package with the drawing's icon named iconName, or without one when it is empty.
QByteArray MimeTypeXmlWithIcon(const QString& iconName)
{
    const QString comment = ResString(GetDocString(CDocString::regFileTypeName));
    const QString commentPt = QString::fromUtf8("Documento do DRAVEK");
    const QString glob = "*" + ResString(GetDocString(CDocString::filterExt));
    QString xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += QString("  <mime-type type=\"%1\">\n").arg(CShellRegistration::kMimeType);
    xml += QString("    <comment>%1</comment>\n").arg(comment.toHtmlEscaped());
    xml += QString("    <comment xml:lang=\"pt\">%1</comment>\n").arg(commentPt.toHtmlEscaped());
    if (!iconName.isEmpty()) {
        xml += QString("    <icon name=\"%1\"/>\n").arg(iconName.toHtmlEscaped());
    }
    xml += "    <generic-icon name=\"image-x-generic\"/>\n";
    xml += QString("    <glob pattern=\"%1\"/>\n").arg(glob.toHtmlEscaped());
    // Every drawing opens with the circle prototype's class record: FFFF, a schema word
    // (not matched, any schema loads), the name length 10 and the name. The glob stays the
    // main rule; the magic names a drawing that lost its extension.
    xml += "    <magic priority=\"40\">\n";
    xml += "      <match type=\"little16\" offset=\"0\" value=\"0xffff\">\n";
    xml += "        <match type=\"little16\" offset=\"4\" value=\"10\">\n";
    xml += "          <match type=\"string\" offset=\"6\" value=\"CCircleObj\"/>\n";
    xml += "        </match>\n";
    xml += "      </match>\n";
    xml += "    </magic>\n";
    xml += "  </mime-type>\n";
    xml += "</mime-info>\n";
    return xml.toUtf8();
}

// The shared-mime-info packages of earlier versions: the first without magic, the one
// before the icon was named.
QByteArray OldMimeTypeXml()
{
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-dravek\">\n"
        "    <comment>DRAVEK Document</comment>\n"
        "    <glob pattern=\"*.dvk\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

enum class CRemoveResult
{
    absent,
    removed,
    failed,
};

// Removes the regular file at path when isOurs says this program wrote it.
CRemoveResult RemoveIfOurs(const QString& path,
                           const std::function<bool(const QByteArray&)>& isOurs)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || !isOurs(ReadRegularFile(path))) {
        return CRemoveResult::absent;
    }
    return QFile::remove(path) ? CRemoveResult::removed : CRemoveResult::failed;
}
} // namespace

QString CShellRegistration::DesktopFileName()
{
    return QString::fromLatin1(kDesktopFileName);
}

QString CShellRegistration::DataHome()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(dataHome)) {
        return QDir::cleanPath(dataHome);
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home) || QDir::cleanPath(home) == "/") {
        return QString();
    }
    return QDir::cleanPath(home) + "/.local/share";
}

QStringList CShellRegistration::DataDirs()
{
    QStringList dirs;
    const QString value = qEnvironmentVariable("XDG_DATA_DIRS");
    for (const QString& dir : value.split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            dirs.append(QDir::cleanPath(dir));
        }
    }
    if (value.isEmpty()) {
        dirs = QStringList{"/usr/local/share", "/usr/share"};
    }
    return dirs;
}

QString CShellRegistration::InstalledDesktopEntry()
{
    // The user's own data folder listed among the system ones holds no installed copy.
    const QString dataHome = DataHome();
    const QString ownCanonical = QFileInfo(dataHome).canonicalFilePath();
    for (const QString& dir : DataDirs()) {
        if (dir == dataHome ||
            (!ownCanonical.isEmpty() && QFileInfo(dir).canonicalFilePath() == ownCanonical)) {
            continue;
        }
        const QString entry = dir + "/applications/" + kDesktopFileName;
        if (QFileInfo::exists(entry)) {
            return entry;
        }
    }
    return QString();
}

int CShellRegistration::GetRunningHelperCount()
{
    return g_nRunningHelpers;
}

bool CShellRegistration::RegisterShellFileTypes()
{
    if (qEnvironmentVariableIsSet("DRAVEK_NO_SHELL_REGISTRATION")) {
        return false;
    }
    const QString dataHome = DataHome();
    const QString executable = QCoreApplication::applicationFilePath();
    if (dataHome.isEmpty() || executable.isEmpty()) {
        return false;
    }
    const std::optional<QString> program = QuoteExecArgument(executable);
    if (!program) {
        return false;
    }
    InitShellResources();

    const QString applications = dataHome + "/applications";
    const QString mime = dataHome + "/mime";
    const QString hicolor = dataHome + "/icons/hicolor";
    const bool bInstalled = !InstalledDesktopEntry().isEmpty();
    const QByteArray mimeXml = MimeTypeXml();
    struct CFileToWrite
    {
        QString path;
        QByteArray data;
        bool bDesktop;
        bool bMime;
        // Where earlier versions put the same file.
        QString oldPath;
    };
    const QString icon32 = hicolor + "/32x32/apps/";
    const QString icon16 = hicolor + "/16x16/apps/";
    const QString docIcon32 = hicolor + "/32x32/mimetypes/";
    const QString docIcon16 = hicolor + "/16x16/mimetypes/";
    const CFileToWrite files[] = {
        {mime + "/packages/" + kMimePackageName, mimeXml, false, true,
         mime + "/packages/" + kOldMimePackageName},
        {applications + "/" + kDesktopFileName, PerUserEntry(*program + " %f"), true, false,
         applications + "/" + kOldDesktopFileName},
        {icon32 + kAppIconName + ".png", ReadResource(":/res/images/icon128.png"), false, false,
         icon32 + kOldAppIconName + ".png"},
        {icon16 + kAppIconName + ".png", ReadResource(":/res/images/icon128-16.png"), false, false,
         icon16 + kOldAppIconName + ".png"},
        {docIcon32 + kDocIconName + ".png", ReadResource(":/res/images/icon129.png"), false, false,
         docIcon32 + kOldDocIconName + ".png"},
        {docIcon16 + kDocIconName + ".png", ReadResource(":/res/images/icon129-16.png"), false,
         false, docIcon16 + kOldDocIconName + ".png"},
    };

    bool bOk = true;
    bool bDesktopChanged = false;
    bool bMimeChanged = false;
    const auto removeIfOurs = [&](const QString& path,
                                  const std::function<bool(const QByteArray&)>& isOurs,
                                  bool bDesktop, bool bMime) {
        switch (RemoveIfOurs(path, isOurs)) {
        case CRemoveResult::absent:
            break;
        case CRemoveResult::removed:
            bDesktopChanged = bDesktopChanged || bDesktop;
            bMimeChanged = bMimeChanged || bMime;
            break;
        case CRemoveResult::failed:
            bOk = false;
            break;
        }
    };
    // Whether a file at one of file's places is one this program wrote, in any version.
    const QByteArray oldMimeXml = MimeTypeXmlWithIcon(QString());
    const auto isOurs = [&](const CFileToWrite& file) -> std::function<bool(const QByteArray&)> {
        if (file.bDesktop) {
            return IsOurPerUserEntry;
        }
        if (file.bMime) {
            return [&](const QByteArray& data) {
                return data == mimeXml || data == oldMimeXml || data == OldMimeTypeXml();
            };
        }
        return [ours = file.data](const QByteArray& data) { return data == ours; };
    };
    // What earlier versions wrote under other names goes, installed or not: an entry would
    // show the program twice, a MIME package define the type a second time.
    for (const CFileToWrite& file : files) {
        removeIfOurs(file.oldPath, isOurs(file), file.bDesktop, file.bMime);
    }
    for (const CFileToWrite& file : files) {
        if (file.data.isEmpty()) {
            bOk = false;
            continue;
        }
        if (bInstalled) {
            removeIfOurs(file.path, isOurs(file), file.bDesktop, file.bMime);
            continue;
        }
        switch (WriteIfChanged(file.path, file.data)) {
        case CWriteResult::unchanged:
            break;
        case CWriteResult::written:
            bDesktopChanged = bDesktopChanged || file.bDesktop;
            bMimeChanged = bMimeChanged || file.bMime;
            break;
        case CWriteResult::failed:
            bOk = false;
            break;
        }
    }
    if (bMimeChanged) {
        StartHelper("update-mime-database", mime);
    }
    if (bDesktopChanged) {
        StartHelper("update-desktop-database", applications);
    }
    return bOk;
}

QByteArray CShellRegistration::MimeTypeXml()
{
    return MimeTypeXmlWithIcon(QString::fromLatin1(kDocIconName));
}

QByteArray CShellRegistration::DesktopEntry(const QString& strExec)
{
    QString entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + ResString(LoadResString(AFX_IDS_APP_TITLE)) + "\n";
    entry += "GenericName=Vector Drawing Editor\n";
    entry += QString::fromUtf8("GenericName[pt]=Editor de desenhos vetoriais\n");
    entry += "Comment=Draw rectangles, circles, lines, triangles and pictures\n";
    entry += QString::fromUtf8(
        "Comment[pt]=Desenhe retângulos, círculos, linhas, triângulos e figuras\n");
    entry += "Keywords=drawing;vector;shape;rectangle;circle;triangle;\n";
    entry += QString::fromUtf8("Keywords[pt]=desenho;vetor;forma;retângulo;círculo;triângulo;\n");
    entry += "Exec=" + strExec + "\n";
    entry += QString("Icon=%1\n").arg(kAppIconName);
    entry += "Terminal=false\n";
    entry += "StartupNotify=true\n";
    // Qt's X11 window class is the application name.
    entry += "StartupWMClass=" + ResString(LoadResString(AFX_IDS_APP_TITLE)) + "\n";
    entry += QString("MimeType=%1;\n").arg(kMimeType);
    entry += "Categories=Graphics;VectorGraphics;2DGraphics;\n";
    return entry.toUtf8();
}

std::optional<QString> CShellRegistration::QuoteExecArgument(const QString& strProgram)
{
    // Inside double quotes ", `, $ and \ take a backslash; the value's own string escapes
    // then double every backslash, and field codes need a literal % doubled.
    QString quoted = "\"";
    for (const QChar c : strProgram) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return std::nullopt;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += "\\\\";
            if (c == '\\') {
                quoted += "\\\\";
                continue;
            }
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
