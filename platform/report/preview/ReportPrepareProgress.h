#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

namespace Ui {
class ReportPrepareProgress;
}

// The window of a long preparation: the pages prepared so far and a button that cancels.
// Esc and closing the window cancel too.
class TReportPrepareProgress : public QDialog {
    Q_OBJECT
public:
    explicit TReportPrepareProgress(QWidget *parent = nullptr);
    ~TReportPrepareProgress() override;

    // The pages of the pass (1, or 2 for the second pass) prepared so far.
    void SetPages(int pass, int pages);
    bool Cancelled() const { return cancelled_; }

public slots:
    void reject() override;

private:
    std::unique_ptr<Ui::ReportPrepareProgress> ui;
    bool cancelled_ = false;
};

// What a preparation tells its progress to (TLayoutOptions::progress): nothing shows for a
// preparation done within a second; a longer one shows the window over `parent`, keeps it
// current and lets the program's events through a few times a second. False once the user
// has cancelled.
class TReportPrepareTracker {
public:
    explicit TReportPrepareTracker(QWidget *parent);
    ~TReportPrepareTracker();

    bool operator()(int pass, int pages);

    static constexpr int kShowAfterMs = 1000;
    static constexpr int kEventsEveryMs = 50;

private:
    QWidget *parent_;
    QElapsedTimer timer_;
    qint64 lastEvents_ = 0;
    std::unique_ptr<TReportPrepareProgress> window_;
};
