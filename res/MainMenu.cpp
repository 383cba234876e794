/*
 * Holds the main menu as two levels of constant tables: a list of popups, each with a span over
 * its own item array. GetMainMenu hands out the outer list, and the items are reached through it.
 */
#include "MainMenu.h"

#include "resource.h"

namespace {
// The text after a tab only shows a shortcut. The key itself is bound in the accelerator table, so
// a change to one needs the same change in the other.
const CMenuItemEntry kFileMenu[] = {
    {ID_FILE_NEW, "&Novo\tCtrl+N"},    {ID_FILE_OPEN, "&Abrir...\tCtrl+O"},
    {ID_FILE_SAVE, "&Salvar\tCtrl+S"}, {ID_FILE_SAVE_AS, "Salvar &Como..."},
    {ID_SEPARATOR, nullptr},           {ID_FILE_MRU_FILE1, "Arquivos Recentes", MF_GRAYED},
    {ID_SEPARATOR, nullptr},           {ID_APP_EXIT, "Sai&r"},
};

const CMenuItemEntry kEditMenu[] = {
    {ID_EDIT_UNDO, "&Desfazer\tCtrl+Z"}, {ID_SEPARATOR, nullptr},
    {ID_EDIT_CUT, "&Recortar\tCtrl+X"},  {ID_EDIT_COPY, "&Copiar\tCtrl+C"},
    {ID_EDIT_PASTE, "Co&lar\tCtrl+V"},   {ID_EDIT_REMOVE, "Remover\tDel"},
};

const CMenuItemEntry kViewMenu[] = {
    {ID_VIEW_TOOLBAR, "&Barra de Ferramentas"},
    {ID_VIEW_GRAPHBAR, "Barra de Ferramentas &Gráficas"},
    {ID_VIEW_COLORBAR, "Barra de Cores"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
};

const CMenuItemEntry kToolMenu[] = {
    {ID_TOOL_LINE, "&Linha"},    {ID_TOOL_CIRCLE, "&Círculo"}, {ID_TOOL_TRIANGLE, "Triângulo"},
    {ID_TOOL_RECT, "Retângulo"}, {ID_TOOL_BITMAP, "Bitmap"},
};

const CMenuItemEntry kColorMenu[] = {
    {ID_COLOR_WHITE, "Branco"},   {ID_COLOR_GRAY, "Cinza"},      {ID_COLOR_BLACK, "Preto"},
    {ID_COLOR_RED, "Vermelho"},   {ID_COLOR_GREEN, "Verde"},     {ID_COLOR_BLUE, "Azul"},
    {ID_COLOR_YELLOW, "Amarelo"}, {ID_COLOR_MAGENTA, "Magenta"}, {ID_COLOR_CYAN, "Cyan"},
};

const CMenuItemEntry kHelpMenu[] = {
    {ID_APP_ABOUT, "&Sobre DRAVEK..."},
};

// Each span takes its length from its array, so adding an item needs no count changed here.
const CMenuPopupEntry kMainMenu[] = {
    {"&Arquivo", kFileMenu},     {"&Editar", kEditMenu}, {"&Mostra", kViewMenu},
    {"Fe&rramentas", kToolMenu}, {"Cores", kColorMenu},  {"&A&juda", kHelpMenu},
};
} // namespace

std::span<const CMenuPopupEntry> GetMainMenu()
{
    // Both levels have static storage, so the spans stay valid after the call.
    return kMainMenu;
}
