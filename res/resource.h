#pragma once
// Command and resource numbers. The program's own commands are 32771-32801; the
// framework's standard commands keep their standard numbers.
#include "Types.h"

// Resources
constexpr UINT IDR_MAINFRAME = 128;       // main menu, accelerators, standard toolbar, icon
constexpr UINT IDR_DRAVEKTYPE = 129;      // the drawing file type's icon
constexpr UINT IDR_GRAPHBAR = 130;        // graphic tools bar
constexpr UINT IDC_HANDLE_CURSOR = 133;   // four-way arrow over a handle of the selection
constexpr UINT IDC_OBJECT_CURSOR = 134;   // pointing hand over any object
constexpr UINT IDR_COLORBAR = 135;        // colour bar
constexpr UINT IDR_OBJCTX = 137;          // the object context menu
constexpr UINT IDB_DEFAULT_PICTURE = 138; // built-in picture of a new picture object
constexpr UINT IDD_ABOUTBOX = 100;

// The program's commands
constexpr UINT ID_TOOL_LINE = 32771;
constexpr UINT ID_TOOL_CIRCLE = 32772;
constexpr UINT ID_TOOL_TRIANGLE = 32773;
constexpr UINT ID_TOOL_RECT = 32774;
constexpr UINT ID_VIEW_GRAPHBAR = 32779;
constexpr UINT ID_COLOR_RED = 32782;
constexpr UINT ID_COLOR_GREEN = 32783;
constexpr UINT ID_COLOR_BLUE = 32784;
constexpr UINT ID_COLOR_YELLOW = 32785;
constexpr UINT ID_COLOR_BLACK = 32786;
constexpr UINT ID_VIEW_COLORBAR = 32789;
constexpr UINT ID_COLOR_MAGENTA = 32790;
constexpr UINT ID_COLOR_CYAN = 32791;
constexpr UINT ID_EDIT_REMOVE = 32793;
constexpr UINT ID_OBJ_TOP = 32794;
constexpr UINT ID_OBJ_BOTTOM = 32795;
constexpr UINT ID_TOOL_BITMAP = 32796;
constexpr UINT ID_OBJ_LOADBITMAP = 32798;
constexpr UINT ID_COLOR_WHITE = 32800;
constexpr UINT ID_COLOR_GRAY = 32801;

// The framework's standard commands
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_MRU_FILE1 = 57616;
constexpr UINT ID_FILE_MRU_FILE4 = 57619;
constexpr UINT ID_FILE_MRU_LAST = 57631;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// Strings
constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;
