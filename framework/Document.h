#pragma once
#include "CmdTarget.h"
#include "Types.h"

#include <string>
#include <vector>

class CView;

// The framework's document: title, path, modified flag and the views attached to it.
// Reading and writing belong to the concrete document, which knows its archive.
// Failures are thrown, never shown: the application decides what the user is told.
class CDocument : public CCmdTarget
{
public:
    CDocument() = default;
    ~CDocument() override;

    // A new, empty document: its contents released and the modified flag cleared.
    virtual BOOL OnNewDocument();
    // Releases the contents. The base tells the views first.
    virtual void DeleteContents();

    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }
    // Calls OnUpdate of every view but the sender.
    void UpdateAllViews(CView* pSender, long lHint = 0, CObject* pHint = nullptr);

protected:
    // Tells every view that the contents are about to be destroyed.
    void NotifyDiscarding();

private:
    BOOL m_bModified = FALSE;
    std::string m_strTitle;
    std::string m_strPathName;
    std::vector<CView*> m_views;
};
