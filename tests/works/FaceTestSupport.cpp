/*
 * Supports the persons-window tests with one database shared by the suite, tables emptied before
 * each test, helpers that seed and read back bd_face, and helpers that drive the modal person
 * editor. SetUpTestSuite must run before any fixture is built, because the seam, connected and
 * observer members bind to the static database in their initialisers. The destructor delivers
 * pending deferred deletes, so a window closed in one test is gone before the next test starts.
 * onEditor queues its step before the editor's modal display starts, and the step then runs inside
 * that display.
 */
#include "FaceTestSupport.h"

#include "editface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Null outside SetUpTestSuite and TearDownTestSuite, so fixtures can be built only between those
// two calls.
testdb::FreshDatabase *FaceSuite::database = nullptr;

void FaceSuite::SetUpTestSuite()
{
    database = new testdb::FreshDatabase();
    // The persons the tests write themselves take keys below the generator's.
    database->exec(QStringLiteral("set generator gen_bd_face_id to 100;"));
}

void FaceSuite::TearDownTestSuite()
{
    delete database;
    database = nullptr;
}

FaceSuite::FaceSuite()
{
    // Runs after the members are built, so it uses the observer's connection; each test starts
    // with no persons and no selection rows, whatever earlier tests committed.
    observer.exec(QStringLiteral("delete from bd_face"));
    observer.exec(QStringLiteral("delete from z_selrecs"));
    // These globals outlive a test, and resetting them stops one test's record choice from leaking
    // into the next.
    edit_face_key = 0;
    edit_face_firm.clear();
}

FaceSuite::~FaceSuite()
{
    flushDeletes();
}

void FaceSuite::addPersons(const std::vector<Person> &persons)
{
    // The caller supplies each key, so the generator does not move.
    for (const Person &p : persons)
        observer.exec(QStringLiteral("insert into bd_face (field_key, name, phone, email, prim, fk_bd_firm) "
                                     "values (?, ?, ?, ?, ?, ?)"),
                      {p.key, p.name, p.phone, p.email, p.prim, p.firm});
}

std::vector<FaceSuite::Person> FaceSuite::committedPersons()
{
    std::vector<Person> rows;
    // Keys are read in order and each row is then fetched alone, so the result follows key order;
    // an empty table gives an empty vector.
    const QVariantList keys = observer.column(QStringLiteral("select field_key from bd_face order by field_key"));
    for (const QVariant &key : keys) {
        const QVariantList r = observer.row(
            QStringLiteral("select name, phone, email, prim, fk_bd_firm from bd_face where field_key = ?"), {key});
        rows.push_back({key.toInt(), r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                        r.value(3).toString(), r.value(4)});
    }
    return rows;
}

qint64 FaceSuite::generatorValue()
{
    // gen_id with a step of 0 reads the generator without drawing a value.
    return observer.row(QStringLiteral("select gen_id(gen_bd_face_id, 0) from rdb$database")).value(0).toLongLong();
}

void FaceSuite::onEditor(std::function<void(Tfrmeditface &)> step)
{
    // Zero delay runs the lambda from inside the editor's modal loop, once the caller has entered
    // it; step is captured by value because onEditor returns before the lambda runs.
    QTimer::singleShot(0, [step] {
        // QPointer becomes null if the step's close destroys the editor, so the check after the
        // step never touches a freed widget.
        QPointer<Tfrmeditface> editor = frmeditface;
        if (!editor) {
            ADD_FAILURE() << "the person editor is not open";
            return;
        }
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->isModal());
        step(*editor);
        if (editor && editor->isVisible()) {
            ADD_FAILURE() << "the person editor was left open";
            // Rejecting ends the modal loop, so the test goes on instead of waiting.
            editor->reject();
        }
    });
}

void FaceSuite::typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    // Key_A only carries the event; the line edit inserts the event's text over the selection made
    // above.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

void FaceSuite::showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

void FaceSuite::flushDeletes()
{
    // A null receiver delivers every pending DeferredDelete, which frees objects given
    // deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
