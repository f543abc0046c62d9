/*
 * Tests the person editor Tfrmeditface offscreen through the FaceSuite fixture. Each test sets the
 * global edit_face_key, and sometimes edit_face_firm, before the editor is created. It then types
 * into the editor's line edits, presses its buttons or keys, and checks the outcome through
 * committedPersons(), generatorValue() and the errors recorded by the scripted dialogs. The editor
 * is held by a QPointer, so closed() can tell when the window has been destroyed once deferred
 * deletes are flushed.
 */
#include "FaceTestSupport.h"

#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "datam.h"
#include "editface.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture that opens one editor at a time and finds its boxes and buttons by object name.
class EditFace : public FaceSuite {
protected:
    // A new editor for edit_face_key, shown offscreen and active (not modal: the test
    // drives it directly).
    Tfrmeditface *open(int key)
    {
        // Set before the editor is constructed. In the tests below, both 0 and a key that matches
        // no person open a new person.
        edit_face_key = key;
        editor = new Tfrmeditface;
        showActive(*editor);
        return editor;
    }
    QLineEdit *box(const char *name) { return editor->findChild<QLineEdit *>(QLatin1String(name)); }
    QPushButton *button(const char *name) { return editor->findChild<QPushButton *>(QLatin1String(name)); }
    void type(const char *name, const QString &text) { typeInto(box(name), text); }
    // Deferred deletions must run first: the QPointer becomes null only once the editor object is
    // destroyed, so a window that was merely hidden still reads as open.
    bool closed()
    {
        flushDeletes();
        return editor.isNull();
    }

    // QPointer instead of a raw pointer because it nulls itself when the editor is destroyed,
    // which is what closed() relies on.
    QPointer<Tfrmeditface> editor;
};

TEST_F(EditFace, LaysOutFourLabelledBoxesAndTwoButtonsWithImagesThatAreNeitherDefaultNorCancel)
{
    open(0);
    EXPECT_EQ(editor->objectName(), "frmeditface");
    EXPECT_EQ(editor->size(), QSize(388, 176));
    struct Case {
        const char *box;
        const char *label;
        const char *field;
    };
    const Case cases[] = {{"edName", "Имя:", "NAME"},
                          {"edPhone", "Телефон:", "PHONE"},
                          {"edEmail", "Эл.адрес:", "EMAIL"},
                          {"edPrim", "Примечание:", "PRIM"}};
    // Tab order is checked by walking the focus chain from the previous box and skipping widgets
    // without TabFocus, such as labels. Each box must therefore be the next tab stop after the box
    // listed before it.
    QWidget *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit *edit = box(c.box);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->property("dataField").toString(), c.field);
        bool labelled = false;
        for (QLabel *label : editor->findChildren<QLabel *>())
            labelled = labelled || (label->text() == c.label && label->buddy() == edit);
        EXPECT_TRUE(labelled);
        if (previous) {
            QWidget *next = previous->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            EXPECT_EQ(next, edit) << "tab order";
        }
        previous = edit;
    }
    // Neither button may be default or autoDefault, so Qt's default-button handling never presses
    // them when Enter is hit in a box.
    for (auto [name, caption] : {std::pair{"btnok", "Сохранить"}, std::pair{"btncancel", "Отменить"}}) {
        SCOPED_TRACE(name);
        QPushButton *b = button(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), caption);
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(button("btnok")->property("imageIndex").toInt(), 0);
    EXPECT_EQ(button("btncancel")->property("imageIndex").toInt(), 75);
    button("btncancel")->click();
    EXPECT_TRUE(closed());
}

TEST_F(EditFace, ANewPersonIsSavedWithTheGeneratorsKeyEvenWhenNothingWasTyped)
{
    // Read before opening: a new person takes the next generator value, so the saved key is before
    // + 1 and the generator moves exactly once, even though nothing was typed.
    const qint64 before = generatorValue();
    open(0);
    EXPECT_EQ(editor->windowTitle(), "Новый");
    for (const char *name : {"edName", "edPhone", "edEmail", "edPrim"})
        EXPECT_TRUE(box(name)->text().isEmpty()) << name;

    button("btnok")->click();

    EXPECT_TRUE(closed());
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, before + 1);
    EXPECT_EQ(generatorValue(), before + 1);
    // The opener gave no firm, so the firm column stays null.
    EXPECT_TRUE(rows[0].firm.isNull());
}

TEST_F(EditFace, ANewPersonTakesWhatWasTypedAndTheOpenersFirm)
{
    // The firm is passed as text; the saved column is compared as the integer 42.
    edit_face_firm = QStringLiteral("42");
    open(0);
    type("edName", QStringLiteral("Петров Пётр"));
    type("edPhone", QStringLiteral("22-33"));
    type("edEmail", QStringLiteral("petrov@example.org"));
    type("edPrim", QStringLiteral("it's a remark"));

    button("btnok")->click();

    EXPECT_TRUE(closed());
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Петров Пётр");
    EXPECT_EQ(rows[0].phone, "22-33");
    EXPECT_EQ(rows[0].email, "petrov@example.org");
    EXPECT_EQ(rows[0].prim, "it's a remark");
    EXPECT_EQ(rows[0].firm.toInt(), 42);
}

TEST_F(EditFace, AKeyThatMatchesNoPersonStartsANewOne)
{
    addPersons({{7, "Иванов", "", "", "", {}}});
    open(99);
    EXPECT_EQ(editor->windowTitle(), "Новый");
    // The row's key comes from the generator and not from the key the editor was asked to open.
    EXPECT_NE(editor->qface->FieldByName("field_key").AsInteger(), 99) << "the key comes from the generator";
    button("btncancel")->click();
    EXPECT_TRUE(closed());
}

TEST_F(EditFace, AnExistingPersonIsShownUnderItsNameAndItsChangesAreSaved)
{
    addPersons({{7, "Иванов Иван", "11-22", "ivanov@example.org", "старший", 3}});
    open(7);
    EXPECT_EQ(editor->windowTitle(), "Иванов Иван");
    EXPECT_EQ(box("edName")->text(), "Иванов Иван");
    EXPECT_EQ(box("edPhone")->text(), "11-22");
    EXPECT_EQ(box("edEmail")->text(), "ivanov@example.org");
    EXPECT_EQ(box("edPrim")->text(), "старший");

    type("edPhone", QStringLiteral("99-00"));
    type("edName", QStringLiteral("Иванов И.И."));
    // The caption is set from the name read at opening and does not follow what is typed.
    EXPECT_EQ(editor->windowTitle(), "Иванов Иван") << "the caption keeps the name as it was read";
    button("btnok")->click();

    EXPECT_TRUE(closed());
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Иванов И.И.");
    EXPECT_EQ(rows[0].phone, "99-00");
    EXPECT_EQ(rows[0].prim, "старший");
    EXPECT_EQ(rows[0].firm.toInt(), 3);
}

TEST_F(EditFace, SavingAnUnchangedPersonWritesAndCommitsNothing)
{
    addPersons({{7, "Иванов", "", "", "", {}}});
    open(7);
    // The write transaction is active before saving. It must still be active afterwards, because a
    // commit would end it.
    ASSERT_TRUE(dm->WriteTrans->Active());
    button("btnok")->click();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dm->WriteTrans->Active()) << "a commit would have ended the write transaction";
    EXPECT_EQ(committedPersons()[0].name, "Иванов");
}

TEST_F(EditFace, CancelDropsWhatWasTypedAndANewPersonUsesUpItsKeyOnly)
{
    addPersons({{7, "Иванов", "", "", "", {}}});
    open(7);
    type("edName", QStringLiteral("Сидоров"));
    button("btncancel")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(committedPersons()[0].name, "Иванов");

    // Cancelling a new person still uses up one generator value (before + 1) but adds no row.
    const qint64 before = generatorValue();
    open(0);
    type("edName", QStringLiteral("Новиков"));
    button("btncancel")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(committedPersons().size(), 1u);
    EXPECT_EQ(generatorValue(), before + 1);
}

TEST_F(EditFace, AFailedSaveIsShownAndKeepsTheWindowOpenToBeCorrected)
{
    addPersons({{7, "Иванов", "", "", "", {}}});
    open(7);
    // Three hundred characters overflow the column, so the save fails. One error is shown, the
    // window stays open and the committed name is unchanged. Saving a corrected name in the same
    // window then succeeds.
    type("edName", QString(300, QChar('x'))); // the column holds 250 characters
    button("btnok")->click();

    ASSERT_EQ(seam.dialogs.Errors().size(), 1);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(committedPersons()[0].name, "Иванов");

    type("edName", QStringLiteral("Иванов-Петров"));
    button("btnok")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(committedPersons()[0].name, "Иванов-Петров");
}

TEST_F(EditFace, AFailureWhileLoadingIsShownAndTheWindowIsShownAllTheSame)
{
    // With the database closed, loading fails. The editor shows one error, opens anyway with its
    // default caption and an inactive qface, and Cancel still closes it.
    dm->db->Close();
    open(0);
    ASSERT_EQ(seam.dialogs.Errors().size(), 1);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Сотрудник");
    EXPECT_FALSE(editor->qface->Active());
    button("btncancel")->click();
    EXPECT_TRUE(closed());
}

TEST_F(EditFace, F10AndEscActOnlyWhileTheWindowItselfHasTheFocus)
{
    addPersons({{7, "Иванов", "", "", "", {}}});
    open(7);
    box("edName")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box("edName"));
    // Escape and F10 pressed while a box has the focus neither cancel nor save. Pressed on the
    // window itself, F10 saves and Escape cancels, so the last committed name stays "Иванов-2".
    QTest::keyClick(box("edName"), Qt::Key_Escape);
    QTest::keyClick(box("edName"), Qt::Key_F10);
    EXPECT_FALSE(closed()) << "keys of a box do nothing of the window's own";

    type("edName", QStringLiteral("Иванов-2"));
    editor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), editor.data());
    QTest::keyClick(editor, Qt::Key_F10);
    EXPECT_TRUE(closed());
    EXPECT_EQ(committedPersons()[0].name, "Иванов-2");

    open(7);
    type("edName", QStringLiteral("Иванов-3"));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_EQ(committedPersons()[0].name, "Иванов-2");
}

} // namespace
