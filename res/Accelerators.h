#pragma once
// The accelerator table (IDR_MAINFRAME), in its order. Every entry is a virtual-key entry
// that does not flash the menu bar.
#include "Types.h"

#include <span>

// Modifier and kind flags of an entry.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Virtual-key codes of the keys the table uses; letters are their upper-case ASCII codes.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F6 = 0x75;

struct CAccelEntry
{
    BYTE fVirt;
    WORD key;
    UINT cmd;
};

std::span<const CAccelEntry> GetAcceleratorTable();
