#pragma once

// Driving screens offscreen as a user would.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace qelta::test {

// Shows a window and makes it the active one, so focus and keys behave as on a desktop.
inline void mostra(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

// Types into a field as the user does: the old text goes, then each character arrives as a key
// carrying its text (accented letters included).
inline void digita(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &erase);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

#ifdef QELTA_SCREENSHOT_DIR
// Saves a picture of a screen, as it is drawn now, among the test run's pictures.
inline void foto(QWidget& w, const char* nome) {
    QDir().mkpath(QStringLiteral(QELTA_SCREENSHOT_DIR));
    QApplication::processEvents();
    const bool salva = w.grab().save(QStringLiteral(QELTA_SCREENSHOT_DIR "/") + QLatin1String(nome));
    if (!salva)
        ADD_FAILURE() << "picture not saved: " << nome;
}
#endif

} // namespace qelta::test
