#pragma once
#include <QCoreApplication>
#include <QString>

class CException;

// The framework's words for a failure it was handed as a cause code, translatable. They
// follow a colon in a sentence ("... could not be saved: disk full."), so they start in
// lower case and end without a full stop.
class CFrameworkTexts
{
    Q_DECLARE_TR_FUNCTIONS(CFrameworkTexts)

public:
    // The reason for a file exception's cause (CFileException::fileNotFound ...).
    static QString FileCauseReason(int nCause);
    // The reason for any of the framework's exceptions.
    static QString ExceptionReason(const CException& e);
};
