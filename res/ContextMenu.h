#pragma once
// The object context menu, resource 137: one popup whose title is never shown, its items
// in order, with the status-bar prompt of each command. Command 0 is a separator.
#include "Types.h"
#include "resource.h"

#include <span>

struct CMenuItemDef
{
    UINT nID;              // 0 for a separator
    const char* pszText;   // the item's text; null for a separator
    const char* pszPrompt; // the status-bar prompt; null for a separator
};

struct CPopupMenuDef
{
    UINT nResourceID;
    const char* pszTitle; // kept with the resource; only the popup itself is displayed
    std::span<const CMenuItemDef> items;
};

inline constexpr CMenuItemDef kObjCtxItems[] = {
    {ID_OBJ_TOP, "Move para o topo", "Move o objeto selecionado para o topo"},
    {ID_OBJ_BOTTOM, "Move para baixo",
     "Move o objeto selecionado para baixo de todos outros objetos"},
    {0, nullptr, nullptr},
    {ID_OBJ_LOADBITMAP, "Carrega Bitmap", "Carraga um novo bitmap de arquivo"},
};

inline constexpr CPopupMenuDef kObjCtxMenu = {IDR_OBJCTX, "OBJCTX", kObjCtxItems};
