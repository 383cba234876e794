#pragma once
#include "Types.h"

class CDocument;
class CObject;

// What a document knows of the views that show it. The document tells them before it
// destroys any of its contents, and when they must refresh.
class CView
{
public:
    virtual ~CView() = default;

    // The document is about to destroy its contents: drop every pointer into them.
    virtual void OnDocumentDiscarding() = 0;
    // The document changed as a whole; the view refreshes what it shows.
    virtual void OnUpdate(CView* pSender, long lHint, CObject* pHint) = 0;

    CDocument* m_pDocument = nullptr;
};
