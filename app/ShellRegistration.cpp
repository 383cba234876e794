#include "ShellRegistration.h"

#include "Strings.h"
#include "resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

// The icons come from the resources of a static library: name the initialiser so that
// it is linked in even when nothing else uses them.
static void InitShellResources()
{
    Q_INIT_RESOURCE(dravek_res);
}

namespace {
const char kDesktopFileName[] = "org.dravek.Dravek.desktop";
const char kMimePackageName[] = "x-dravek.xml";
const char kAppIconName[] = "dravek";
const char kDocIconName[] = "application-x-dravek";
// The cache tools are quick; the bound only keeps a hung one from holding up start-up.
const int kHelperTimeoutMs = 30000;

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

// Writes data to path unless the file already holds exactly that.
CWriteResult WriteIfChanged(const QString& path, const QByteArray& data)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size() &&
        existing.readAll() == data) {
        return CWriteResult::unchanged;
    }
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return CWriteResult::failed;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return CWriteResult::failed;
    }
    return CWriteResult::written;
}

QByteArray ReadResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a desktop cache tool on dir when it is installed; its absence is not a failure.
bool RunHelper(const QString& name, const QString& dir)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        return true;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({dir});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kHelperTimeoutMs)) {
        return false;
    }
    if (!process.waitForFinished(kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished(kHelperTimeoutMs);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

bool CShellRegistration::RegisterShellFileTypes()
{
    if (qEnvironmentVariableIsSet("DRAVEK_NO_SHELL_REGISTRATION")) {
        return false;
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
    struct CFileToWrite
    {
        QString path;
        QByteArray data;
        bool bDesktop;
        bool bMime;
    };
    const CFileToWrite files[] = {
        {mime + "/packages/" + kMimePackageName, MimeTypeXml(), false, true},
        {applications + "/" + kDesktopFileName, DesktopEntry(*program + " %f"), true, false},
        {hicolor + "/32x32/apps/" + kAppIconName + ".png", ReadResource(":/res/images/icon128.png"),
         false, false},
        {hicolor + "/16x16/apps/" + kAppIconName + ".png",
         ReadResource(":/res/images/icon128-16.png"), false, false},
        {hicolor + "/32x32/mimetypes/" + kDocIconName + ".png",
         ReadResource(":/res/images/icon129.png"), false, false},
        {hicolor + "/16x16/mimetypes/" + kDocIconName + ".png",
         ReadResource(":/res/images/icon129-16.png"), false, false},
    };

    bool bOk = true;
    bool bDesktopChanged = false;
    bool bMimeChanged = false;
    for (const CFileToWrite& file : files) {
        if (file.data.isEmpty()) {
            bOk = false;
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
    if (bMimeChanged && !RunHelper("update-mime-database", mime)) {
        bOk = false;
    }
    if (bDesktopChanged && !RunHelper("update-desktop-database", applications)) {
        bOk = false;
    }
    return bOk;
}

QByteArray CShellRegistration::MimeTypeXml()
{
    const QString comment = ResString(GetDocString(CDocString::regFileTypeName));
    const QString commentPt = QString::fromUtf8("Documento do DRAVEK");
    const QString glob = "*" + ResString(GetDocString(CDocString::filterExt));
    QString xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += QString("  <mime-type type=\"%1\">\n").arg(kMimeType);
    xml += QString("    <comment>%1</comment>\n").arg(comment.toHtmlEscaped());
    xml += QString("    <comment xml:lang=\"pt\">%1</comment>\n").arg(commentPt.toHtmlEscaped());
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
