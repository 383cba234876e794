/*
 * Keeps the list of attached views and each view's back pointer in step, and sends notices through
 * that list.
 */
#include "Document.h"

#include "View.h"

#include <algorithm>

CDocument::~CDocument()
{
    for (CView* pView : m_views) {
        pView->m_pDocument = nullptr;
    }
}

BOOL CDocument::OnNewDocument()
{
    // The flag is cleared last, so an override of DeleteContents that sets it still leaves the new
    // document unmodified.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::DeleteContents() {}

void CDocument::NotifyDiscarding()
{
    for (CView* pView : m_views) {
        pView->OnDocumentDiscarding();
    }
}

void CDocument::AddView(CView* pView)
{
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end()) {
        m_views.push_back(pView);
        pView->m_pDocument = this;
    }
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    // A view not in this list keeps its pointer, which may name another document.
    if (it != m_views.end()) {
        m_views.erase(it);
        pView->m_pDocument = nullptr;
    }
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, CObject* pHint)
{
    // OnUpdate must not attach or detach views here: changing the vector would invalidate this
    // loop's iterators.
    for (CView* pView : m_views) {
        if (pView != pSender) {
            pView->OnUpdate(pSender, lHint, pHint);
        }
    }
}
