// The operator panel: the output side (Panel1), the input side (Panel2)
// with the conversion panel (Panel3) at its bottom, and the "i" mark that
// opens the Info window. Every handler runs inside RunGuarded.
#pragma once

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel::ui {

class ClickLabel;
class EditCombo;
class Panel;
class SpeedButton;
class TForm3;
class UpDown;

}  // namespace vantrel::ui

namespace vantrel::reader {
class SpokenNotice;
}  // namespace vantrel::reader

namespace vantrel::ui {

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* caption = "Convertisseurs de la carte Vantrel";

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The Info window that Label20Click shows.
    void setInfoWindow(TForm3* info) { info_ = info; }
    TForm3* infoWindow() const { return info_; }

    // The separator of the number texts, read at start-up and again when
    // the regional settings change.
    char decimalSeparator() const { return decimalSeparator_; }

    // Handlers. Each may fail; the window runs them through RunGuarded.
    void FormActivate();
    void ComboBox1Change();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Panel1Exit();
    void ComboBox3Change();
    void BitBtn2Click();
    void FormClose();
    // Whether a close of the window has reset the outputs (a refused reset
    // leaves it false, so the last resort of the end tries again).
    bool outputsResetByClose() const { return outputsResetByClose_; }
    void Label20Click();

    // What a screen reader says of each action's result: a notice the
    // screen does not show.
    reader::SpokenNotice* notice() const { return notice_; }

    // Window background.
    Panel* Panel1;
    Panel* Panel2;
    ClickLabel* Label20;

    // Output side.
    QLabel* Label1;
    QLabel* Label4;
    QLabel* Label2;
    QLabel* Label7;
    QLineEdit* selecS;
    UpDown* UpDownS;
    QLabel* Label3;
    EditCombo* ComboBox1;
    EditCombo* ComboBox2;
    EditCombo* ComboBox4;
    QLabel* Label19;
    QLineEdit* Valeurs;
    QButtonGroup* group1;
    SpeedButton* SpeedButton1;
    SpeedButton* SpeedButton2;

    // Input side.
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* SelecV;
    UpDown* UpDownV;
    EditCombo* ComboBox3;
    QPushButton* BitBtn2;
    QLabel* Label13;
    QLineEdit* compteur;
    QLabel* Label21;
    Panel* Panel3;

    // Conversion.
    QLabel* Label11;
    QLabel* Label12;
    QLineEdit* coeffa;
    QLabel* Label14;
    QLineEdit* coeffb;
    QLabel* Label15;
    QLineEdit* valX;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusMoved(QWidget* old, QWidget* now);
    void layOut();
    void sayChannel(QLineEdit* edit, const char* prefix);

    reader::SpokenNotice* notice_;

    TForm3* info_ = nullptr;
    QPointer<QWidget> lastFocus_;
    char decimalSeparator_;
    bool activated_ = false;
    bool outputsResetByClose_ = false;
};

}  // namespace vantrel::ui
