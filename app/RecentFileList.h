#pragma once
#include <QString>
#include <QStringList>

// The most recently used drawings, newest first, kept in the per-user profile under
// (registry key, application name) in one section with one value per entry. Every change
// is written back at once, so the list survives a crash.
class CRecentFileList
{
public:
    CRecentFileList(QString strRegistryKey, QString strAppName, int nSize);

    int GetSize() const { return m_nSize; }
    int GetCount() const { return int(m_arrNames.size()); }
    const QString& operator[](int nIndex) const { return m_arrNames.at(nIndex); }

    // Puts path first, dropping an older entry for the same file and any entry past the
    // size.
    void Add(const QString& path);
    void Remove(const QString& path);
    // The menu text of entry nIndex: its number as the mnemonic and its display name.
    QString GetMenuText(int nIndex) const;
    // The file's name; where another entry has the same name, with as many of the folders
    // above it as tell the two apart, after an ellipsis ("…/a/f1.dvk"), or the whole
    // path when every folder is needed.
    QString GetDisplayName(int nIndex) const;

    void ReadList();
    void WriteList() const;

private:
    QString m_strRegistryKey;
    QString m_strAppName;
    int m_nSize;
    QStringList m_arrNames;
};
