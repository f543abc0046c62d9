#pragma once

#include <QFlags>
#include <Qt>

// Keys as the grid's key handlers see them: the platform's virtual-key numbers and its
// shift state, whatever Qt reports underneath.

enum TShiftStateFlag { ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4 };
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// Virtual-key numbers of the keys the program's handlers look at. Letters are 'A'..'Z'
// (65..90) and digits '0'..'9' (48..57) as they stand.
namespace vk {
constexpr int Back = 8;
constexpr int Tab = 9;
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18; // Alt
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33; // Page Up
constexpr int Next = 34;  // Page Down
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int Numpad0 = 96; // .. Numpad9 = 105
constexpr int Multiply = 106;
constexpr int Add = 107;
constexpr int Subtract = 109;
constexpr int Decimal = 110;
constexpr int Divide = 111;
constexpr int F1 = 112; // .. F24 = 135
constexpr int F2 = 113;
constexpr int F3 = 114;
constexpr int F4 = 115;
constexpr int F8 = 119;
constexpr int F12 = 123;
} // namespace vk

// The virtual-key number of a Qt key. Keys of the numeric keypad (Qt::KeypadModifier among
// the modifiers) get the keypad's own numbers (Num + is 107, the main keyboard's + key 187).
// Symbols and Cyrillic letters give the number of the key that carries them on the US and
// Russian layouts (Ctrl+С on a Russian layout is 67, as Ctrl+C). 0 for a key that has none.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// Shift, Alt and Ctrl among the modifiers; the keypad flag is not a shift state.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers);
