#pragma once

#include <QPushButton>

namespace quillchart {

// A push button named for tests and styles.
inline QPushButton* named_button(QWidget* parent, const char* name, const char* caption) {
    auto* push = new QPushButton(QString::fromLatin1(caption), parent);
    push->setObjectName(QString::fromLatin1(name));
    return push;
}

} // namespace quillchart
