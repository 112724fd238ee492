// The Info window: a small credits window shown modally from the "i" mark
// of the main window. It has no logic of its own; one object serves every
// opening.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace vantrel::ui {

class TForm3 final : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    QTextEdit* Memo1;
    QPushButton* BitBtn1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace vantrel::ui
