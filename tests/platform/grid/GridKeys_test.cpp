/*
 * Checks how Qt key codes and modifiers become the platform's virtual-key numbers and shift
 * states, and how a text list of grid column declarations is read. The table-driven tests run each
 * case under SCOPED_TRACE so a failure names its case. The column-list tests check both the parsed
 * fields and the line-numbered std::invalid_argument messages for lines the parser rejects.
 */
#include "GridKeys.h"
#include "TGridColumn.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(GridKeys, QtKeysMapToThePlatformsVirtualKeyNumbers)
{
    // Each case pairs a Qt key and modifiers with the expected number; name only labels failures.
    struct Case {
        const char *name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // The keypad modifier chooses between two numbers for one Qt key: Key_Plus gives 107 with it
    // and 187 without, while keypad Home and Enter keep the numbers of Home and Return. Letters
    // are expected by key position, not by character: Cyrillic С with Ctrl gives 67 like C, and й
    // gives 'Q'.
    const Case cases[] = {
        {"keypad plus", Qt::Key_Plus, keypad, 107},
        {"plus of the main keyboard is the = key", Qt::Key_Plus, none, 187},
        {"keypad minus", Qt::Key_Minus, keypad, 109},
        {"minus of the main keyboard", Qt::Key_Minus, none, 189},
        {"keypad asterisk", Qt::Key_Asterisk, keypad, 106},
        {"asterisk of the main keyboard is the 8 key", Qt::Key_Asterisk, none, '8'},
        {"keypad slash", Qt::Key_Slash, keypad, 111},
        {"keypad digit", Qt::Key_7, keypad, 103},
        {"keypad decimal point", Qt::Key_Period, keypad, 110},
        {"keypad Enter is Enter", Qt::Key_Enter, keypad, 13},
        {"Return", Qt::Key_Return, none, 13},
        {"keypad Home without NumLock is Home", Qt::Key_Home, keypad, 36},
        {"Escape", Qt::Key_Escape, none, 27},
        {"F1", Qt::Key_F1, none, 112},
        {"F2", Qt::Key_F2, none, 113},
        {"F12", Qt::Key_F12, none, 123},
        {"Insert", Qt::Key_Insert, none, 45},
        {"Delete", Qt::Key_Delete, none, 46},
        {"End", Qt::Key_End, none, 35},
        {"Home", Qt::Key_Home, none, 36},
        {"Left", Qt::Key_Left, none, 37},
        {"Up", Qt::Key_Up, none, 38},
        {"Right", Qt::Key_Right, none, 39},
        {"Down", Qt::Key_Down, none, 40},
        {"Page Up", Qt::Key_PageUp, none, 33},
        {"Page Down", Qt::Key_PageDown, none, 34},
        {"Space", Qt::Key_Space, none, 32},
        {"Tab", Qt::Key_Tab, none, 9},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 9},
        {"Backspace", Qt::Key_Backspace, none, 8},
        {"letter C", Qt::Key_C, Qt::ControlModifier, 67},
        {"letter Z", Qt::Key_Z, none, 90},
        {"digit of the main keyboard", Qt::Key_5, none, 53},
        {"Cyrillic letter on the C key", 0x0421 /* С */, Qt::ControlModifier, 67},
        {"lower-case Cyrillic letter", 0x0439 /* й */, none, 'Q'},
        {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, 17},
        {"unknown key", Qt::Key_unknown, none, 0},
    };
    for (const Case &c : cases) {
        // The trace adds the case name to any failure in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.modifiers), c.expected);
    }
}

TEST(GridKeys, ShiftStateHoldsShiftAltAndCtrlButNotTheKeypadFlag)
{
    // The keypad flag never reaches the shift state; the last check also shows TShiftState values
    // combining with |.
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier), TShiftState());
    EXPECT_EQ(ShiftStateFromQt(Qt::KeypadModifier), TShiftState());
    EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier | Qt::KeypadModifier), TShiftState(ssCtrl));
    EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier | Qt::AltModifier), ssShift | ssAlt);
}

TEST(GridColumnList, ReadsFieldTitleWidthAndOptionsPerLine)
{
    // Six input lines give four declarations: the # line and the empty line are skipped, and
    // leading spaces are ignored. Parts split on |, options on spaces, and keys= takes a comma
    // list.
    const auto decls =
        ParseGridColumnList(QString::fromUtf8("# the mark first\n"
                                              "  flag | Отметка? | 73 | min=73 images=ilMarks keys=0,1\n"
                                              "\n"
                                              "id | Ключ строки |  | readonly\n"
                                              "phone | Телефон | | hidden nobutton hint=Раб.тел. picks=a,b keys=1,2\n"
                                              "bare\n"));
    // ASSERT stops the test on a wrong count before decls[3] is read.
    ASSERT_EQ(decls.size(), 4u);
    EXPECT_EQ(decls[0].fieldName, "flag");
    EXPECT_EQ(decls[0].caption, QString::fromUtf8("Отметка?"));
    EXPECT_EQ(decls[0].width, 73);
    EXPECT_EQ(decls[0].minWidth, 73);
    EXPECT_EQ(decls[0].imageList, "ilMarks");
    EXPECT_EQ(decls[0].keys, QStringList({"0", "1"}));
    EXPECT_FALSE(decls[0].readOnly);
    // Without readonly or nobutton, readOnly is false and titleButton true.
    EXPECT_TRUE(decls[0].titleButton);
    EXPECT_EQ(decls[1].width, 0) << "an empty width is the default";
    EXPECT_TRUE(decls[1].readOnly);
    EXPECT_FALSE(decls[2].visible);
    EXPECT_FALSE(decls[2].titleButton);
    EXPECT_EQ(decls[2].hint, QString::fromUtf8("Раб.тел."));
    EXPECT_EQ(decls[2].keys, QStringList({"1", "2"}));
    EXPECT_EQ(decls[3].fieldName, "bare");
    EXPECT_TRUE(decls[3].caption.isEmpty());
}

TEST(GridColumnList, RejectsWhatItCannotReadNamingTheLine)
{
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"width that is no number", "a | A | wide", "line 1: the width \"wide\""},
        {"unknown option", "a | A | 5 | bold", "line 1: unknown option \"bold\""},
        {"missing field name", "ok\n | Title", "line 2: the field name is missing"},
        {"five parts", "a|b|1|hidden|x", "line 1: more than four parts"},
        {"negative minimum width", "a | A | | min=-3", "line 1: the minimum width \"-3\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseGridColumnList(QString::fromUtf8(c.text));
            // Reached only if the parse returned, which is itself the failure.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument &e) {
            // The message is matched as a substring, so it may carry more text; e.what() is
            // printed on a mismatch.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
