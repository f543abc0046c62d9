/*
 * Translates Qt key codes and modifiers into the virtual-key numbers and shift state declared in
 * GridKeys.h, so the grid's handlers can test keys by fixed numbers. VirtualKeyFromQt tries its
 * mappings in a fixed order: keypad keys (only with the keypad modifier), the named-key table,
 * function keys, letters and digits as they stand, main-keyboard symbols, then Cyrillic letters
 * folded to upper case. The first match wins and 0 means no mapping. Each table lookup is a linear
 * scan over a small constexpr array.
 */
#include "GridKeys.h"

#include <QChar>

#include <array>
#include <utility>

namespace {

// Keys with a number of their own, wherever they stand.
constexpr std::array<std::pair<int, int>, 30> namedKeys{{
    {Qt::Key_Backspace, vk::Back},
    {Qt::Key_Tab, vk::Tab},
    {Qt::Key_Backtab, vk::Tab},
    {Qt::Key_Return, vk::Return},
    {Qt::Key_Enter, vk::Return},
    {Qt::Key_Shift, vk::Shift},
    {Qt::Key_Control, vk::Control},
    {Qt::Key_Alt, vk::Menu},
    {Qt::Key_AltGr, vk::Menu},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, vk::Escape},
    {Qt::Key_Space, vk::Space},
    {Qt::Key_PageUp, vk::Prior},
    {Qt::Key_PageDown, vk::Next},
    {Qt::Key_End, vk::End},
    {Qt::Key_Home, vk::Home},
    {Qt::Key_Left, vk::Left},
    {Qt::Key_Up, vk::Up},
    {Qt::Key_Right, vk::Right},
    {Qt::Key_Down, vk::Down},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, vk::Insert},
    {Qt::Key_Delete, vk::Delete},
    {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
}};

// Symbols of the main keyboard: the key that carries them on the US layout.
constexpr std::array<std::pair<char16_t, int>, 32> symbolKeys{{
    {u';', 186},  {u':', 186}, {u'=', 187}, {u'+', 187}, {u',', 188},  {u'<', 188}, {u'-', 189}, {u'_', 189},
    {u'.', 190},  {u'>', 190}, {u'/', 191}, {u'?', 191}, {u'`', 192},  {u'~', 192}, {u'[', 219}, {u'{', 219},
    {u'\\', 220}, {u'|', 220}, {u']', 221}, {u'}', 221}, {u'\'', 222}, {u'"', 222}, {u'!', '1'}, {u'@', '2'},
    {u'#', '3'},  {u'$', '4'}, {u'%', '5'}, {u'^', '6'}, {u'&', '7'},  {u'*', '8'}, {u'(', '9'}, {u')', '0'},
}};

// Cyrillic letters (upper case, as Qt reports them) and the key that carries them on the
// Russian layout.
constexpr std::array<std::pair<char16_t, int>, 33> cyrillicKeys{{
    {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'}, {u'Г', 'U'}, {u'Ш', 'I'}, {u'Щ', 'O'},
    {u'З', 'P'}, {u'Х', 219}, {u'Ъ', 221}, {u'Ф', 'A'}, {u'Ы', 'S'}, {u'В', 'D'}, {u'А', 'F'}, {u'П', 'G'}, {u'Р', 'H'},
    {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'}, {u'Ж', 186}, {u'Э', 222}, {u'Я', 'Z'}, {u'Ч', 'X'}, {u'С', 'C'}, {u'М', 'V'},
    {u'И', 'B'}, {u'Т', 'N'}, {u'Ь', 'M'}, {u'Б', 188}, {u'Ю', 190}, {u'Ё', 192},
}};

// Returns 0 for keys not on the keypad, so the caller falls through to the general mapping. For
// example, Qt::Key_5 gives Numpad0 + 5 = 101.
int keypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return vk::Numpad0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return vk::Multiply;
    case Qt::Key_Plus:
        return vk::Add;
    case Qt::Key_Minus:
        return vk::Subtract;
    // Both characters map to Decimal, whichever of the two the keypad's decimal key reports.
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return vk::Decimal;
    case Qt::Key_Slash:
        return vk::Divide;
    default:
        return 0;
    }
}

// Returns the first pair whose key matches, so a key listed twice resolves to its earlier entry.
// It returns 0 when nothing matches, the same value callers read as no mapping.
template <class Table> int lookUp(const Table &table, int key)
{
    // from is widened to int, so char16_t and int tables both compare against Qt key codes.
    for (const auto &[from, to] : table)
        if (int(from) == key)
            return to;
    return 0;
}

} // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad mapping wins only when keypadKey knows the key. For example, keypad Enter gives 0
    // there and falls through to the named table, which gives Return.
    if (modifiers & Qt::KeypadModifier)
        if (const int code = keypadKey(qtKey))
            return code;
    if (const int code = lookUp(namedKeys, qtKey))
        return code;
    // F1 to F24 are contiguous in both numberings: Qt::Key_F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // Qt numbers letters and digits by their upper-case character
    // Qt codes of printable ASCII symbols equal their characters. So Qt::Key_Question ('?') finds
    // 191, the same number as '/'.
    if (const int code = lookUp(symbolKeys, qtKey))
        return code;
    // Only codes above ASCII that fit one UTF-16 unit are read as characters. Qt's special keys
    // start at 0x01000000, so they never reach here.
    if (qtKey > 0x7F && qtKey <= 0xFFFF) {
        // Folding to upper case lets a lower-case report hit the table, which lists upper case
        // only.
        const int upper = QChar(char16_t(qtKey)).toUpper().unicode();
        if (const int code = lookUp(cyrillicKeys, upper))
            return code;
    }
    return 0;
}

// Each modifier is tested on its own, so any combination maps bit for bit; modifiers other than
// these three are dropped.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers)
{
    TShiftState s;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}
