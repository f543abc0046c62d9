#include "FaceTestSupport.h"

#include "Colors.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"
#include "TSelectedRecord.h"
#include "datam.h"
#include "editface.h"
#include "face.h"
#include "main.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class FaceList : public FaceSuite {
protected:
    void SetUp() override
    {
        addPersons({{1, "Иванов Иван", "11-11", "ivanov@example.org", "", {}},
                    {2, "Петров Пётр", "22-22", "", "", {}},
                    {3, "Сидоров Сидор", "", "", "", {}}});
    }

    // A new list, shown and activated as its opener shows it.
    TFrmFace &open()
    {
        list = std::make_unique<TFrmFace>();
        showActive(*list);
        grid()->setFocus();
        return *list;
    }
    TDataGrid *grid() { return list->GridFace(); }
    TDbDataSet &qFace() { return *list->qFace; }
    QStringList listedNames()
    {
        QStringList names;
        for (int row = 0; row < qFace().RowCount(); ++row)
            names << qFace().Value(row, qFace().FieldIndex("name")).toString();
        return names;
    }
    int currentKey() { return qFace().FieldByName("field_key").AsInteger(); }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(grid(), Qt::Key(qtKey), modifiers);
    }
    // The background the grid would give a row.
    QColor background(int row)
    {
        TGridCellParams params;
        params.Row = TGridRow(&qFace(), row);
        params.Background = Qt::white;
        list->GridFaceGetCellParams(grid()->Columns()[0], params);
        return params.Background;
    }

    std::unique_ptr<TFrmFace> list;
};

TEST_F(FaceList, LaysOutTheToolBarTheShortcutsAndTheGrid)
{
    open();
    EXPECT_EQ(list->objectName(), "FrmFace");
    EXPECT_EQ(list->windowTitle(), "Сотрудники");
    EXPECT_EQ(list->size(), QSize(603, 550));

    struct Button {
        const char *name;
        const char *caption;
        const char *hint;
        int image;
    };
    const Button buttons[] = {{"TBAdd", "    Создать    ", "Создать лицо", 1},
                              {"TBdel", "Удалить", "Удалить лицо", 94},
                              {"TBRedo", "Изменить", "Редактировать", 101}};
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.name);
        auto *button = list->findChild<QToolButton *>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->toolTip(), b.hint);
        EXPECT_EQ(button->property("imageIndex").toInt(), b.image);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(button->size(), QSize(74, 36));
    }
    for (auto [name, shortcut] : {std::pair{"f3", "F3"}, std::pair{"f4", "F4"}, std::pair{"f8", "F8"}}) {
        auto *action = list->findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(shortcut)));
        EXPECT_TRUE(list->actions().contains(action)) << name;
    }

    TGridColumns &columns = grid()->Columns();
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_EQ(columns[0]->FieldName(), "NAME");
    EXPECT_EQ(columns[0]->Title.Caption(), "Имя");
    EXPECT_TRUE(columns[0]->Visible());
    EXPECT_TRUE(columns[0]->Title.TitleButton());
    EXPECT_EQ(columns[0]->Width(), 459);
    EXPECT_EQ(columns[1]->FieldName(), "PHONE");
    EXPECT_EQ(columns[1]->Title.Caption(), "Телефон");
    EXPECT_EQ(columns[1]->Title.Hint(), "Раб.телефон");
    EXPECT_FALSE(columns[1]->Visible());
    EXPECT_EQ(columns[2]->FieldName(), "EMAIL");
    EXPECT_EQ(columns[2]->Title.Caption(), "email");
    EXPECT_FALSE(columns[2]->Visible());
    EXPECT_TRUE(grid()->ReadOnly());
    EXPECT_TRUE(grid()->ShowIndicator());
    EXPECT_TRUE(grid()->IndicatorTitleButton());
    EXPECT_TRUE(grid()->AutoFitColWidths());
    EXPECT_TRUE(grid()->AutoSortMarking());
    EXPECT_TRUE(grid()->IncrementalSearch());
    EXPECT_TRUE(grid()->FindDialog());
    EXPECT_EQ(grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    TSelectedRecord *marks = list->selrec_telo;
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->parent(), list.get());
    EXPECT_EQ(marks->DBgrid(), grid());
    EXPECT_TRUE(marks->Enabled());
    EXPECT_EQ(marks->FieldKeyName(), "field_key");
    EXPECT_EQ(marks->FieldSearchName(), "NAME");
}

TEST_F(FaceList, ShowsEveryPersonOnItsFirstActivationAndReReadsOnEveryLaterOne)
{
    open();
    ASSERT_TRUE(qFace().Active());
    EXPECT_EQ(listedNames(), QStringList({"Иванов Иван", "Петров Пётр", "Сидоров Сидор"}));

    qFace().SetRecNo(2);
    addPersons({{4, "Кузнецов", "", "", "", {}}});
    observer.exec("update bd_face set name = 'Петров П.' where field_key = 2");
    QWidget elsewhere;
    showActive(elsewhere);
    showActive(*list);

    EXPECT_EQ(listedNames(), QStringList({"Иванов Иван", "Петров П.", "Сидоров Сидор", "Кузнецов"}));
    EXPECT_EQ(currentKey(), 2) << "the re-read keeps the current person";
}

TEST_F(FaceList, F4OpensTheEditorForANewPersonAndTheListShowsItOnceTheEditorCloses)
{
    open();
    const qint64 before = generatorValue();
    onEditor([](Tfrmeditface &editor) {
        EXPECT_EQ(editor.windowTitle(), "Новый");
        EXPECT_EQ(edit_face_key, 0);
        typeInto(editor.findChild<QLineEdit *>("edName"), QStringLiteral("Кузнецов"));
        editor.btnokClick();
    });
    key(Qt::Key_F4);

    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].key, before + 1);
    EXPECT_EQ(rows[3].name, "Кузнецов");
    EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
    EXPECT_TRUE(listedNames().contains("Кузнецов")) << "the list re-reads itself when it is active again";
}

} // namespace
