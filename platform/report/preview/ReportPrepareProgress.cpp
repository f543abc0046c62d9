/*
 * Progress window for a report preparation, and a callable tracker that creates it only when
 * needed. After a delay the tracker shows the window; then, at most every kEventsEveryMs, it
 * updates the count and processes events, which lets the window's reject set the flag the tracker
 * returns.
 */
#include "ReportPrepareProgress.h"
#include "ui_ReportPrepareProgress.h"

#include <QApplication>

TReportPrepareProgress::TReportPrepareProgress(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportPrepareProgress>())
{
    ui->setupUi(this);
}

TReportPrepareProgress::~TReportPrepareProgress() = default;

void TReportPrepareProgress::SetPages(int pass, int pages)
{
    ui->lblPages->setText(pass > 1 ? QString("Подготовлено страниц: %1 (второй проход)").arg(pages)
                                   : QString("Подготовлено страниц: %1").arg(pages));
}

void TReportPrepareProgress::reject()
{
    // Only sets the flag without closing the window; the preparation learns of it from the
    // tracker's next call.
    cancelled_ = true;
    ui->lblPages->setText(QStringLiteral("Подготовка отчёта прерывается..."));
    ui->btnCancel->setEnabled(false);
}

TReportPrepareTracker::TReportPrepareTracker(QWidget *parent) : parent_(parent)
{
    timer_.start();
}

TReportPrepareTracker::~TReportPrepareTracker() = default;

bool TReportPrepareTracker::operator()(int pass, int pages)
{
    if (!window_) {
        // Without a QApplication, such as in a console run, no window is ever made.
        if (timer_.elapsed() < kShowAfterMs || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return true;
        window_ = std::make_unique<TReportPrepareProgress>(parent_);
        window_->SetPages(pass, pages);
        window_->show();
        // Makes the first interval check below pass at once, so events flow right after the window
        // shows.
        lastEvents_ = -kEventsEveryMs;
    }
    const qint64 now = timer_.elapsed();
    if (now - lastEvents_ >= kEventsEveryMs && !window_->Cancelled()) {
        lastEvents_ = now;
        window_->SetPages(pass, pages);
        QCoreApplication::processEvents();
    }
    return !window_->Cancelled();
}
