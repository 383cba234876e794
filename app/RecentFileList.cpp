/*
 * Keeps the paths in memory and mirrors them to QSettings: a change made by Add or Remove rewrites
 * the stored entries, and ReadList replaces the list with them. Display names are worked out on
 * each call by comparing an entry with all the others, so they can change whenever the list does.
 * Indexes start at 0 in memory and at 1 in the stored keys and the menu.
 */
#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace {
const char* const kSection = "Recent File List";

QString EntryKey(int nIndex)
{
    return QString("%1/File%2").arg(kSection).arg(nIndex + 1);
}
} // namespace

CRecentFileList::CRecentFileList(QString strRegistryKey, QString strAppName, int nSize)
    : m_strRegistryKey(std::move(strRegistryKey)), m_strAppName(std::move(strAppName)),
      m_nSize(nSize)
{
}

void CRecentFileList::Add(const QString& path)
{
    m_arrNames.removeAll(path);
    m_arrNames.prepend(path);
    while (m_arrNames.size() > m_nSize) {
        m_arrNames.removeLast();
    }
    WriteList();
}

void CRecentFileList::Remove(const QString& path)
{
    if (m_arrNames.removeAll(path) > 0) {
        WriteList();
    }
}

QString CRecentFileList::GetDisplayName(int nIndex) const
{
    const QStringList parts = QDir::cleanPath(m_arrNames.at(nIndex)).split('/');
    std::vector<QStringList> namesakes;
    for (int i = 0; i < m_arrNames.size(); ++i) {
        if (i == nIndex) {
            continue;
        }
        QStringList other = QDir::cleanPath(m_arrNames.at(i)).split('/');
        if (other.last() == parts.last()) {
            namesakes.push_back(std::move(other));
        }
    }
    if (namesakes.empty()) {
        return parts.last();
    }
    // The fewest folders above the name that no other entry of that name ends with.
    for (qsizetype n = 2; n < parts.size(); ++n) {
        // n counts the name itself: for /x/a/f.dvk beside /y/a/f.dvk, n = 2 gives a/f.dvk, which
        // both end with, and n = 3 gives the unique x/a/f.dvk.
        const QStringList tail = parts.mid(parts.size() - n);
        const bool bUnique =
            std::none_of(namesakes.begin(), namesakes.end(), [&](const QStringList& other) {
                return other.size() >= n && other.mid(other.size() - n) == tail;
            });
        if (bUnique) {
            return QString::fromUtf8("\u2026/") + tail.join('/');
        }
    }
    // A file directly under the root, such as /f.dvk, splits into two parts, so the loop never
    // runs and it ends here.
    return parts.join('/');
}

QString CRecentFileList::GetMenuText(int nIndex) const
{
    // A '&' in the name is text, not a mnemonic.
    QString name = GetDisplayName(nIndex).replace('&', "&&");
    // The name is put in last, so a "%1" inside a file name stays as it is.
    return QString("&%1 %2").arg(nIndex + 1).arg(name);
}

void CRecentFileList::ReadList()
{
    QSettings settings(m_strRegistryKey, m_strAppName);
    m_arrNames.clear();
    for (int i = 0; i < m_nSize; ++i) {
        QString path = settings.value(EntryKey(i)).toString();
        // Skipped entries leave no gap: later ones move up.
        if (!path.isEmpty() && !m_arrNames.contains(path)) {
            m_arrNames.append(path);
        }
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings(m_strRegistryKey, m_strAppName);
    for (int i = 0; i < m_nSize; ++i) {
        if (i < m_arrNames.size()) {
            settings.setValue(EntryKey(i), m_arrNames.at(i));
        } else {
            settings.remove(EntryKey(i));
        }
    }
}
