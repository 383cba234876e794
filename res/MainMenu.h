#pragma once
// Menu resources as tables: the main menu (IDR_MAINFRAME) and the shape of a menu item.
#include "Types.h"

#include <span>

// A separator in a menu or a tool bar.
constexpr UINT ID_SEPARATOR = 0;

// Item flags.
constexpr UINT MF_GRAYED = 0x0001;

struct CMenuItemEntry
{
    UINT nID; // ID_SEPARATOR for a separator
    const char* pszText;
    UINT nFlags = 0;
};

struct CMenuPopupEntry
{
    const char* pszTitle;
    std::span<const CMenuItemEntry> items;
};

// The main menu's popups from left to right, each with its items from top to bottom.
// ID_FILE_MRU_FILE1 stands where the recent-file list is shown.
std::span<const CMenuPopupEntry> GetMainMenu();
