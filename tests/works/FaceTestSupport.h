#pragma once

#include "DmTestSupport.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

class Tfrmeditface;
class QLineEdit;
class QWidget;

// A suite of the persons windows: one fresh ERP database, `dm` connected to it for every
// test, the dialogs seam answering, and bd_face and z_selrecs emptied before each test.
class FaceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static testdb::FreshDatabase *database;

    FaceSuite();
    ~FaceSuite() override;

    struct Person {
        int key;
        QString name, phone, email, prim;
        QVariant firm;
    };
    // Committed rows, as another user would have written them.
    void addPersons(const std::vector<Person> &persons);
    // bd_face as committed, ordered by key.
    std::vector<Person> committedPersons();
    // The generator's current value.
    qint64 generatorValue();

    // Runs `step` on the person editor from inside its modal display, as soon as it shows.
    // The step must close the editor; one left open fails the test and is closed.
    static void onEditor(std::function<void(Tfrmeditface &)> step);
    // Replaces the text of a box as typing does (any letters: the test library's key
    // clicks know only ASCII). The text stays in the box until the box hands it on.
    static void typeInto(QLineEdit *box, const QString &text);
    // Shows a window offscreen and makes it the active one.
    static void showActive(QWidget &window);
    // Lets deferred deletes (windows freed on close) happen.
    static void flushDeletes();

    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
};
