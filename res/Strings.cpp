/*
 * Looks up the program's texts by ID in one constant table and splits them into fields at line
 * feeds. The public getters for prompts, tool tips and document strings all fetch the whole entry
 * through LoadResString and then pick one part with Field. An unknown ID or an absent field gives
 * an empty view, not an error.
 */
#include "Strings.h"

#include "resource.h"

namespace {
// A command's entry is its status-bar prompt, then a line feed and its tool tip; some have the
// prompt alone. The IDR_MAINFRAME entry has seven fields, the second of them empty, so its doubled
// line feed has to stay or the later fields move up by one.
const CStringEntry kStrings[] = {
    {IDR_MAINFRAME,
     "DRAVEK\n\nDRAVEK\nDRAVEK Files (*.dvk)\n.dvk\nDRAVEK.Document\nDRAVEK Document"},
    {ID_TOOL_LINE, "Cria uma nova linha\nLinha"},
    {ID_TOOL_CIRCLE, "Cria um nov círculo\nCírculo"},
    {ID_TOOL_TRIANGLE, "Cria um novo Triângulo\nTriângulo"},
    {ID_TOOL_RECT, "Cria um novo retângulo\nRetângulo"},
    {ID_VIEW_GRAPHBAR,
     "Mostra ou esconde a Barra de Ferramentas Gráficas\nMostra ou esconde Barra de Ferramentas "
     "Gráficas"},
    {ID_COLOR_RED, "Vermelho\nVermelho"},
    {ID_COLOR_GREEN, "Verde\nVerde"},
    {ID_COLOR_BLUE, "Azul\nAzul"},
    {ID_COLOR_YELLOW, "Amarelo\nAmarelo"},
    {ID_COLOR_BLACK, "Preto\nPreto"},
    {ID_VIEW_COLORBAR, "Mostra ou esconde a Barra de Cores\nMostra ou esconde Barra de Cores"},
    {ID_COLOR_MAGENTA, "Magenta\nMagenta"},
    {ID_COLOR_CYAN, "Cyan\nCyan"},
    {ID_EDIT_REMOVE, "Remove o objeto selecionado"},
    {ID_OBJ_TOP, "Move o objeto selecionado para o topo"},
    {ID_OBJ_BOTTOM, "Move o objeto selecionado para baixo de todos outros objetos"},
    {ID_TOOL_BITMAP, "Insere Bitmap\nInsere Bitmap"},
    {ID_OBJ_LOADBITMAP, "Carraga um novo bitmap de arquivo"},
    {ID_COLOR_WHITE, "Branco\nBranco"},
    {ID_COLOR_GRAY, "Cinza\nCinza"},
    {AFX_IDS_APP_TITLE, "DRAVEK"},
    {AFX_IDS_IDLEMESSAGE, "Pronto"},
    {ID_FILE_NEW, "Cria um novo desenho\nNovo"},
    {ID_FILE_OPEN, "Abre um arquivo existente\nAbrir"},
    {ID_FILE_SAVE, "Salva o desenho em arquivo\nSalvar"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FILE1 + 0, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 1, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 2, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 3, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 4, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 5, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 6, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 7, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 8, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 9, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 10, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 11, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 12, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 13, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 14, "Abre este arquivo"},
    {ID_FILE_MRU_FILE1 + 15, "Abre este arquivo"},
    {ID_EDIT_COPY, "Copia o ítem selecionado e guarda para uso futuro\nCopiar"},
    {ID_EDIT_CUT, "Recorta o ítem selecionado e guarda para uso futuro\nRecortar"},
    {ID_EDIT_PASTE, "Recupera o que foi armazenado\nColar"},
    {ID_EDIT_UNDO, "Desfaz a última operação\nDesfazer"},
    {ID_APP_ABOUT, "Mostra versão do programa\nSobre"},
    {ID_APP_EXIT, "Sair do aplicativo\nSair"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_VIEW_TOOLBAR,
     "Mostra ou esconde a Barra de Ferramentas\nMostra ou esconde Barra de Ferramentas"},
    {ID_VIEW_STATUS_BAR, "Mostra ou esconde Barra de Status\nMostra ou esconte Barra de Status"},
    {AFX_IDS_SCSIZE, "Change the window size"},
    {AFX_IDS_SCMOVE, "Change the window position"},
    {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
    {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
    {AFX_IDS_SCCLOSE, "Close the active window and prompts to save the documents"},
    {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
};

// Field n of a string whose fields are separated by line feeds; empty past the last.
std::string_view Field(std::string_view text, int n)
{
    // Each pass drops one leading field. For "Cria um novo desenho\nNovo" and n = 1, one pass
    // leaves "Novo".
    for (; n > 0; --n) {
        size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            return {};
        }
        // The + 1 takes the line feed away too; otherwise the next search would find the same one
        // again.
        text.remove_prefix(lf + 1);
    }
    // In the last field find returns npos, and substr then takes all that is left.
    return text.substr(0, text.find('\n'));
}
} // namespace

std::span<const CStringEntry> GetStringTable()
{
    return kStrings;
}

std::string_view LoadResString(UINT nID)
{
    // A plain scan from the top, so the order of entries does not matter unless an ID is repeated,
    // when the first one wins.
    for (const CStringEntry& entry : kStrings) {
        if (entry.nID == nID) {
            return entry.pszText;
        }
    }
    // Callers cannot tell an unknown ID from an entry with empty text.
    return {};
}

std::string_view GetCommandPrompt(UINT nID)
{
    return Field(LoadResString(nID), 0);
}

std::string_view GetCommandToolTip(UINT nID)
{
    // Empty for an entry with no line feed, such as ID_EDIT_REMOVE, which has a prompt only.
    return Field(LoadResString(nID), 1);
}

std::string_view GetDocString(CDocString index)
{
    // The value of index is used directly as the field number, counted from 0, so the order of
    // CDocString and that of the fields in the IDR_MAINFRAME entry must change together. Field 4,
    // for example, is ".dvk".
    return Field(LoadResString(IDR_MAINFRAME), int(index));
}
