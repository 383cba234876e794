#pragma once
// The string table: status-bar prompts and tooltips of the commands, the application's
// name, the idle text and the document template string. Texts are UTF-8.
#include "Types.h"

#include <span>
#include <string_view>

struct CStringEntry
{
    UINT nID;
    const char* pszText;
};

// Prompts of the main window's window menu.
constexpr UINT AFX_IDS_SCSIZE = 61184;
constexpr UINT AFX_IDS_SCMOVE = 61185;
constexpr UINT AFX_IDS_SCMINIMIZE = 61186;
constexpr UINT AFX_IDS_SCMAXIMIZE = 61187;
constexpr UINT AFX_IDS_SCCLOSE = 61190;
constexpr UINT AFX_IDS_SCRESTORE = 61202;

// Fields of the document template string (string IDR_MAINFRAME), in their order.
enum class CDocString
{
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
};

std::span<const CStringEntry> GetStringTable();

// The text of string nID, or an empty view when the table has none.
std::string_view LoadResString(UINT nID);
// A command's string is its prompt, optionally followed by "\n" and its tooltip.
std::string_view GetCommandPrompt(UINT nID);
std::string_view GetCommandToolTip(UINT nID);
// One field of the document template string.
std::string_view GetDocString(CDocString index);
