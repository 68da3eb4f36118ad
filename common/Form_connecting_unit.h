#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillchart {

// The small "connecting" notice shown while a session opens or reopens.
class TForm_connecting : public QWidget {
    Q_OBJECT
public:
    explicit TForm_connecting(QWidget* parent = nullptr);
    void set_text(const QString& text);
    QString text() const;

private:
    QLabel* Panel1 = nullptr;
};

// Creates the notice with the text, shows it and paints it at once.
void show_connecting(const QString& text);
// Frees the notice; harmless when none is shown.
void hide_connecting();
// The notice on screen, or null.
TForm_connecting* connecting_notice();

} // namespace quillchart
