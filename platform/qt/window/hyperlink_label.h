#pragma once
// A hyperlink control: its caption in the link colour, with the default cursor and font of every
// control; a left click opens its address in the system web browser. Tab reaches it (a click does
// not take the focus), and Enter or Space opens it as a click does.
#include <QLabel>
#include <QString>

namespace qm::qt {

class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);

    QString address() const { return address_; }
    void setAddress(const QString& address) { address_ = address; }
    // Hands the address to the desktop's web browser; false when there is none or it refused.
    bool open() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString address_;
};

}  // namespace qm::qt
