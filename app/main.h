#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class Tfrmmain;
}

// The program's main window. Created first at start-up; its first showing opens the login
// dialog modally.
class Tfrmmain : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::Tfrmmain> ui;
    bool shown_ = false;
};

extern Tfrmmain *frmmain;
