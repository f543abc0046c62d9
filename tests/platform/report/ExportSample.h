#pragma once

#include "PreparedReport.h"

#include <QDate>
#include <QString>

// A prepared master-detail report built object by object, as the layout hands one to the
// exports: a page header with a picture and a gradient, a framed column header, for each
// invoice a master row with a check box, its detail rows (number, goods, date, quantity,
// price, amount: numbers and dates typed with their formats) and a total, a page footer
// "Страница N из M"; after the last invoice a summary with a chart, a rounded rectangle
// and a turned text.
struct TSampleReport {
    TPreparedReport report;
    int rows = 0;     // detail rows in all
    double total = 0; // sum of the amounts

    // The goods text of detail row n (1-based): unique, with Cyrillic and XML/RTF specials.
    static QString goods(int n);
    static QDate date(int n);
    static int quantity(int n);
    static double price(int n);
    static double amount(int n) { return quantity(n) * price(n); }
};

TSampleReport sampleReport(int invoices, int rowsPerInvoice);

// A number as the sample prints it: "1 234,50" (no-break space between thousands).
QString sampleMoney(double value);
