#pragma once

#include "DmTestSupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

// Texts in test messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The text pdftotext lays out from a PDF file, a string per page.
QStringList pdftotextPages(const QString &file);

class Tfrmeditsmartprint;
class Tfrmsmartprint;
class TReport;
class QWidget;

// A suite of the print-form windows: one fresh ERP database (modes 2, 3, 5 and 7 listed, a
// user row for SYSDBA), `dm` connected to it for every test, temp_path a folder of the
// test's own, the dialogs seam answering, and the print forms, marks and rights emptied
// before each test.
class SmartPrintSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static testdb::FreshDatabase *database;

    SmartPrintSuite();
    ~SmartPrintSuite() override;

    struct Form {
        int key;
        int rezhim;
        QString name;
        QString sql;
        QString report;
        QVariant sqlCheck = {};
        QVariant checkValue = {};
        QVariant errorMsg = {};
    };
    void addForm(const Form &form);
    // The form's columns but the key, as committed, in table order.
    QVariantList committedForm(qint64 key);
    qint64 count(const QString &table);
    qint64 generatorValue();

public:
    // The texts of the report's prepared pages, in order.
    static QStringList preparedTexts(const TReport &report);
    // A template of one master band over "data4print" printing `text`.
    static QString listTemplate(const QString &text);

    // Runs `step` on the catalogue from inside its modal display, as soon as it shows; the
    // catalogue is closed afterwards if the step left it open.
    static void onCatalogue(std::function<void(Tfrmsmartprint &)> step);
    // Likewise for the print-form editor; the step must close it.
    static void onEditor(std::function<void(Tfrmeditsmartprint &)> step);
    // Likewise for whatever modal window opens next over the given one (a preview, a
    // designer); it is closed afterwards.
    static void onModal(std::function<void(QWidget &)> step);
    // A click on the named button of a window.
    static void click(QWidget &window, const char *button);
    // Lets deferred deletes (windows freed on close) happen.
    static void flushDeletes();

protected:
    QTemporaryDir tempDir;
    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
    QString previousTempPath;
};
